// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog resource of the parameter dialogs: resource name, caption,
// numbered controls of the right kind, edits of 20 characters, the texts of
// its labels and the tab order.

#include "dialogs/DialogResources.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/ControlIds.h"

namespace kavro {
namespace {

struct Resource {
  DialogResource resource;
  const char* name;
  const char* caption;
  std::vector<int> edits;     // also the tab order, buttons after them
  std::vector<int> statics;
  QStringList texts;          // labels and group titles, all of them present
  bool cancel = true;
};

const std::vector<Resource>& Resources() {
  static const std::vector<Resource> r = {
      {DialogResource::MeasParam, "MEAS_PARAM", "Measurement parameters",
       {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115}, {},
       {"Potential", "Current", "Measurement", "Frequency", "begin", "min", "max", "end", "units",
        "Sweep speed", "Cycles", "Potential step", "Electrodes", "base", "damping [%]"}},
      {DialogResource::Potentials, "POTENTIALS", "Potentials", {101, 102, 103, 104, 105}, {},
       {"Potential", "start", "min", "max", "end", "Units [mV/V]"}},
      {DialogResource::CurrentAxis, "CURRENT_AXIS", "Current axis", {101, 102}, {},
       {"Current", "[pA,nA,uA,mA,A]", "min", "max"}},
      {DialogResource::FrequencyAxis, "FREQUENCY_AXIS", "Frequency axis", {101, 102}, {},
       {"Frequency", "[mHz, Hz, kHz, MHz, GHz]", "min", "max"}},
      {DialogResource::SweepSpeed, "SWEEP_SPEED", "Sweep speed", {101}, {},
       {"Potential sweep speed", "[mV,V / us,ms,s,min,h]"}},
      {DialogResource::CycleNumber, "CYCLE_NUMBER", "Cyclic voltammetry", {101}, {},
       {"Number of cycles", "[1..100]"}},
      {DialogResource::PotentialStep, "POTENTIAL_STEP", "Potential step", {101}, {},
       {"Value of one step", "mV"}},
      {DialogResource::Frequency, "FREQUENCY", "Frequency", {101}, {},
       {"Frequency", "[Hz,kHz,MHz,GHz]"}},
      {DialogResource::Damping, "DAMPING", "Damping", {101}, {}, {"Value of damping:", "[%]"}},
      {DialogResource::HerzaInputs, "HERZA_INPUTS", "HERZA module", {101, 102, 103, 105}, {104, 106},
       {"Inputs:", "Ranges:", "Microbalance oscillator:", "Reference oscillator:",
        "Difference frequency:", "Number of  range:"}},
      {DialogResource::MethodInsert, "METHOD_INSERT", "Insert method", {101}, {},
       {"Name of the method:"}},
      {DialogResource::MethodDelete, "METHOD_DELETE", "Delete method", {101}, {},
       {"Number of the", "method deleted"}},
      {DialogResource::DeviceTest, "DEVICE_TEST", "Testing of the modules", {},
       {101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
       {"SAMPL module:", "VOUT module:", "POSTA module:", "Timer module:", "HERZA module:"}, false},
  };
  return r;
}

QStringList TextsOf(QDialog& d) {
  QStringList out;
  for (auto* l : d.findChildren<QLabel*>()) out << l->text();
  for (auto* g : d.findChildren<QGroupBox*>()) out << g->title();
  return out;
}

TEST(DialogResources, ControlsCaptionsAndLabels) {
  for (const Resource& r : Resources()) {
    SCOPED_TRACE(r.name);
    QDialog d;
    BuildDialog(d, r.resource);
    EXPECT_EQ(d.objectName(), r.name);
    EXPECT_EQ(d.windowTitle(), r.caption);
    for (int id : r.edits) {
      auto* e = Control<QLineEdit>(d, id);
      ASSERT_NE(e, nullptr) << id;
      EXPECT_EQ(e->maxLength(), 20) << id;
    }
    for (int id : r.statics) {
      ASSERT_NE(Control<QLabel>(d, id), nullptr) << id;
      EXPECT_TRUE(Control<QLabel>(d, id)->text().isEmpty()) << id;
    }
    const QStringList texts = TextsOf(d);
    for (const QString& t : r.texts) EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    auto* ok = Control<QPushButton>(d, 1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_TRUE(ok->isDefault());
    auto* cancel = Control<QPushButton>(d, 2);
    EXPECT_EQ(cancel != nullptr, r.cancel);
    if (cancel) {
      EXPECT_EQ(cancel->text(), "&Cancel");
    }
  }
}

// Tab goes through the numbered edits in id order, then OK and Cancel.
TEST(DialogResources, TabOrderFollowsTheIds) {
  for (const Resource& r : Resources()) {
    if (r.edits.empty()) continue;
    SCOPED_TRACE(r.name);
    QDialog d;
    BuildDialog(d, r.resource);
    QStringList expected;
    for (int id : r.edits) expected << ControlName(id);
    expected << "id1" << "id2";
    QStringList chain;
    QWidget* w = Control(d, r.edits.front());
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
      chain << w->objectName();
      do w = w->nextInFocusChain(); while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(chain, expected);
  }
}

TEST(DialogResources, SamplInputHasAPickOnlyList) {
  QDialog d;
  BuildDialog(d, DialogResource::SamplInput);
  EXPECT_EQ(d.objectName(), "SAMPL_INPUT");
  auto* list = Control<QComboBox>(d, 101);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isEditable());
  EXPECT_TRUE(TextsOf(d).contains("Select input"));
}

}  // namespace
}  // namespace kavro

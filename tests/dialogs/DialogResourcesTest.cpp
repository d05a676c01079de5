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

#include "support/DialogControls.h"
#include "ui/ControlIds.h"

namespace kavro {
namespace {

// One row of expectations for a built dialog. ControlsCaptionsAndLabels reads every field, while
// TabOrderFollowsTheIds uses only the edits and the name. SamplInput has no row, because its one
// control is a combo box and the rows look up a QLineEdit for each id; a test of its own covers
// it.
struct Resource {
  DialogResource resource;
  // Expected as the objectName of the dialog, and also the trace text that tells which row failed.
  const char* name;
  const char* caption;
  std::vector<ControlId> edits;  // also the tab order, buttons after them
  // Labels with an id of their own, which must still be empty when the dialog has just been built.
  std::vector<ControlId> statics;
  QStringList texts;          // labels and group titles, all of them present
  // False just for DEVICE_TEST, where the test then requires that no Cancel button exists.
  bool cancel = true;
};

// The rows are built on the first call and shared by the tests through a const reference, so no
// test can change what another one sees.
const std::vector<Resource>& Resources() {
  static const std::vector<Resource> r = {
      {DialogResource::MeasParam, "MEAS_PARAM", "Measurement parameters",
       test::kMeasParamEdits, {},
       {"Potential", "Current", "Measurement", "Frequency", "begin", "min", "max", "end", "units",
        "Sweep speed", "Cycles", "Potential step", "Electrodes", "base", "damping [%]"}},
      {DialogResource::Potentials, "POTENTIALS", "Potentials",
       {PotentialsControl::Begin, PotentialsControl::Min, PotentialsControl::Max, PotentialsControl::End,
        PotentialsControl::Unit},
       {},
       {"Potential", "start", "min", "max", "end", "Units [mV/V]"}},
      {DialogResource::CurrentAxis, "CURRENT_AXIS", "Current axis",
       {CurrentAxisControl::Min, CurrentAxisControl::Max}, {},
       {"Current", "[pA,nA,uA,mA,A]", "min", "max"}},
      {DialogResource::FrequencyAxis, "FREQUENCY_AXIS", "Frequency axis",
       {FrequencyAxisControl::Min, FrequencyAxisControl::Max}, {},
       {"Frequency", "[mHz, Hz, kHz, MHz, GHz]", "min", "max"}},
      {DialogResource::SweepSpeed, "SWEEP_SPEED", "Sweep speed", {SweepSpeedControl::SweepSpeed}, {},
       {"Potential sweep speed", "[mV,V / us,ms,s,min,h]"}},
      {DialogResource::CycleNumber, "CYCLE_NUMBER", "Cyclic voltammetry", {CycleNumberControl::Cycles}, {},
       {"Number of cycles", "[1..100]"}},
      {DialogResource::PotentialStep, "POTENTIAL_STEP", "Potential step", {PotentialStepControl::Step}, {},
       {"Value of one step", "mV"}},
      {DialogResource::Frequency, "FREQUENCY", "Frequency", {FrequencyControl::BaseFrequency}, {},
       {"Frequency", "[Hz,kHz,MHz,GHz]"}},
      {DialogResource::Damping, "DAMPING", "Damping", {DampingControl::Damping}, {},
       {"Value of damping:", "[%]"}},
      {DialogResource::HerzaInputs, "HERZA_INPUTS", "HERZA module",
       {HerzaInputsControl::MicrobalanceInput, HerzaInputsControl::ReferenceInput,
        HerzaInputsControl::DifferenceInput, HerzaInputsControl::MeterRange},
       {HerzaInputsControl::InputNumbers, HerzaInputsControl::RangeNumbers},
       {"Inputs:", "Ranges:", "Microbalance oscillator:", "Reference oscillator:",
        "Difference frequency:", "Number of  range:"}},
      {DialogResource::MethodInsert, "METHOD_INSERT", "Insert method", {MethodInsertControl::Name}, {},
       {"Name of the method:"}},
      {DialogResource::MethodDelete, "METHOD_DELETE", "Delete method", {MethodDeleteControl::Number}, {},
       {"Number of the", "method deleted"}},
      {DialogResource::DeviceTest, "DEVICE_TEST", "Testing of the modules", {}, test::kDeviceTestRows,
       {"SAMPL module:", "VOUT module:", "POSTA module:", "Timer module:", "HERZA module:"}, false},
  };
  return r;
}

// Gathers label texts first and group titles after them. findChildren searches the whole tree, so
// labels nested inside a group box are found too. Button captions are not part of the result,
// which is why OK and Cancel are compared separately.
QStringList TextsOf(QDialog& d) {
  QStringList out;
  for (auto* l : d.findChildren<QLabel*>()) out << l->text();
  for (auto* g : d.findChildren<QGroupBox*>()) out << g->title();
  return out;
}

TEST(DialogResources, ControlsCaptionsAndLabels) {
  for (const Resource& r : Resources()) {
    // The rows share the same assertion lines, so without the trace a failure would not show which
    // dialog it came from.
    SCOPED_TRACE(r.name);
    QDialog d;
    BuildDialog(d, r.resource);
    EXPECT_EQ(d.objectName(), r.name);
    EXPECT_EQ(d.windowTitle(), r.caption);
    for (ControlId id : r.edits) {
      auto* e = Control<QLineEdit>(d, id);
      // Must be an ASSERT, since the next line dereferences the pointer. It ends the whole test,
      // so the rows after a missing control are not checked in that run.
      ASSERT_NE(e, nullptr) << id.value();
      EXPECT_EQ(e->maxLength(), 20) << id.value();
    }
    for (ControlId id : r.statics) {
      ASSERT_NE(Control<QLabel>(d, id), nullptr) << id.value();
      EXPECT_TRUE(Control<QLabel>(d, id)->text().isEmpty()) << id.value();
    }
    const QStringList texts = TextsOf(d);
    // This asks for presence and nothing more: extra labels pass, and a text used in several
    // groups, such as "min" in MEAS_PARAM, is satisfied by a single one.
    // NamedControlsSitBesideTheirLabels tells those apart by their group.
    for (const QString& t : r.texts) EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    auto* ok = Control<QPushButton>(d, DialogButton::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_TRUE(ok->isDefault());
    auto* cancel = Control<QPushButton>(d, DialogButton::Cancel);
    // Compares presence with the flag in both directions, so an unexpected Cancel fails just like
    // a missing one. The texts are compared under the guard because a null pointer is the correct
    // result for DEVICE_TEST.
    EXPECT_EQ(cancel != nullptr, r.cancel);
    if (cancel) {
      EXPECT_EQ(cancel->text(), "&Cancel");
    }
  }
}

// Tab goes through the numbered edits in id order, then OK and Cancel.
TEST(DialogResources, TabOrderFollowsTheIds) {
  for (const Resource& r : Resources()) {
    // DEVICE_TEST has no edits, and front() on an empty vector would be undefined. Skipping it
    // also means that the rows left all have a Cancel button, so "id2" can be expected without
    // looking at the flag.
    if (r.edits.empty()) continue;
    SCOPED_TRACE(r.name);
    QDialog d;
    BuildDialog(d, r.resource);
    QStringList expected;
    for (ControlId id : r.edits) expected << ControlName(id);
    // The object names of OK and Cancel, written out in the form ControlName gives for the edits.
    expected << "id1" << "id2";
    QStringList chain;
    QWidget* w = Control(d, r.edits.front());
    // Takes as many stops as are expected. For SWEEP_SPEED that is three: the edit, id1 and id2.
    // An additional tab stop among them would push the later names back and make the lists differ.
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
      chain << w->objectName();
      // Qt's focus chain is a ring holding all widgets of the window, labels and group boxes
      // included, so those that do not accept Tab are stepped over. After the last expected stop
      // the walk simply wraps round to the start.
      do w = w->nextInFocusChain(); while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(chain, expected);
  }
}

// Each name stands for the control its label describes.
TEST(DialogResources, NamedControlsSitBesideTheirLabels) {
  // Ties an id to the text LabelOf should find for it. Controls in a group are expected as "group
  // / label", which separates "Potential / min" from "Current / min"; the others are expected as
  // the bare label. Two ids swapped in a layout would pass the presence checks above but fail
  // here.
  struct Labelled {
    DialogResource resource;
    ControlId id;
    const char* label;
  };
  using R = DialogResource;
  const Labelled cases[] = {
      {R::MeasParam, MeasParamControl::BeginPotential, "Potential / begin"},
      {R::MeasParam, MeasParamControl::MinPotential, "Potential / min"},
      {R::MeasParam, MeasParamControl::MaxPotential, "Potential / max"},
      {R::MeasParam, MeasParamControl::EndPotential, "Potential / end"},
      {R::MeasParam, MeasParamControl::PotentialUnit, "Potential / units"},
      {R::MeasParam, MeasParamControl::CurrentMin, "Current / min"},
      {R::MeasParam, MeasParamControl::CurrentMax, "Current / max"},
      {R::MeasParam, MeasParamControl::SweepSpeed, "Measurement / Sweep speed"},
      {R::MeasParam, MeasParamControl::Cycles, "Measurement / Cycles"},
      {R::MeasParam, MeasParamControl::PotentialStep, "Measurement / Potential step"},
      {R::MeasParam, MeasParamControl::Electrodes, "Measurement / Electrodes"},
      {R::MeasParam, MeasParamControl::FrequencyMin, "Frequency / min"},
      {R::MeasParam, MeasParamControl::FrequencyMax, "Frequency / max"},
      {R::MeasParam, MeasParamControl::BaseFrequency, "Frequency / base"},
      {R::MeasParam, MeasParamControl::Damping, "Frequency / damping [%]"},
      {R::Potentials, PotentialsControl::Begin, "Potential / start"},
      {R::Potentials, PotentialsControl::Min, "Potential / min"},
      {R::Potentials, PotentialsControl::Max, "Potential / max"},
      {R::Potentials, PotentialsControl::End, "Potential / end"},
      {R::CurrentAxis, CurrentAxisControl::Min, "Current / min"},
      {R::CurrentAxis, CurrentAxisControl::Max, "Current / max"},
      {R::FrequencyAxis, FrequencyAxisControl::Min, "Frequency / min"},
      {R::FrequencyAxis, FrequencyAxisControl::Max, "Frequency / max"},
      {R::HerzaInputs, HerzaInputsControl::MicrobalanceInput, "Microbalance oscillator:"},
      {R::HerzaInputs, HerzaInputsControl::ReferenceInput, "Reference oscillator:"},
      {R::HerzaInputs, HerzaInputsControl::DifferenceInput, "Difference frequency:"},
      {R::HerzaInputs, HerzaInputsControl::MeterRange, "Number of  range:"},
      {R::SamplInput, SamplInputControl::Input, "Select input"},
      {R::MethodInsert, MethodInsertControl::Name, "Name of the method:"},
      {R::MethodDelete, MethodDeleteControl::Number, "method deleted"},
  };
  for (const Labelled& c : cases) {
    // A new dialog for each case, as BuildDialog fills the one it is given. The check below is an
    // EXPECT, so one wrong label does not hide the others.
    QDialog d;
    BuildDialog(d, c.resource);
    EXPECT_EQ(test::LabelOf(d, c.id), c.label) << d.objectName().toStdString() << " " << c.id.value();
  }
}

// The input can be chosen from the list but not typed, hence isEditable() must be false. The
// object name and label checked here are what the table in Resources() covers for the other
// dialogs.
TEST(DialogResources, SamplInputHasAPickOnlyList) {
  QDialog d;
  BuildDialog(d, DialogResource::SamplInput);
  EXPECT_EQ(d.objectName(), "SAMPL_INPUT");
  auto* list = Control<QComboBox>(d, SamplInputControl::Input);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isEditable());
  EXPECT_TRUE(TextsOf(d).contains("Select input"));
}

}  // namespace
}  // namespace kavro

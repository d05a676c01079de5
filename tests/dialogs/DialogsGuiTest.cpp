// SPDX-License-Identifier: GPL-3.0-or-later
// The real widgets, driven with Qt Test: keys typed into the edits and a
// mouse click on OK, offscreen, through the commands of the main window.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "data/QuantityParser.h"
#include "method/ParameterRules.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

// Sends key events instead of calling setText, so the length limit and the character filter of the
// edit act as they do for a user. Selecting all and pressing Backspace first removes the old
// value; otherwise the new text would be added to it and could run into the 20 character limit.
// The id must belong to a QLineEdit of this dialog.
void Type(QDialog& d, ControlId id, const QString& text) {
  auto* edit = Control<QLineEdit>(d, id);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

void ClickOk(QDialog& d) { QTest::mouseClick(Control<QPushButton>(d, DialogButton::Ok), Qt::LeftButton); }

TEST(DialogsGui, MeasParamTypedAndConfirmedWithTheMouse) {
  TestBench bench;
  bench.desk.ClearRecord();
  QString cut;
  bool openAfterRefusal = false;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
    using enum MeasParamControl;
    Type(d, Cycles, "12");
    Type(d, PotentialStep, "0.5");
    Type(d, Damping, "0.5");
    Type(d, SweepSpeed, "15 mV/s");
    Type(d, BeginPotential, "1234567890123456789012345");  // more than the edit takes
    cut = Control<QLineEdit>(d, BeginPotential)->text();
    Type(d, BeginPotential, "-10");
    Type(d, Electrodes, "7");
    ClickOk(d);
    // The count 7 is one the potentiostat refuses: the dialog stays open,
    // the field focused with its text selected, so that typing replaces it.
    openAfterRefusal = d.isVisible();
    QTest::keyClicks(d.focusWidget(), "3");
    ClickOk(d);
  })});
  bench.Dispatch(Command::MeasurementParameters);
  EXPECT_EQ(cut, "12345678901234567890");
  EXPECT_TRUE(openAfterRefusal);
  const MethodParameters& p = bench.wb().parameters;
  EXPECT_EQ(p.cycles, 12);
  EXPECT_NEAR(static_cast<double>(p.potentialStep), 0.0005, 1e-15);
  EXPECT_EQ(p.beginPotentialText.str(), "-10");
  EXPECT_EQ(p.sweepSpeedText.str(), "15 mV/s");
  EXPECT_EQ(p.electrodes, 3);
  EXPECT_EQ(bench.wb().displaySettings.dampingPercent, 0);
  EXPECT_EQ(bench.shell().Status(902), "15 mV/s");
  EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid number of electrodes"});
  EXPECT_EQ(bench.wb().table.methods[0], p);
}

TEST(DialogsGui, CurrentAxisRefusalShowsItsBoxAndStaysOpen) {
  TestBench bench;
  bench.desk.ClearRecord();
  // Both flags start with the opposite of what is expected, so a script that never ran fails the
  // test.
  bool openAfterRefusal = false, openAfterAccept = true;
  QStringList messagesWhileOpen;
  QString titleWhileOpen;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
    Type(d, CurrentAxisControl::Max, "2 uX");
    ClickOk(d);
    // Visibility and messages have to be taken inside the script, between the two clicks; once
    // Dispatch returns, only the final state is left.
    openAfterRefusal = d.isVisible();
    messagesWhileOpen = bench.desk.messageTexts();
    // The guard avoids indexing an empty list. With no message the title stays empty and the
    // comparison below reports it.
    if (!bench.desk.messages().empty()) titleWhileOpen = bench.desk.messages()[0].title;
    Type(d, CurrentAxisControl::Max, "2 uA");
    ClickOk(d);
    openAfterAccept = d.isVisible();
  })});
  bench.Dispatch(Command::CurrentRange);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(messagesWhileOpen, QStringList{"Invalid value of current"});
  EXPECT_EQ(titleWhileOpen, "Current axis");
  EXPECT_FALSE(openAfterAccept);
  EXPECT_EQ(bench.wb().parameters.currentMaxText.str(), "2 uA");
  EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().derived.currentAxis.max), 2e-6);
}

// Every value dialog opens with its (first) text selected: typing as the
// dialog opens replaces the value, Enter presses the default OK.
TEST(DialogsGui, TypingAsTheDialogOpensReplacesTheFirstValue) {
  // The getter turns the stored field into text, so strings, integers and reals can share one
  // table and one comparison.
  struct Case {
    Command command;
    const char* typed;
    std::function<std::string(const Workbench&)> stored;
    const char* expected;
  };
  const Case cases[] = {
      {Command::SweepSpeed, "20 mV/s", [](const Workbench& w) { return w.parameters.sweepSpeedText.str(); }, "20 mV/s"},
      {Command::NumberOfCycles, "7", [](const Workbench& w) { return std::to_string(w.parameters.cycles); }, "7"},
      {Command::PotentialStep, "0.5", [](const Workbench& w) { return PotentialStepText(w.parameters.potentialStep); }, "0.5"},
      {Command::BaseFrequency, "5.1 MHz", [](const Workbench& w) { return w.parameters.baseFrequencyText.str(); }, "5.1 MHz"},
      {Command::FrequencyDamping, "30", [](const Workbench& w) { return std::to_string(w.displaySettings.dampingPercent); }, "30"},
      {Command::PotentialRange, "-150", [](const Workbench& w) { return w.parameters.beginPotentialText.str(); }, "-150"},
      {Command::CurrentRange, "-2 uA", [](const Workbench& w) { return w.parameters.currentMinText.str(); }, "-2 uA"},
      {Command::FrequencyRange, "-5 kHz", [](const Workbench& w) { return w.parameters.frequencyMinText.str(); }, "-5 kHz"},
      {Command::MeasurementParameters, "-120", [](const Workbench& w) { return w.parameters.beginPotentialText.str(); }, "-120"},
      {Command::HerzaModule, "2", [](const Workbench& w) { return std::to_string(w.displaySettings.microbalanceInput); }, "2"},
      {Command::PageSetup, "12.5", [](const Workbench& w) { return FormatFixed(w.displaySettings.pageSetup.frameWidth, 1); }, "12.5"},
  };
  for (const Case& c : cases) {
    // Each command gets its own bench, so a value stored by one case cannot make a later one pass.
    TestBench bench;
    bench.desk.ClearRecord();
    // No focus or selection is set up here, unlike in Type(): the keys go to whatever the dialog
    // itself has selected on opening. If nothing were selected, the typed text would join the old
    // value and the comparison would fail.
    bench.desk.ScriptDialog({Keys(c.typed), Key(Qt::Key_Return)});
    bench.Dispatch(c.command);
    EXPECT_EQ(c.stored(bench.wb()), c.expected) << c.command;
    EXPECT_TRUE(bench.desk.messages().empty()) << c.command << ": " << bench.desk.messageTexts().join("; ").toStdString();
  }
}

// Characters the stored texts cannot hold are refused where they are
// typed or pasted: what the field shows is what is stored.
TEST(DialogsGui, EditsRefuseCharactersAStoredTextCannotHold) {
  TestBench bench;
  QString shown;
  bench.desk.ScriptDialog({Keys(QString::fromUtf8("Film 100 \u03a9 \u2713")), Inspect([&](QDialog& d) {
                             shown = Control<QLineEdit>(d, MethodInsertControl::Name)->text();
                             // A paste holding one is refused whole.
                             Control<QLineEdit>(d, MethodInsertControl::Name)
                                 ->insert(QString::fromUtf8("\u03a9 x"));
                           }),
                           Key(Qt::Key_Return)});
  bench.Dispatch(Command::InsertMethod);  // Insert method: the name is stored in the table
  // The two refused signs vanish while the blanks before them stay, which leaves two blanks at the
  // end. The text was read before the paste, so it is the stored name below that proves " x" was
  // not let in.
  EXPECT_EQ(shown, "Film 100  ");
  EXPECT_EQ(bench.wb().table.methodNames[0].str(), "Film 100  ");
  // Latin-1 letters are storable and are taken as typed.
  bench.desk.ScriptDialog({Keys(QString::fromUtf8("2 \u00b5m Ni \u00e9")), Key(Qt::Key_Return)});
  bench.Dispatch(Command::InsertMethod);
  // The stored form has one byte per letter, so the micro sign is the single byte B5 and not its
  // two UTF-8 bytes. The second insert is read at index 0 again, like the first.
  EXPECT_EQ(bench.wb().table.methodNames[0].str(), "2 \xb5m Ni \xe9");
}

}  // namespace
}  // namespace kavro::test

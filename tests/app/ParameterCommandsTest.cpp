// SPDX-License-Identifier: GPL-3.0-or-later
// Measurement parameters (202), range dialogs (301..308), options
// (401..409), module inputs (601, 602) and the module test (702), through
// the scripted desk and station on the real main window.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <tuple>

#include "app/Commands.h"
#include "app/OptionItems.h"
#include "dialogs/DeviceTestDialog.h"
#include "method/ParameterRules.h"
#include "support/DialogControls.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

// The window's shell, counting the graph repaints the handlers ask for.
class CountingShell : public Shell {
 public:
  explicit CountingShell(Shell& inner) : s_(inner) {}
  int repaints = 0;

  void SetStatus(int field, const QString& text) override { s_.SetStatus(field, text); }
  QString Status(int field) const override { return s_.Status(field); }
  void SetCaption(const QString& caption) override { s_.SetCaption(caption); }
  void CheckMenuItem(Command command, bool checked) override { s_.CheckMenuItem(command, checked); }
  bool IsMenuItemChecked(Command command) const override { return s_.IsMenuItemChecked(command); }
  bool HasMenuItem(Command command) const override { return s_.HasMenuItem(command); }
  void InsertMenuItemBefore(Command before, Command command, const QString& text) override {
    s_.InsertMenuItemBefore(before, command, text);
  }
  void DeleteMenuItem(Command command) override { s_.DeleteMenuItem(command); }
  void SetMenuItemText(Command command, const QString& text) override { s_.SetMenuItemText(command, text); }
  QString MenuItemText(Command command) const override { return s_.MenuItemText(command); }
  void RepaintGraph() override {
    ++repaints;
    s_.RepaintGraph();
  }
  void CreateTracePen() override { s_.CreateTracePen(); }
  void BeginLiveTrace(std::function<void()> onFrame) override { s_.BeginLiveTrace(std::move(onFrame)); }
  void EndLiveTrace() override { s_.EndLiveTrace(); }
  void SetWaitCursor(bool wait) override { s_.SetWaitCursor(wait); }
  void PerformCommand(Command command) override { s_.PerformCommand(command); }
  QWidget* Window() override { return s_.Window(); }
  void LockCommands(bool locked) override { s_.LockCommands(locked); }
  const std::atomic<uint64_t>& EscapePresses() const override { return s_.EscapePresses(); }

 private:
  Shell& s_;
};

QString EditText(QDialog& d, ControlId id) { return Control<QLineEdit>(d, id)->text(); }
QString LabelText(QDialog& d, ControlId id) { return Control<QLabel>(d, id)->text(); }

class ParameterCommands : public ::testing::Test {
 protected:
  ParameterCommands() { bench.desk.ClearRecord(); }

  static constexpr Command kMeasurement = Command::MeasurementParameters;

  void Run(Command command) { Dispatch(ctx, command); }
  // Opens `command`'s dialog, types `edits`, then presses `button`.
  void Edit(Command command, std::vector<DialogAction> edits, ControlId button = DialogButton::Ok) {
    edits.push_back(Click(button));
    bench.desk.ScriptDialog(std::move(edits));
    Run(command);
  }
  // Opens `command`'s dialog, types `edits` and presses OK, which the
  // dialog refuses and stays open: true when `focused` then holds the
  // focus with its whole text selected. Then cancels.
  bool EditRefused(Command command, std::vector<DialogAction> edits, ControlId focused) {
    bool selected = false;
    edits.push_back(Click(DialogButton::Ok));
    edits.push_back(Inspect([&selected, focused](QDialog& d) {
      auto* e = Control<QLineEdit>(d, focused);
      selected = d.isVisible() && e && d.focusWidget() == e && e->selectedText() == e->text();
    }));
    edits.push_back(Click(DialogButton::Cancel));
    bench.desk.ScriptDialog(std::move(edits));
    Run(command);
    return selected;
  }
  MethodParameters& p() { return bench.wb().parameters; }
  MethodParameters& slot() { return bench.wb().table.methods[bench.wb().table.currentMethod]; }
  // A table slot that differs from the parameters, to see whether it is
  // rewritten.
  void MakeSlotStale() { slot().sweepSpeedText.set("stale"); }
  bool SlotRewritten() { return slot() == p(); }

  TestBench bench;
  CountingShell shell{bench.shell()};
  Context ctx{bench.wb(), bench.desk, bench.station.station(), shell, bench.context().journal};
};

// --- MEAS_PARAM -----------------------------------------------------------

TEST_F(ParameterCommands, MeasParamOpensWithTheStoredTexts) {
  p().potentialStep = 0.0025L;
  p().cycles = 3;
  bench.wb().displaySettings.dampingPercent = 40;
  std::vector<QString> shown;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             for (ControlId id : kMeasParamEdits) shown.push_back(EditText(d, id));
                           }),
                           Click(DialogButton::Cancel)});
  Run(Command::MeasurementParameters);
  const std::vector<QString> expected = {"0", "-200", "200", "0", "mV", "-1", "1 uA", "10 mV/s",
                                         "3", "2.5", "2", "0", "10 MHz", "0 Hz", "40"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(bench.desk.shown().front().title, "Measurement parameters");
}

TEST_F(ParameterCommands, MeasParamCancelChangesNothing) {
  MakeSlotStale();
  const Workbench before = bench.wb();
  using enum MeasParamControl;
  Edit(kMeasurement,
       {SetText(BeginPotential, "-50"), SetText(Cycles, "7"), SetText(Damping, "50"), SetText(Electrodes, "3")},
       DialogButton::Cancel);
  EXPECT_EQ(p(), before.parameters);
  EXPECT_EQ(bench.wb().table, before.table);
  EXPECT_EQ(bench.wb().displaySettings, before.displaySettings);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::ThreeElectrodes));
  EXPECT_EQ(shell.repaints, 0);
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
}

TEST_F(ParameterCommands, MeasParamOkWithoutEditsRevalidatesCopiesAndRedraws) {
  MakeSlotStale();
  const MethodParameters before = p();
  shell.SetStatus(902, "");
  Edit(kMeasurement, {});
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  EXPECT_EQ(p(), before);
  EXPECT_TRUE(SlotRewritten());
  EXPECT_EQ(shell.Status(902), "10 mV/s");
  EXPECT_EQ(shell.repaints, 1);
}

TEST_F(ParameterCommands, MeasParamAppliesEveryValidFieldAndDerivesItsNumbers) {
  using enum MeasParamControl;
  Edit(kMeasurement, {SetText(BeginPotential, "100"), SetText(MinPotential, "-1"), SetText(MaxPotential, "1"),
             SetText(EndPotential, "0.5"), SetText(PotentialUnit, "V"), SetText(CurrentMin, "-2"),
             SetText(CurrentMax, "2 mA"), SetText(SweepSpeed, "50 mV/s"), SetText(Cycles, "4"),
             SetText(PotentialStep, "5"), SetText(Electrodes, "3"), SetText(FrequencyMin, "-100"),
             SetText(FrequencyMax, "100 Hz"), SetText(BaseFrequency, "5 MHz"), SetText(Damping, "25")});
  const Workbench& wb = bench.wb();
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty()) << bench.desk.messageTexts().join("|").toStdString();
  EXPECT_EQ(p().potentialUnitText.str(), "V");
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.maxPotential), 1.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.currentAxis.max), 2e-3);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.sweepSpeed), 0.05);
  EXPECT_EQ(p().cycles, 4);
  EXPECT_NEAR(static_cast<double>(p().potentialStep), 0.005, 1e-13);
  EXPECT_EQ(p().electrodes, 3);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::ThreeElectrodes));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.frequencyAxis.max), 100.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.baseFrequency), 5e6);
  EXPECT_EQ(wb.displaySettings.dampingPercent, 25);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.run.dampingWeight), 0.25);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.run.freshWeight), 0.75);
  EXPECT_TRUE(SlotRewritten());
  EXPECT_EQ(shell.Status(902), "50 mV/s");
}

// Cycles through the parameters dialog and through its own dialog (305).
TEST_F(ParameterCommands, CyclesAcceptedAndRefused) {
  struct Case { const char* text; int stored; };
  const Case cases[] = {{"1", 1},  {"100", 100}, {"0", 9}, {"101", 9}, {"-1", 9},
                        {"1.5", 9}, {"2.5", 9},  {"257", 9}, {"", 9}};
  for (auto [command, id] : {std::pair<Command, ControlId>{kMeasurement, MeasParamControl::Cycles},
                              std::pair<Command, ControlId>{Command::NumberOfCycles, CycleNumberControl::Cycles}}) {
    for (const Case& c : cases) {
      p().cycles = 9;
      slot().cycles = 9;
      bench.desk.ClearRecord();
      if (c.stored == 9) {
        // Refused at OK: the dialog stays open on the field, then Cancel.
        EXPECT_TRUE(EditRefused(command, {SetText(id, c.text)}, id)) << command << " \"" << c.text << '"';
      } else {
        Edit(command, {SetText(id, c.text)});
      }
      EXPECT_EQ(p().cycles, c.stored) << command << " \"" << c.text << '"';
      EXPECT_EQ(slot().cycles, c.stored) << command << " \"" << c.text << '"';
      const QStringList expected =
          c.stored == 9 ? QStringList{"Invalid value of cycles"} : QStringList{};
      EXPECT_EQ(bench.desk.messageTexts(), expected) << command << " \"" << c.text << '"';
    }
  }
  const std::vector<Shown> m = bench.desk.messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().title, "Kavro");
  EXPECT_EQ(m.back().icon, Icon::Exclamation);
}

TEST_F(ParameterCommands, PotentialStepStoredInVoltsAndShownInMillivolts) {
  for (auto [command, id] : {std::pair<Command, ControlId>{kMeasurement, MeasParamControl::PotentialStep},
                              std::pair<Command, ControlId>{Command::PotentialStep, PotentialStepControl::Step}}) {
    Edit(command, {SetText(id, "0.1")});
    EXPECT_NEAR(static_cast<double>(p().potentialStep), 0.0001, 1e-15);
    QString shown;
    bench.desk.ScriptDialog(
        {Inspect([&](QDialog& d) { shown = EditText(d, id); }), Click(DialogButton::Cancel)});
    Run(command);
    EXPECT_EQ(shown, "0.1") << command;
    for (const char* bad : {"0", "-2", "abc", ""}) {
      bench.desk.ClearRecord();
      EXPECT_TRUE(EditRefused(command, {SetText(id, bad)}, id)) << bad;
      EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid value of step potential"}) << bad;
      EXPECT_NEAR(static_cast<double>(p().potentialStep), 0.0001, 1e-15);
    }
  }
}

// A step finer than a tenth of a millivolt opens with the decimals it
// needs, and OK on it unchanged keeps it (it was shown as 0.0 and refused).
TEST_F(ParameterCommands, PotentialStepOpensWithTheDecimalsItNeedsAndOkKeepsIt) {
  struct Case { const char* typed; const char* shown; };
  const Case cases[] = {{"0.04", "0.04"}, {"0.27", "0.27"}, {"0.0125", "0.0125"}, {"2", "2.0"}};
  for (auto [command, id] : {std::pair<Command, ControlId>{kMeasurement, MeasParamControl::PotentialStep},
                              std::pair<Command, ControlId>{Command::PotentialStep, PotentialStepControl::Step}}) {
    for (const Case& c : cases) {
      ASSERT_TRUE(ReadPotentialStep(c.typed, p().potentialStep)) << c.typed;
      const long double stored = p().potentialStep;
      bench.desk.ClearRecord();
      QString shown;
      Edit(command, {Inspect([&](QDialog& d) { shown = EditText(d, id); })});
      EXPECT_EQ(shown, c.shown) << command;
      EXPECT_TRUE(bench.desk.messageTexts().isEmpty()) << command << " " << c.typed;
      EXPECT_EQ(p().potentialStep, stored) << command << " " << c.typed;
    }
  }
  // A step no rule would take as typed (a file's) is kept unchanged too.
  p().potentialStep = 0.00027L;
  Edit(Command::PotentialStep, {});
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  EXPECT_EQ(p().potentialStep, 0.00027L);
}

TEST_F(ParameterCommands, DampingOfTheParametersDialog) {
  struct Case { const char* text; int stored; };
  const Case cases[] = {{"100", 100}, {"0", 0}, {"99.6", 100}, {"2.5", 2},
                        {"3.5", 4},   {"100.4", 33}, {"12a", 33}, {"-1", 33}};
  for (const Case& c : cases) {
    bench.wb().displaySettings.dampingPercent = 33;
    bench.desk.ClearRecord();
    if (c.stored == 33)
      EXPECT_TRUE(EditRefused(kMeasurement, {SetText(MeasParamControl::Damping, c.text)}, MeasParamControl::Damping));
    else
      Edit(kMeasurement, {SetText(MeasParamControl::Damping, c.text)});
    EXPECT_EQ(bench.wb().displaySettings.dampingPercent, c.stored) << c.text;
    if (c.stored == 33) {
      ASSERT_EQ(bench.desk.messages().size(), 1u) << c.text;
      EXPECT_EQ(bench.desk.messages()[0].text, "Invalid value of damping");
      EXPECT_EQ(bench.desk.messages()[0].title, "Kavro");
      EXPECT_EQ(bench.desk.messages()[0].icon, Icon::Exclamation);
    } else {
      EXPECT_TRUE(bench.desk.messageTexts().isEmpty()) << c.text;
      EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().run.dampingWeight), c.stored / 100.0);
    }
  }
}

// Refused at OK, one field at a time in the order they apply: the dialog
// stays open with everything typed, the refused field focused; once all
// are corrected OK applies them all.
TEST_F(ParameterCommands, ARefusedFieldKeepsTheDialogOpenOnItUntilCorrected) {
  using enum MeasParamControl;
  MakeSlotStale();
  std::vector<QString> focused;
  auto focus = [&](QDialog& d) {
    auto* e = qobject_cast<QLineEdit*>(d.focusWidget());
    focused.push_back(e && e->selectedText() == e->text() ? e->objectName() : QString());
  };
  Edit(kMeasurement, {SetText(SweepSpeed, "fast"), SetText(Cycles, "0"), SetText(PotentialStep, "4"),
                      Click(DialogButton::Ok), Inspect(focus), SetText(SweepSpeed, "20 mV/s"),
                      Click(DialogButton::Ok), Inspect(focus), SetText(Cycles, "3")});
  EXPECT_EQ(bench.desk.messageTexts(), (QStringList{"Invalid sweep speed", "Invalid value of cycles"}));
  EXPECT_EQ(focused, (std::vector<QString>{ControlName(SweepSpeed), ControlName(Cycles)}));
  EXPECT_EQ(p().sweepSpeedText.str(), "20 mV/s");
  EXPECT_EQ(shell.Status(902), "20 mV/s");
  EXPECT_NEAR(static_cast<double>(p().potentialStep), 0.004, 1e-14);
  EXPECT_EQ(p().cycles, 3);
  EXPECT_TRUE(SlotRewritten());
  EXPECT_EQ(shell.repaints, 1);
}

// Each refusal with its message (titled "Kavro") and the field it focuses;
// nothing is applied. The current pair is refused too ("abc" was taken
// silently), and "µ" is taken wherever "u" is.
TEST_F(ParameterCommands, EachRefusedFieldIsSaidAndFocusedAndNothingApplied) {
  using enum MeasParamControl;
  struct Case {
    const char* name;
    std::vector<DialogAction> edits;
    const char* message;
    ControlId focused;
  };
  const Case cases[] = {
      {"equal frequency ends", {SetText(FrequencyMin, "5 MHz"), SetText(FrequencyMax, "5 MHz")}, "Invalid frequency", FrequencyMin},
      {"frequency max no frequency", {SetText(FrequencyMax, "10 MV")}, "Invalid frequency", FrequencyMax},
      {"base", {SetText(BaseFrequency, "x")}, "Invalid frequency", BaseFrequency},
      {"begin", {SetText(BeginPotential, "zz")}, "Invalid value of potential", BeginPotential},
      {"end", {SetText(EndPotential, "1,5")}, "Invalid value of potential", EndPotential},
      {"unit", {SetText(PotentialUnit, "mv")}, "Invalid value of potential", PotentialUnit},
      {"current max", {SetText(CurrentMax, "abc")}, "Invalid value of current", CurrentMax},
      {"current min", {SetText(CurrentMin, "abc")}, "Invalid value of current", CurrentMin},
      {"equal current ends", {SetText(CurrentMin, "1 uA"), SetText(CurrentMax, "1 uA")}, "Invalid value of current", CurrentMin},
      {"damping", {SetText(Damping, "101")}, "Invalid value of damping", Damping},
      // The first refused field in the order of application is the one said.
      {"cycles before damping", {SetText(Damping, "101"), SetText(Cycles, "abc")}, "Invalid value of cycles", Cycles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench.desk.ClearRecord();
    const MethodParameters before = p();
    const DerivedQuantities derived = bench.wb().derived;
    EXPECT_TRUE(EditRefused(kMeasurement, c.edits, c.focused));
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_EQ(bench.desk.messages()[0].text, c.message);
    EXPECT_EQ(bench.desk.messages()[0].title, "Kavro");
    EXPECT_EQ(p(), before);
    EXPECT_EQ(bench.wb().derived.currentAxis, derived.currentAxis);
  }
  // The micro sign, as the 8-bit text holds it.
  bench.desk.ClearRecord();
  Edit(kMeasurement, {SetText(CurrentMax, QStringLiteral("20 \u00B5A")), SetText(SweepSpeed, QStringLiteral("50 mV/s"))});
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().derived.currentAxis.max), 2e-5);
  EXPECT_EQ(p().currentMaxText.str(), "20 \xB5" "A");
}

// A unit in the wrong letter case refuses all five texts. The potential
// axis stays the one of the kept texts even when the refused set's range
// would parse (a begin that is no number, range -500..500 mV).
TEST_F(ParameterCommands, LowerCaseMvRefusesTheWholePotentialSet) {
  // The five potential edits of MEAS_PARAM and of POTENTIALS.
  using Fields = std::array<ControlId, 5>;
  const Fields measParam = {MeasParamControl::BeginPotential, MeasParamControl::MinPotential,
                            MeasParamControl::MaxPotential, MeasParamControl::EndPotential,
                            MeasParamControl::PotentialUnit};
  const Fields potentials = {PotentialsControl::Begin, PotentialsControl::Min, PotentialsControl::Max,
                             PotentialsControl::End, PotentialsControl::Unit};
  constexpr Command kPotentials = Command::PotentialRange;
  for (auto [command, f, begin, unit] :
       {std::tuple{kMeasurement, measParam, "-100", "mv"}, std::tuple{kPotentials, potentials, "-100", "mv"},
        std::tuple{kMeasurement, measParam, "abc", "mV"}, std::tuple{kPotentials, potentials, "abc", "mV"}}) {
    bench.desk.ClearRecord();
    const DerivedQuantities before = bench.wb().derived;
    // The field to correct: the begin that is no number, else the unit.
    const ControlId focused = std::string(unit) == "mv" ? f[4] : f[0];
    EXPECT_TRUE(EditRefused(command, {SetText(f[0], begin), SetText(f[1], "-500"), SetText(f[2], "500"),
                                      SetText(f[3], "100"), SetText(f[4], unit)},
                            focused))
        << command;
    EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid value of potential"}) << command;
    EXPECT_EQ(PotentialTexts::Of(p()).begin, "0");
    EXPECT_EQ(PotentialTexts::Of(p()).min, "-200");
    EXPECT_EQ(PotentialTexts::Of(p()).unit, "mV");
    EXPECT_EQ(bench.wb().derived.potentialAxis.min, before.potentialAxis.min) << command;
    EXPECT_EQ(bench.wb().derived.potentialAxis.max, before.potentialAxis.max) << command;
  }
  bench.desk.ClearRecord();
  Edit(Command::PotentialRange, {SetText(PotentialsControl::Min, "-500"), SetText(PotentialsControl::Max, "500")});
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().derived.maxPotential), 0.5);
}

TEST_F(ParameterCommands, ElectrodeCountsTheLibraryRefusesKeepTheCheckMark) {
  struct Case { const char* text; bool asked; };
  const Case cases[] = {{"5", true}, {"abc", true}, {"256", false}, {"-1", false}};
  for (const Case& c : cases) {
    bench.desk.ClearRecord();
    bench.station.ClearLog();
    EXPECT_TRUE(EditRefused(kMeasurement, {SetText(MeasParamControl::Electrodes, c.text)}, MeasParamControl::Electrodes));
    EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid number of electrodes"}) << c.text;
    EXPECT_EQ(p().electrodes, 2);
    EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes)) << c.text;
    EXPECT_EQ(bench.station.CallsOf("POSTA.SupportsElectrodes").size(), c.asked ? 1u : 0u) << c.text;
  }
  bench.station.ClearLog();
  Edit(kMeasurement, {SetText(MeasParamControl::Electrodes, "4")});
  ASSERT_EQ(bench.station.CallsOf("POSTA.SupportsElectrodes").size(), 1u);
  EXPECT_EQ(bench.station.CallsOf("POSTA.SupportsElectrodes")[0].numbers[0], 4);
  EXPECT_EQ(p().electrodes, 4);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::FourElectrodes));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes));
}

// --- range dialogs ----------------------------------------------------------

TEST_F(ParameterCommands, FormACancelChangesNothingAndDoesNotRedraw) {
  MakeSlotStale();
  const Workbench before = bench.wb();
  for (auto [command, field] : {std::pair<Command, ControlId>{Command::PotentialRange, PotentialsControl::Begin},
                                 std::pair<Command, ControlId>{Command::NumberOfCycles, CycleNumberControl::Cycles},
                                 std::pair<Command, ControlId>{Command::PotentialStep, PotentialStepControl::Step}})
    Edit(command, {SetText(field, "7")}, DialogButton::Cancel);
  EXPECT_EQ(bench.wb().parameters, before.parameters);
  EXPECT_EQ(bench.wb().table, before.table);
  EXPECT_EQ(shell.repaints, 0);
}

TEST_F(ParameterCommands, FormBCancelRedrawsAndRewritesTheSlotExceptTheBaseFrequency) {
  struct Case { Command command; ControlId field; bool slotRewritten; };
  for (const Case c : {Case{Command::CurrentRange, CurrentAxisControl::Min, true}, Case{Command::FrequencyRange, FrequencyAxisControl::Min, true},
                       Case{Command::SweepSpeed, SweepSpeedControl::SweepSpeed, true},
                       Case{Command::BaseFrequency, FrequencyControl::BaseFrequency, false},
                       Case{Command::FrequencyDamping, DampingControl::Damping, true}}) {
    MakeSlotStale();
    const MethodParameters before = p();
    const int16_t damping = bench.wb().displaySettings.dampingPercent;
    shell.repaints = 0;
    Edit(c.command, {SetText(c.field, "12")}, DialogButton::Cancel);
    EXPECT_EQ(p(), before) << c.command;
    EXPECT_EQ(bench.wb().displaySettings.dampingPercent, damping);
    EXPECT_EQ(shell.repaints, 1) << c.command;
    EXPECT_EQ(SlotRewritten(), c.slotRewritten) << c.command;
  }
}

// Form B: the refusal is the dialog's own box, titled with its caption, and
// the dialog stays open; a corrected text is then accepted.
TEST_F(ParameterCommands, FormBRefusalKeepsTheDialogOpenUntilCorrected) {
  struct Case {
    Command command;
    ControlId field;
    const char* bad;
    const char* good;
    const char* message;
    const char* title;
  };
  // The axis dialogs check the pair; the bad text goes into max.
  const Case cases[] = {
      {Command::CurrentRange, CurrentAxisControl::Max, "abc", "5 nA", "Invalid value of current", "Current axis"},
      {Command::FrequencyRange, FrequencyAxisControl::Max, "abc", "2 kHz", "Invalid value of frequency", "Frequency axis"},
      {Command::SweepSpeed, SweepSpeedControl::SweepSpeed, "10 mV/day", "1 V/min", "Invalid value of sweep speed.",
       "Sweep speed"},
      {Command::BaseFrequency, FrequencyControl::BaseFrequency, "5 MV", "5 MHz", "Invalid value of frequency", "Frequency"},
      {Command::FrequencyDamping, DampingControl::Damping, "50.5", "50", "Invalid value of damping", "Damping"},
  };
  for (const Case& c : cases) {
    bench.desk.ClearRecord();
    bool stayedOpen = false;
    bench.desk.ScriptDialog({SetText(c.field, c.bad), Click(DialogButton::Ok),
                             Inspect([&](QDialog& d) { stayedOpen = d.isVisible(); }),
                             SetText(c.field, c.good), Click(DialogButton::Ok)});
    Run(c.command);
    EXPECT_TRUE(stayedOpen) << c.command;
    ASSERT_EQ(bench.desk.messages().size(), 1u) << c.command;
    const Shown m = bench.desk.messages()[0];
    EXPECT_EQ(m.text, c.message);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.icon, Icon::Exclamation);
    EXPECT_EQ(m.buttons, Buttons::Ok);
  }
  const Workbench& wb = bench.wb();
  EXPECT_EQ(p().currentMaxText.str(), "5 nA");
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.currentAxis.max), 5e-9);
  EXPECT_EQ(p().frequencyMaxText.str(), "2 kHz");
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.frequencyAxis.max), 2000.0);
  EXPECT_EQ(p().sweepSpeedText.str(), "1 V/min");
  EXPECT_EQ(shell.Status(902), "1 V/min");
  EXPECT_EQ(p().baseFrequencyText.str(), "5 MHz");
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.baseFrequency), 5e6);
  EXPECT_EQ(wb.displaySettings.dampingPercent, 50);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.run.dampingWeight), 0.5);
}

TEST_F(ParameterCommands, DampingDialogRefusesWhatIsNotAWholeNumberFromZeroToHundred) {
  for (const char* bad : {"101", "-1", "65537", "50.5", ""}) {
    bench.desk.ClearRecord();
    bench.wb().displaySettings.dampingPercent = 20;
    // Refused, then Cancel.
    Edit(Command::FrequencyDamping, {SetText(DampingControl::Damping, bad), Click(DialogButton::Ok)}, DialogButton::Cancel);
    EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid value of damping"}) << bad;
    EXPECT_EQ(bench.wb().displaySettings.dampingPercent, 20) << bad;
    // The weights are recomputed after every way out.
    EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().run.dampingWeight), 0.2);
  }
  for (const char* good : {"0", "100"}) {
    Edit(Command::FrequencyDamping, {SetText(DampingControl::Damping, good)});
    EXPECT_EQ(bench.wb().displaySettings.dampingPercent, std::atoi(good));
  }
}

TEST_F(ParameterCommands, BaseFrequencyStaysOutOfTheTableUntilTheNextFullCopy) {
  Edit(Command::BaseFrequency, {SetText(FrequencyControl::BaseFrequency, "6 MHz")});
  EXPECT_EQ(p().baseFrequencyText.str(), "6 MHz");
  EXPECT_EQ(slot().baseFrequencyText.str(), "0 Hz");
  Run(MethodItem(0));  // selecting the method again brings the old text back
  EXPECT_EQ(p().baseFrequencyText.str(), "0 Hz");
  EXPECT_EQ(bench.wb().derived.baseFrequency, 0);

  Edit(Command::BaseFrequency, {SetText(FrequencyControl::BaseFrequency, "6 MHz")});
  Edit(Command::NumberOfCycles, {});  // any dialog copying the whole parameters takes it along
  EXPECT_EQ(slot().baseFrequencyText.str(), "6 MHz");
}

TEST_F(ParameterCommands, SweepSpeedDialogWritesStatusFieldAfterEveryWayOut) {
  shell.SetStatus(902, "");
  Edit(Command::SweepSpeed, {SetText(SweepSpeedControl::SweepSpeed, "bad")}, DialogButton::Cancel);
  EXPECT_EQ(shell.Status(902), "10 mV/s");
  Edit(Command::SweepSpeed, {SetText(SweepSpeedControl::SweepSpeed, "20 mV/s")});
  EXPECT_EQ(shell.Status(902), "20 mV/s");
  EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().derived.sweepSpeed), 0.02);
  EXPECT_TRUE(SlotRewritten());
}

// --- options ----------------------------------------------------------------

TEST_F(ParameterCommands, OptionCommandsSetTheirFieldAndMoveTheGroupsCheckMark) {
  struct Case { Command command; Command first; };
  constexpr Command kElectrodes = Command::TwoElectrodes, kSources = Command::MicrobalanceFrequency,
                    kAnalyses = Command::TotalChargeAnalysis;
  const Case cases[] = {{Command::FourElectrodes, kElectrodes},
                        {Command::ThreeElectrodes, kElectrodes},
                        {Command::DifferenceFrequency, kSources},
                        {Command::ReferenceFrequency, kSources},
                        {Command::MicrobalanceFrequency, kSources},
                        {Command::TotalChargeAnalysis, kAnalyses},
                        {Command::PeakChargeAnalysis, kAnalyses},
                        {Command::ResistanceAnalysis, kAnalyses}};
  MakeSlotStale();
  const SettingsRecord table = bench.wb().table;
  for (const Case& c : cases) {
    Run(c.command);
    for (int item = Id(c.first); item < Id(c.first) + 3; ++item)
      EXPECT_EQ(bench.shell().IsMenuItemChecked(Command(item)), Command(item) == c.command)
          << c.command << " " << item;
  }
  EXPECT_EQ(p().electrodes, 3);
  EXPECT_EQ(bench.wb().displaySettings.frequencySource, FrequencySource::Microbalance);
  EXPECT_EQ(bench.wb().displaySettings.analysisMode, AnalysisMode::Resistance);
  // Nothing else: no table copy, no redraw.
  EXPECT_EQ(bench.wb().table, table);
  EXPECT_EQ(shell.repaints, 0);
}

// Each frequency-source and analysis item chooses the value stored as its
// own number and carries that value's check mark; other items choose
// nothing, and a stored number no value has carries no mark.
TEST(OptionItems, EachItemChoosesTheValueOfItsNumber) {
  struct Case {
    Command item;
    std::optional<FrequencySource> source;
    std::optional<AnalysisMode> mode;
  };
  const Case cases[] = {
      {Command::MicrobalanceFrequency, FrequencySource::Microbalance, {}},
      {Command::ReferenceFrequency, FrequencySource::Reference, {}},
      {Command::DifferenceFrequency, FrequencySource::Difference, {}},
      {Command::TotalChargeAnalysis, {}, AnalysisMode::TotalCharge},
      {Command::PeakChargeAnalysis, {}, AnalysisMode::PeakCharge},
      {Command::ResistanceAnalysis, {}, AnalysisMode::Resistance},
      {Command::MassPerElectronAnalysis, {}, AnalysisMode::MassPerElectron},
      {Command::FourElectrodes, {}, {}},
      {Command::InsertMethod, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Id(c.item));
    EXPECT_EQ(ChosenBy(kFrequencySourceItems, c.item), c.source);
    EXPECT_EQ(ChosenBy(kAnalysisModeItems, c.item), c.mode);
    if (c.source) {
      EXPECT_EQ(Stored(*c.source), Id(c.item));
      EXPECT_EQ(MenuItemOf(*c.source), c.item);
    }
    if (c.mode) {
      EXPECT_EQ(Stored(*c.mode), Id(c.item));
      EXPECT_EQ(MenuItemOf(*c.mode), c.item);
    }
  }
  EXPECT_EQ(std::size(kFrequencySourceItems), std::size(kFrequencySources));
  EXPECT_EQ(std::size(kAnalysisModeItems), std::size(kAnalysisModes));
  for (int16_t number : {0, 403, 407}) EXPECT_EQ(MenuItemOf(static_cast<FrequencySource>(number)), std::nullopt);
  for (int16_t number : {0, 406, 411}) EXPECT_EQ(MenuItemOf(static_cast<AnalysisMode>(number)), std::nullopt);
}

// --- module inputs ----------------------------------------------------------

TEST_F(ParameterCommands, SamplInputListsTheModulesInputsAndStoresTheChoice) {
  bench.station.samplState.identity = "SAMPL 16 bit";
  bench.station.firstInput = 0;
  bench.station.lastInput = 7;
  bench.station.inputNames = {"I0", "I1", "I2", "I3", "I4", "I5", "I6", "I7"};
  bench.wb().displaySettings.currentInput = 3;
  QString caption;
  int count = 0, selected = -2;
  QString fourth;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             caption = d.windowTitle();
                             auto* list = Control<QComboBox>(d, SamplInputControl::Input);
                             count = list->count();
                             selected = list->currentIndex();
                             fourth = list->itemText(3);
                           }),
                           SelectItem(SamplInputControl::Input, 0), Click(DialogButton::Ok)});
  Run(Command::SamplModule);
  EXPECT_EQ(caption, "SAMPL 16 bit");
  EXPECT_EQ(count, 8);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(fourth, "I3");
  EXPECT_EQ(bench.wb().displaySettings.currentInput, 0);
  EXPECT_EQ(shell.repaints, 0);

  Edit(Command::SamplModule, {SelectItem(SamplInputControl::Input, 5)}, DialogButton::Cancel);
  EXPECT_EQ(bench.wb().displaySettings.currentInput, 0);
}

TEST_F(ParameterCommands, SamplInputOutsideTheModulesRangeOpensWithoutSelection) {
  bench.station.firstInput = 2;
  bench.station.lastInput = 5;
  for (int current : {1, 6, 200}) {
    bench.wb().displaySettings.currentInput = static_cast<uint8_t>(current);
    int selected = -2;
    bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                               selected = Control<QComboBox>(d, SamplInputControl::Input)->currentIndex();
                             }),
                             Click(DialogButton::Ok)});
    Run(Command::SamplModule);
    EXPECT_EQ(selected, -1) << current;
    EXPECT_EQ(bench.wb().displaySettings.currentInput, current);
  }
  Edit(Command::SamplModule, {SelectItem(SamplInputControl::Input, 1)});
  EXPECT_EQ(bench.wb().displaySettings.currentInput, 3);
}

TEST_F(ParameterCommands, HerzaInputsShowTheRangesAndDropBadFieldsSilently) {
  bench.station.firstFrequencyInput = 1;
  bench.station.lastFrequencyInput = 4;
  bench.station.firstFrequencyRange = 0;
  bench.station.lastFrequencyRange = 12;
  DisplaySettings& d = bench.wb().displaySettings;
  QString inputs, ranges, microbalance;
  bench.desk.ScriptDialog({Inspect([&](QDialog& dlg) {
                             inputs = LabelText(dlg, HerzaInputsControl::InputNumbers);
                             ranges = LabelText(dlg, HerzaInputsControl::RangeNumbers);
                             microbalance = EditText(dlg, HerzaInputsControl::MicrobalanceInput);
                           }),
                           SetText(HerzaInputsControl::ReferenceInput, "abc"),
                           SetText(HerzaInputsControl::MeterRange, "2"), Click(DialogButton::Ok)});
  Run(Command::HerzaModule);
  EXPECT_EQ(inputs, "(1..4):");
  EXPECT_EQ(ranges, "(0..12):");
  EXPECT_EQ(microbalance, "4");
  EXPECT_EQ(d.referenceInput, 3);
  EXPECT_EQ(d.frequencyMeterRange, 2);
  EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  EXPECT_EQ(shell.repaints, 1);

  // Not held against the ranges shown; 256 and -1 dropped.
  Edit(Command::HerzaModule, {SetText(HerzaInputsControl::MicrobalanceInput, "9"),
             SetText(HerzaInputsControl::ReferenceInput, "256"),
             SetText(HerzaInputsControl::DifferenceInput, "-1")});
  EXPECT_EQ(d.microbalanceInput, 9);
  EXPECT_EQ(d.referenceInput, 3);
  EXPECT_EQ(d.differenceInput, 1);

  Edit(Command::HerzaModule, {SetText(HerzaInputsControl::MicrobalanceInput, "1"), SetText(HerzaInputsControl::MeterRange, "5")},
       DialogButton::Cancel);
  EXPECT_EQ(d.microbalanceInput, 9);
  EXPECT_EQ(d.frequencyMeterRange, 2);
  EXPECT_EQ(shell.repaints, 2);
}

// --- module test --------------------------------------------------------------

TEST_F(ParameterCommands, ModuleTestShowsIdentityAndReadinessOfEveryModule) {
  bench.station.samplState.identity = "SAMPL analog input card, rev. 7";  // longer than 20
  bench.station.postaState.ready = false;
  std::vector<QString> beforeTick, afterRefresh, afterReturn, tips;
  auto rows = [](QDialog& d, std::vector<QString>& out) {
    for (ControlId id : kDeviceTestRows) out.push_back(LabelText(d, id));
  };
  bool timerOk = false;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             rows(d, beforeTick);
                             auto& test = dynamic_cast<DeviceTestDialog&>(d);
                             timerOk = test.timer().isActive() && test.timer().interval() == 400;
                             test.Refresh();
                             rows(d, afterRefresh);
                             // The whole text of a longer identity is under the pointer.
                             for (DeviceTestControl id : {DeviceTestControl::SamplIdentity,
                                                          DeviceTestControl::VoutIdentity})
                               tips.push_back(Control<QLabel>(d, id)->toolTip());
                             bench.station.postaState.ready = true;
                             test.Refresh();
                             rows(d, afterReturn);
                           }),
                           Click(DialogButton::Ok)});
  Run(Command::ModuleInfo);
  EXPECT_EQ(bench.desk.shown().front().title, "Testing of the modules");
  EXPECT_TRUE(timerOk);
  EXPECT_EQ(beforeTick, std::vector<QString>(10));
  const std::vector<QString> expected = {"SAMPL analog input c", "OK", "VOUT sim", "OK",
                                         "POSTA sim", "not ready", "CLOKK sim", "OK",
                                         "HERZA sim", "OK"};
  EXPECT_EQ(afterRefresh, expected);
  EXPECT_EQ(afterReturn[5], "OK");
  EXPECT_EQ(tips, (std::vector<QString>{"SAMPL analog input card, rev. 7", ""}));
  EXPECT_EQ(shell.repaints, 1);
  // It only reads: nothing claimed, no holder written.
  for (const std::string& op : bench.station.Ops()) EXPECT_EQ(op.find("SetUser"), std::string::npos) << op;
}

// The timer itself drives the refresh: a module switched off while the
// dialog is open turns to "not ready" on a following tick.
TEST_F(ParameterCommands, ModuleTestTimerRefreshesWhileOpen) {
  auto waitFor = [](const std::function<bool()>& done) {
    QDeadlineTimer cap(10000);  // a generous cap, not a speed goal
    while (!done() && !cap.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  bool ticked = false, switchedOff = false;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             const ControlId herza = DeviceTestControl::HerzaStatus;
                             ticked = waitFor([&] { return LabelText(d, herza) == "OK"; });
                             bench.station.herzaState.ready = false;
                             switchedOff = waitFor([&] { return LabelText(d, herza) == "not ready"; });
                           }),
                           Click(DialogButton::Ok)});
  Run(Command::ModuleInfo);
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(switchedOff);
}

}  // namespace
}  // namespace kavro::test

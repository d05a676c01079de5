// SPDX-License-Identifier: GPL-3.0-or-later
// Commands 604 and 605 as the user meets them: the instrument held while
// the dialog is open, the dialogs' controls and messages, and what OK,
// No and Cancel do to the constants in memory and to posta.cal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/MainWindow.h"
#include "data/CalibrationFile.h"
#include "data/QuantityParser.h"
#include "resources/Resources.h"
#include "support/DialogControls.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"
#include "ui/HelpWindow.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;

// Runs the calibration commands through the window's dispatch against the scripted station, with a
// prepared script in place of the user. A test first queues the dialog's actions and the answers
// to later questions on bench.desk, then dispatches the command, which works through the script
// before it returns. Only then does it check the texts collected on the way, the boxes shown, the
// constants in bench.wb().calibration, the file and the state of the station. The order is fixed,
// because a script queued after the dispatch would come too late. The last test needs no bench and
// looks only at the help page.
QString TextOf(QDialog& d, ControlId id) {
  if (auto* e = Control<QLineEdit>(d, id)) return e->text();
  if (auto* l = Control<QLabel>(d, id)) return l->text();
  ADD_FAILURE() << "no text control " << id.value();
  return {};
}

// Reads what the dialog shows into `out` at that point of the script.
DialogAction Read(ControlId id, QString& out) {
  // The target is captured by reference and filled during Dispatch, so it must outlive that call;
  // the id is copied.
  return Inspect([id, &out](QDialog& d) { out = TextOf(d, id); });
}

// The fixture gives the potentiostat four potential and four current ranges. Their positions in
// these lists are also the indices used in the range boxes and in the calibration tables, so index
// 3 of the current ranges is 1 mA.
class CalibrationCommands : public ::testing::Test {
 protected:
  // Later leaves the start to the explicit Start call, so the ranges and the limit are in place
  // before the program meets the station.
  CalibrationCommands() : bench(TestBench::Later) {
    bench.station.voutFullScales = {1.0, 2.0, 5.0, 10.0};
    bench.station.potentialLimit = 10.0;  // the 10 V range is not offered
    bench.station.currentFullScales = {1e-6, 1e-5, 1e-4, 1e-3};
    bench.Start();
    // What start-up showed and called is dropped, so that the counts and positions checked in the
    // tests belong to the command alone.
    bench.desk.ClearRecord();
    bench.station.ClearLog();
  }
  // Reads posta.cal from the bench's directory. A failed load is recorded with its error text but
  // does not end the test, and the tables are returned as they then stand.
  CalibrationTables Stored() {
    CalibrationTables t;
    std::string error;
    EXPECT_EQ(LoadCalibrationFile(bench.dir().toStdString(), t, error), LoadResult::Loaded) << error;
    return t;
  }
  // The instrument is given back: output 0 V, cell off, every holder empty.
  void ExpectReleased() {
    EXPECT_EQ(bench.station.output, 0.0);
    EXPECT_FALSE(bench.station.cellOn);
    EXPECT_EQ(bench.station.postaState.user, "");
    EXPECT_EQ(bench.station.samplState.user, "");
    EXPECT_EQ(bench.station.voutState.user, "");
    EXPECT_EQ(bench.station.herzaState.user, "");
    EXPECT_EQ(bench.station.channelUsers[bench.station.freeChannel], "");
  }
  TestBench bench;
};

TEST_F(CalibrationCommands, PotentialCalibrationCorrectsGainAndOffsetAndStoresOnYes) {
  using enum PotentialCalibrationControl;
  QString heading, note, shownRange, shownZero, gainAfter;
  bool held = false;
  int listed = 0;
  bench.desk.ScriptDialog({
      Inspect([&](QDialog& d) {
        held = bench.station.postaState.user == "Kavro" && bench.station.cellOn;
        listed = Control<QComboBox>(d, PotentialRange)->count();
      }),
      Read(Heading, heading), Read(Note, note),
      Check(RangeMode), Read(RealPotential, shownRange),   // 80 % of 1 V
      SetText(RealPotential, "796"), Click(Execute), Read(Gain, gainAfter),
      Check(ZeroMode), Read(RealPotential, shownZero),
      SetText(RealPotential, "2"), Click(Execute),         // 2 mV at a nominal 0 V
      SelectItem(PotentialRange, 2),                       // the 5 V range
      SetText(Offset, "0.0005"), Click(DialogButton::Ok),  // typed, taken over by OK
  });
  bench.desk.Answer(Answer::Ok);  // 0.8 V on the leads
  bench.desk.Answer(Answer::Yes);
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));

  EXPECT_TRUE(held);
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(heading, "Potential calibration");
  EXPECT_EQ(note, "");
  EXPECT_EQ(shownRange, "800");
  EXPECT_EQ(shownZero, "0");
  const long double gain = 0.8L / 0.796L;
  EXPECT_EQ(gainAfter, QString::fromStdString(FormatFixed(gain, 6)));

  // Range mode asked once before its 0.8 V; its Execute at the same
  // potential asks nothing more.
  const std::vector<Shown> shown = bench.desk.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, Shown::Kind::Dialog);
  EXPECT_EQ(shown[0].text, "CALIBR_POTENTIAL");
  EXPECT_EQ(shown[0].title, "Potentiostat");
  EXPECT_EQ(shown[1].text,
            "Disconnect the cell (and the crystal) from the potentiostat: the calibration applies up to 0.8 V.");
  EXPECT_EQ(shown[1].buttons, Buttons::OkCancel);
  EXPECT_EQ(shown[1].title, "Potential calibration");
  EXPECT_EQ(shown[2].text, "Save the calibration file POSTA.CAL?");
  EXPECT_EQ(shown[2].title, "Potential calibration");
  EXPECT_EQ(shown[2].icon, Icon::Question);
  EXPECT_EQ(shown[2].buttons, Buttons::YesNo);

  // Every later Execute, switch or OK takes the edits over again, so what
  // stays is the gain as shown, to 6 decimals.
  CalibrationTables& tables = bench.wb().calibration;
  EXPECT_EQ(tables.potentialGain(0), 1.005025L);
  EXPECT_EQ(tables.potentialOffset(0), 0.00199L);  // 0.002 / 1.005025, shown as 0.001990
  EXPECT_EQ(tables.potentialOffset(2), 0.0005L);
  // The file holds what memory holds, to the 6-byte real's precision.
  CalibrationTables stored = Stored();
  EXPECT_NEAR(double(stored.potentialGain(0)), 1.005025, 1e-11);
  EXPECT_NEAR(double(stored.potentialOffset(2)), 0.0005, 1e-14);
  ExpectReleased();
}

TEST_F(CalibrationCommands, PotentialCalibrationRefusesAZeroReadingInRangeModeAndOffersHelp) {
  using enum PotentialCalibrationControl;
  bench.desk.ScriptDialog({Check(RangeMode), SetText(RealPotential, "0"), Click(Execute), Click(Help),
                           Click(DialogButton::Cancel)});
  bench.desk.Answer(Answer::Ok);  // the range's 0.8 V
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  const std::vector<Shown> shown = bench.desk.shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2].kind, Shown::Kind::Message);
  EXPECT_EQ(shown[2].text, "Invalid value of potential");
  EXPECT_EQ(shown[2].title, "Potential calibration");
  EXPECT_EQ(shown[2].icon, Icon::Exclamation);
  EXPECT_EQ(shown[3].kind, Shown::Kind::Help);
  EXPECT_EQ(shown[3].text, "POSTACAL.HLP");
  EXPECT_EQ(bench.wb().calibration, CalibrationTables::Neutral());
  ExpectReleased();
}

// A step that puts a potential on the leads asks first; Cancel leaves the
// mode and the output as they were. On the 5 V range: 4 V.
TEST_F(CalibrationCommands, AStepThatPutsAPotentialOnTheLeadsAsksFirstAndCancelAppliesNothing) {
  using enum PotentialCalibrationControl;
  double largestBeforeOk = 0;
  bool zeroAfterCancel = false;
  bench.desk.ScriptDialog({
      SelectItem(PotentialRange, 2),  // in Zero mode: 0 V, nothing to ask
      Check(RangeMode),               // Cancel
      Inspect([&](QDialog& d) {
        zeroAfterCancel = Control<QRadioButton>(d, ZeroMode)->isChecked() &&
                          Control<QLineEdit>(d, RealPotential)->text() == "0";
        for (const StationCall& call : bench.station.CallsOf("VOUT.SetOutput"))
          largestBeforeOk = std::max(largestBeforeOk, std::fabs(call.numbers[0]));
      }),
      Check(RangeMode),  // OK
      Click(Execute),    // the same 4 V: no question
      Click(DialogButton::Cancel),
  });
  bench.desk.Answer(Answer::Cancel);
  bench.desk.Answer(Answer::Ok);
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  EXPECT_TRUE(zeroAfterCancel);
  EXPECT_EQ(largestBeforeOk, 0.0);
  const QString question =
      "Disconnect the cell (and the crystal) from the potentiostat: the calibration applies up to 4 V.";
  EXPECT_EQ(bench.desk.messageTexts(), (QStringList{question, question}));
  EXPECT_EQ(bench.station.CallsOf("VOUT.SetOutput").back().numbers[0], 0.0);  // the release
  ExpectReleased();

  // The full current calibration: Cancel measures nothing.
  bench.desk.ClearRecord();
  bench.station.ClearLog();
  bench.desk.ScriptDialog({Check(CurrentCalibrationControl::FullCalibration), Click(CurrentCalibrationControl::Execute),
                           Click(DialogButton::Cancel)});
  bench.desk.Answer(Answer::Cancel);
  ASSERT_TRUE(bench.Dispatch(Command::CurrentCalibration));
  EXPECT_EQ(bench.desk.messageTexts().size(), 1);
  EXPECT_TRUE(bench.station.CallsOf("SAMPL.ReadVolts").empty());
  EXPECT_TRUE(bench.station.CallsOf("POSTA.CellOn").empty());
}

// Both dialogs open with their first value (Zero) selected: a 5 typed at
// once replaces it, where it made 0.0000005.
TEST_F(CalibrationCommands, TypingAsADialogOpensReplacesItsFirstValue) {
  for (Command command : {Command::PotentialCalibration, Command::CurrentCalibration}) {
    SCOPED_TRACE(Id(command));
    QString typed;
    const ControlId offset = command == Command::PotentialCalibration ? ControlId(PotentialCalibrationControl::Offset)
                                                                      : ControlId(CurrentCalibrationControl::Offset);
    bench.desk.ScriptDialog({Keys("5"), Read(offset, typed), Click(DialogButton::Cancel)});
    ASSERT_TRUE(bench.Dispatch(command));
    EXPECT_EQ(typed, "5");
  }
}

// No mode is chosen in these scripts, so they rely on the dialog opening in zero mode, where
// Execute changes the offset and not the gain.
TEST_F(CalibrationCommands, CancelDiscardsAndNoKeepsTheConstantsWithoutAFile) {
  using enum PotentialCalibrationControl;
  // Cancel: nothing asked, nothing kept.
  bench.desk.ScriptDialog({SetText(RealPotential, "5"), Click(Execute), Click(DialogButton::Cancel)});
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  // Unlike shown(), messages() leaves the dialog out, so zero means that no box was raised at all.
  EXPECT_EQ(bench.desk.messages().size(), 0u);
  EXPECT_EQ(bench.wb().calibration, CalibrationTables::Neutral());

  // OK and No: the constants govern this program run, posta.cal is not written.
  bench.desk.ScriptDialog({SetText(RealPotential, "5"), Click(Execute), Click(DialogButton::Ok)});
  bench.desk.Answer(Answer::No);
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  // 5 mV read at a nominal 0 V, divided by the neutral gain of 1, gives 0.005 V.
  EXPECT_EQ(bench.wb().calibration.potentialOffset(0), 0.005L);
  EXPECT_FALSE(QFile::exists(bench.Path("posta.cal")));
  ExpectReleased();
}

TEST_F(CalibrationCommands, CalibrationFileGoesToTheStartDirectoryOrTheFailureIsShown) {
  using enum PotentialCalibrationControl;
  QTemporaryDir elsewhere;
  bench.wb().folders.data = elsewhere.path().toStdString();
  bench.desk.ScriptDialog({SetText(RealPotential, "5"), Click(Execute), Click(DialogButton::Ok)});
  bench.desk.Answer(Answer::Yes);
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  EXPECT_TRUE(QFile::exists(QDir(elsewhere.path()).filePath("posta.cal")));
  EXPECT_FALSE(QFile::exists(bench.Path("posta.cal")));  // not the current directory
  EXPECT_EQ(QDir::currentPath(), QDir(bench.dir()).canonicalPath());

  bench.desk.ClearRecord();
  bench.wb().folders.data = QDir(elsewhere.path()).filePath("gone").toStdString();
  bench.desk.ScriptDialog({SetText(RealPotential, "3"), Click(Execute), Click(DialogButton::Ok)});
  bench.desk.Answer(Answer::Yes);
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  const std::vector<Shown> messages = bench.desk.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].text.contains("posta.cal")) << messages[1].text.toStdString();
  EXPECT_EQ(messages[1].title, "Potential calibration");
  EXPECT_EQ(messages[1].icon, Icon::Exclamation);
  EXPECT_EQ(bench.wb().calibration.potentialOffset(0), 0.008L);  // kept in memory
}

// Each name stands for the control its label or its own text describes.
TEST_F(CalibrationCommands, NamedControlsSitBesideTheirLabels) {
  // Edit fields and boxes carry no caption of their own, so they are identified by the label
  // beside them, and buttons by their own text. The result keeps the order of the two lists, which
  // tells apart the two entries that read Zero: the offset's label and the mode button.
  auto texts = [](QDialog& d, std::initializer_list<ControlId> labelled,
                  std::initializer_list<ControlId> buttons) {
    QStringList out;
    for (ControlId id : labelled) out << LabelOf(d, id);
    for (ControlId id : buttons) out << Control<QAbstractButton>(d, id)->text();
    return out;
  };
  QStringList potential, current;
  // Each lambda has its own using enum, because both enumerations contain names such as Offset,
  // Gain and Execute, which would clash in one scope.
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             using enum PotentialCalibrationControl;
                             potential = texts(d, {Offset, Gain, RealPotential, PotentialRange},
                                               {ZeroMode, RangeMode, Execute, Help});
                           }),
                           Click(DialogButton::Cancel)});
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             using enum CurrentCalibrationControl;
                             current = texts(d, {Offset, Gain, ReferenceResistor, CurrentRange},
                                             {OnlyZeroing, FullCalibration, Execute, Help});
                           }),
                           Click(DialogButton::Cancel)});
  ASSERT_TRUE(bench.Dispatch(Command::CurrentCalibration));
  EXPECT_EQ(potential, (QStringList{"Zero", "Cal", "Real potential", "Potential range", "Zero", "Range",
                                    "&Execute", "&Help"}));
  EXPECT_EQ(current, (QStringList{"Zero", "Cal", "Reference resistor", "Current range", "Only zeroing",
                                  "Full calibration", "&Execute", "&Help"}));
}

// Three refusals in a row on one bench. Dispatch still returns true, since the command was handled
// even though it ended in a message. No dialog is scripted, as none may open.
TEST_F(CalibrationCommands, AClaimThatFailsOpensNoDialog) {
  bench.station.herzaState.user = "Other";
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  // The foreign holder is removed first, so that the next refusal can only come from the clock
  // module, which stays not ready for the third attempt too.
  bench.station.herzaState.user = "";
  bench.station.clokkReady = false;
  ASSERT_TRUE(bench.Dispatch(Command::CurrentCalibration));
  // A station that tells why it is not ready has that said, as for a run.
  bench.station.problem = "The potentiostat does not answer.";
  ASSERT_TRUE(bench.Dispatch(Command::PotentialCalibration));
  EXPECT_THAT(bench.desk.messageTexts(),
              ElementsAre("System is used by other program.", "System not ready.",
                          "System not ready. The potentiostat does not answer."));
  EXPECT_EQ(bench.desk.shown().size(), 3u);  // no dialog
  // A refused claim must not touch the output, not even to set it to 0 V.
  EXPECT_TRUE(bench.station.CallsOf("VOUT.SetOutput").empty());
}

TEST_F(CalibrationCommands, CurrentCalibrationSelectsTheInputChecksTheResistorAndMeasures) {
  using enum CurrentCalibrationControl;
  bench.wb().displaySettings.currentInput = 3;
  bench.station.voltsPerCount = 1e-4;
  // A 1.00 k reference resistor on the 1 mA range, 0.2 % off, 5 mV of zero signal.
  ScriptedStation& st = bench.station;
  st.currentAt = [&st](double e) { return 5e-3 * 1e-3 + (st.cellOn ? e / 1000.0 * 1.002 : 0.0); };
  QString suggested, low, zeroAfter, gainAfter, heading;
  bench.desk.ScriptDialog({
      Read(Heading, heading), SelectItem(CurrentRange, 3), Check(FullCalibration),
      Read(ReferenceResistor, suggested),
      SetText(ReferenceResistor, "500 ohm"), Click(Execute), Read(Offset, low),
      SetText(ReferenceResistor, "1.00 k"), Click(Execute), Read(Offset, zeroAfter),
      Read(Gain, gainAfter),
      Click(DialogButton::Ok),
  });
  bench.desk.Answer(Answer::Ok);  // 1 V across the leads
  bench.desk.Answer(Answer::No);
  ASSERT_TRUE(bench.Dispatch(Command::CurrentCalibration));

  const std::vector<std::string> ops = st.Ops();
  auto at = [&ops](const char* op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  ASSERT_LT(at("SAMPL.PrepareInput"), at("SAMPL.SelectInput"));
  EXPECT_LT(at("SAMPL.SelectInput"), at("POSTA.FirstCurrentRange"));  // before the dialog
  EXPECT_GT(at("SAMPL.SelectInput"), at("CLOKK.SetChannelUser"));     // after the claim
  EXPECT_EQ(st.CallsOf("SAMPL.SelectInput").at(0).numbers, (std::vector<double>{3, 2.0}));

  EXPECT_EQ(heading, "Current calibration");
  EXPECT_EQ(suggested, "1.00 k");
  EXPECT_EQ(low, "0.000000");  // refused before anything was measured
  EXPECT_THAT(bench.desk.messageTexts(),
              ElementsAre("Disconnect the cell (and the crystal) from the potentiostat: the calibration applies up "
                          "to 1 V.",
                          "Resistance value to low", "Save the calibration file POSTA.CAL?"));
  for (const Shown& m : bench.desk.messages()) EXPECT_EQ(m.title, "Current calibration");
  EXPECT_EQ(zeroAfter, "0.005000");
  CalibrationTables& tables = bench.wb().calibration;
  EXPECT_NEAR(double(tables.currentOffset(3)), 0.005, 1e-9);
  EXPECT_NEAR(double(tables.currentGain(3)), 1 / 1.002, 2e-4);
  EXPECT_EQ(gainAfter, QString::fromStdString(FormatFixed(tables.currentGain(3), 6)));
  EXPECT_FALSE(QFile::exists(bench.Path("posta.cal")));
  ExpectReleased();
}

TEST(CalibrationGuide, OpensForPostacalHlpWithBothProceduresOnBothStations) {
  // There is no bench here to start the program, so the resources are set up by hand before the
  // page is looked up.
  InitResources();
  const QUrl page = HelpDocument(QStringLiteral("POSTACAL.HLP"));
  ASSERT_FALSE(page.isEmpty());
  // QFile reaches an embedded resource by a path that begins with a colon, not by a URL, so only
  // the path of the page is used.
  QFile file(QStringLiteral(":") + page.path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toString().toStdString();
  const QString html = QString::fromUtf8(file.readAll());
  // One anchor for the contents and one for each pairing of procedure and station; a renamed
  // anchor in the page fails here under its own name.
  for (const char* anchor : {"index", "potential-real", "potential-sim", "current-real", "current-sim"})
    EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(anchor))) << anchor;
}

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The message table, QuerySave and the close sequence, New, Help index and
// About, through the scripted desk.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "kavro/Version.h"
#include "run/RunSession.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"
#include "ui/HelpWindow.h"

namespace kavro::test {
namespace {

// Plays the user at the main window: a test queues answers, file choices or dialog steps on the
// bench's desk, dispatches a command or closes the window, then compares the desk's record and the
// workbench's state. The script has to be queued before the command, because the command asks its
// questions while it runs. AddPoints gives the data-loss tests their start: it appends points and
// sets dataModified itself, which makes Exit, New and closing ask first. Two tests on plain
// functions, ClaimMessage and HelpPlace, need no bench.
void AddPoints(Workbench& wb, int n) {
  for (int i = 0; i < n; ++i) wb.measurement.points.Append(MeasurePoint{1, 0.001L * i, 1e-7L, 5e6L});
  wb.measurement.dataModified = true;
}

TEST(MessageTable, EveryCodeShowsItsTextTitledKavroWithTheExclamationIcon) {
  TestBench bench;
  // In the order of the codes, 1 to 12.
  const std::pair<MessageCode, const char*> table[] = {
      {MessageCode::NotReady, "System not ready."},
      {MessageCode::InUse, "System is used by other program."},
      {MessageCode::DataNotSaved, "Data not saved. Save the file?"},
      {MessageCode::FullDisk, "Cannot write. Full disk."},
      {MessageCode::InvalidResistance, "Invalid value of resistance"},
      {MessageCode::InvalidPotential, "Invalid value of potential"},
      {MessageCode::InvalidCycles, "Invalid value of cycles"},
      {MessageCode::InvalidPotentialStep, "Invalid value of step potential"},
      {MessageCode::InvalidElectrodes, "Invalid number of electrodes"},
      {MessageCode::InvalidSweepSpeed, "Invalid sweep speed"},
      {MessageCode::SweepTooFast, "Sweep speed to fast"},
      {MessageCode::InvalidFrequency, "Invalid frequency"}};
  // One answer is enough for the whole loop: the other eleven codes return Ok without taking
  // anything from the script.
  bench.desk.Answer(Answer::No);  // for the question
  for (const auto& [code, text] : table) {
    const bool question = code == MessageCode::DataNotSaved;
    EXPECT_EQ(ShowMessage(bench.context(), code), question ? Answer::No : Answer::Ok) << text;
  }
  const auto shown = bench.desk.messages();
  // An assertion and not an expectation, since the loop below indexes shown by the table's length.
  ASSERT_EQ(shown.size(), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto& [code, text] = table[i];
    // Ties the numeric values to the order of the table: SweepTooFast stands at index 10 and must
    // be 11. A code inserted or renumbered in the enum fails here.
    EXPECT_EQ(static_cast<int>(code), int(i) + 1) << text;
    const Shown& s = shown[i];
    EXPECT_EQ(s.text, text);
    EXPECT_EQ(s.title, "Kavro");
    EXPECT_EQ(s.icon, Icon::Exclamation);
    EXPECT_EQ(s.buttons, code == MessageCode::DataNotSaved ? Buttons::YesNoCancel : Buttons::Ok) << text;
  }
}

TEST(MessageTable, CodesOutsideTheTableShowNothing) {
  TestBench bench;
  // 0 and 13 are the neighbours of the valid range 1 to 12. The answer is Ok although no box
  // appears, so a caller can't tell from the answer that nothing was shown.
  for (int code : {0, 13, -1, 100}) EXPECT_EQ(ShowMessage(bench.context(), MessageCode{code}), Answer::Ok);
  EXPECT_TRUE(bench.desk.shown().empty());
}

TEST(MessageTable, AFailedClaimShowsNotReadyOrInUse) {
  EXPECT_EQ(ClaimMessage(ClaimResult::kNotReady), MessageCode::NotReady);
  EXPECT_EQ(ClaimMessage(ClaimResult::kInUse), MessageCode::InUse);
}

TEST(CloseSequence, CancelKeepsTheWindowWithItsPointsAndNoCloses) {
  TestBench bench;
  MainWindow& w = bench.window();
  AddPoints(bench.wb(), 3);

  bench.desk.Answer(Answer::Cancel);
  // QWidget::close returns false when the close event is refused, which is how the Cancel becomes
  // visible here.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(bench.wb().measurement.points.size(), 3u);
  EXPECT_TRUE(bench.wb().measurement.dataModified);

  // The first Cancel was used up by close(), so this question needs its own.
  bench.desk.Answer(Answer::Cancel);
  bench.Dispatch(Command::Exit);  // Exit asks the same
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(bench.desk.messageTexts(),
            QStringList({"Data not saved. Save the file?", "Data not saved. Save the file?"}));

  // No lets the same window go, and the points are dropped with it.
  bench.desk.Answer(Answer::No);
  bench.Dispatch(Command::Exit);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(bench.wb().measurement.points.size(), 0u);
  EXPECT_TRUE(bench.desk.ScriptUsedUp());
}

TEST(CloseSequence, SavedPointsCloseWithoutAQuestion) {
  TestBench bench;
  // No answer is queued: with nothing modified the close must get through without asking.
  EXPECT_TRUE(bench.window().close());
  EXPECT_TRUE(bench.desk.shown().empty());
}

TEST(QuerySave, YesWithACancelledSaveAsCountsAsCancel) {
  TestBench bench;
  AddPoints(bench.wb(), 2);
  bench.desk.Answer(Answer::Yes);
  // Yes opens a file choice, and cancelling that must stop the close just as Cancel on the
  // question does. Otherwise the two points would be lost unsaved.
  bench.desk.CancelFile();
  EXPECT_FALSE(bench.window().close());
  EXPECT_TRUE(bench.window().isVisible());
  EXPECT_EQ(bench.wb().measurement.points.size(), 2u);
}

TEST(QuerySave, YesSavesThroughSaveAsAndThenTheOperationGoesOn) {
  TestBench bench;
  AddPoints(bench.wb(), 2);
  bench.desk.Answer(Answer::Yes);
  bench.desk.ChooseFile(bench.Path("run1.kvr"), 1);
  bench.Dispatch(Command::New);  // New
  // The existing file shows that the save ran, and the empty collection below shows that New went
  // on after it.
  EXPECT_TRUE(QFile::exists(bench.Path("run1.kvr")));
  EXPECT_EQ(bench.wb().measurement.points.size(), 0u);
  EXPECT_FALSE(bench.wb().measurement.dataModified);
}

TEST(NewCommand, ClearsTheMeasurementStatusFieldsAndCaptionUnlessCancelled) {
  TestBench bench;
  Workbench& wb = bench.wb();
  AddPoints(wb, 4);
  // The measurement gets a name, a caption and filled status fields first, so that the reset of
  // each can be seen later.
  wb.measurement.untitled = false;
  wb.measurement.fileName = "A.KVR";
  bench.shell().SetCaption("Kavro - [A.KVR]");
  for (int f = 903; f <= 908; ++f) bench.shell().SetStatus(f, "x");

  // Cancel comes first on the same bench, because the second half needs the four points and the
  // caption still in place.
  bench.desk.Answer(Answer::Cancel);
  bench.Dispatch(Command::New);
  EXPECT_EQ(wb.measurement.points.size(), 4u);
  EXPECT_EQ(bench.window().windowTitle(), "Kavro - [A.KVR]");

  bench.desk.Answer(Answer::No);
  bench.Dispatch(Command::New);
  EXPECT_EQ(wb.measurement.points.size(), 0u);
  EXPECT_FALSE(wb.measurement.dataModified);
  EXPECT_TRUE(wb.measurement.untitled);
  EXPECT_EQ(wb.measurement.fileName, "");
  EXPECT_EQ(bench.window().windowTitle(), "Kavro");
  for (int f = 903; f <= 908; ++f) EXPECT_EQ(bench.shell().Status(f), "") << f;
  // Field 902 lies just below the cleared range 903 to 908 and must still show its sweep speed
  // after New.
  EXPECT_EQ(bench.shell().Status(902), "10 mV/s");
}

TEST(HelpIndex, AsksForKavroHlpWhichIsTheProgramsOwnGuide) {
  TestBench bench;
  bench.Dispatch(Command::HelpIndex);
  ASSERT_EQ(bench.desk.shown().size(), 1u);
  EXPECT_EQ(bench.desk.shown()[0].kind, Shown::Kind::Help);
  EXPECT_EQ(bench.desk.shown()[0].text, "KAVRO.HLP");

  const QUrl page = HelpDocument("KAVRO.HLP");
  // The lookup ignores case, and an unknown name gives an empty URL, not the guide.
  EXPECT_EQ(HelpDocument("kavro.hlp"), page);
  EXPECT_TRUE(HelpDocument("OTHER.HLP").isEmpty());
  HelpWindow help;
  help.ShowIndex(page);
  EXPECT_TRUE(help.browser()->toPlainText().contains("Config write"));
  EXPECT_TRUE(help.browser()->document()->toHtml().contains("index"));
}

// The help window's client area, frame (4, 30, 4, 4) included, on a
// 1280 x 800 screen less a 30-pixel panel at the top.
TEST(HelpWindow, StandsWholeOnTheScreenOverItsOwner) {
  const QRect available(0, 30, 1280, 770);
  const QMargins frame(4, 30, 4, 4);
  struct Case {
    // The place is the client area without the frame. First case: the owner's centre by QRect is
    // ((100 + 1099) / 2, (100 + 699) / 2) = (599, 399), rounded down, so the corner is (599 - 320,
    // 399 - 280) = (279, 119). At the bottom right the frame limits it: 1280 - 4 - 640 = 636 and
    // 800 - 4 - 560 = 236.
    const char* name;
    QRect owner;
    QRect place;
  };
  const Case cases[] = {
      {"centred over its owner", {100, 100, 1000, 600}, {279, 119, 640, 560}},
      {"owner at the bottom right", {900, 500, 380, 300}, {636, 236, 640, 560}},
      {"owner partly off the top left", {-300, -200, 400, 300}, {4, 60, 640, 560}},
      {"no owner: the screen's centre", {}, {319, 134, 640, 560}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect place = HelpPlace(c.owner, available, QSize(640, 560), frame);
    EXPECT_EQ(place, c.place);
    // The frame is added back before the test, so a title bar under the top panel would fail even
    // with the client area on the screen.
    EXPECT_TRUE(available.contains(place.marginsAdded(frame)));
  }
  // A screen smaller than the window: the window shrinks to it.
  const QRect small(0, 0, 600, 400);
  // The frame takes 4 + 4 of the width and 30 + 4 of the height, which leaves 600 - 8 = 592 by 400
  // - 34 = 366.
  const QRect place = HelpPlace({}, small, QSize(640, 560), frame);
  EXPECT_EQ(place, QRect(4, 30, 592, 366));
}

TEST(HelpWindow, EscapeClosesIt) {
  TestBench bench;
  HelpWindow help;
  help.ShowIndex(HelpDocument("KAVRO.HLP"), &bench.window());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  help.activateWindow();
  // The key goes to the browser inside the window, so Escape has to work while the reader is in
  // the page.
  QTest::keyClick(help.browser(), Qt::Key_Escape);
  EXPECT_FALSE(help.isVisible());
  // The main window's Escape, counted for a run, is not this one.
  EXPECT_EQ(bench.shell().EscapePresses().load(), 0u);
}

// Exit with methods or settings that differ from kavro.ini asks to write
// them; a run's date stamp alone is no change.
TEST(ExitCommand, AsksToWriteChangedMethodsAndSettings) {
  {
    // The description differs from the start only by its date line, with name and operator empty.
    TestBench bench;
    bench.wb().parameters.description.set("Date & time:  2027.01.02  &  9:00:00\r\nName: \r\nOperator: \r\n");
    bench.Dispatch(Command::Exit);
    EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
    EXPECT_FALSE(bench.window().isVisible());
  }
  struct Case {
    Answer answer;
    bool closed;
    bool written;
  };
  // Cancel keeps the window and writes nothing, No closes without writing, Yes writes and closes.
  // Each case has a fresh bench, so no kavro.ini is left over from the one before.
  for (const Case& c : {Case{Answer::Cancel, false, false}, Case{Answer::No, true, false}, Case{Answer::Yes, true, true}}) {
    TestBench bench;
    bench.desk.ScriptDialog({SetText(MethodInsertControl::Name, "Cu deposition"), Click(DialogButton::Ok)});
    bench.Dispatch(Command::InsertMethod);
    // Drops the insert dialog from the record, so that what follows belongs to Exit.
    bench.desk.ClearRecord();
    bench.desk.Answer(c.answer);
    bench.Dispatch(Command::Exit);
    EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Write the changed methods and settings?"});
    EXPECT_EQ(bench.desk.messages()[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(bench.window().isVisible(), !c.closed);
    EXPECT_EQ(QFile::exists(bench.Path("kavro.ini")), c.written);
    if (!c.written) continue;
    // The next start has the method, and an Exit then asks nothing.
    bench.Stop();
    // The first Exit's question is still in the record and would spoil the check for silence at
    // the end.
    bench.desk.ClearRecord();
    bench.Start();
    EXPECT_EQ(bench.wb().table.methodNames[0].str(), "Cu deposition");
    bench.Dispatch(Command::Exit);
    EXPECT_TRUE(bench.desk.messageTexts().isEmpty());
  }
}

TEST(AboutCommand, ShowsTheAboutDialogWithNameVersionYearAndOk) {
  TestBench bench;
  QString text;
  // The text is copied out while the dialog is open; the Ok click has to come second, since it
  // ends the dialog.
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             if (auto* l = Control<QLabel>(d, AboutControl::Text)) text = l->text();
                           }),
                           Click(DialogButton::Ok)});
  bench.Dispatch(Command::About);
  ASSERT_EQ(bench.desk.shown().size(), 1u);
  EXPECT_EQ(bench.desk.shown()[0].text, "ABOUT");
  EXPECT_TRUE(text.contains("Kavro"));
  // The build's year, not a year written into the text once.
  EXPECT_TRUE(text.contains("<br>" KAVRO_YEAR "<br>")) << text.toStdString();
  // toInt gives 0 for text that is no number, so a malformed year fails here too.
  EXPECT_GE(QString::fromLatin1(KAVRO_YEAR).toInt(), 2027);
  EXPECT_TRUE(text.contains("GPL-3.0-or-later, no warranty")) << text.toStdString();
  EXPECT_TRUE(text.contains("Version " KAVRO_VERSION)) << text.toStdString();
  EXPECT_TRUE(bench.desk.ScriptUsedUp());
}

}  // namespace
}  // namespace kavro::test

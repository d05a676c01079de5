// SPDX-License-Identifier: GPL-3.0-or-later
// Run (201), Description (203) and Set base frequency (204) in the real
// window with the scripted desk and station (virtual clock).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <map>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <stdexcept>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/RunCommands.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "dialogs/DescriptionDialog.h"
#include "ui/ControlIds.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include "support/TestBench.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The worked example: 2 mV steps at 0.1 V/s, 0 -> 0.5 -> -0.5 -> 0 V; four
// samples of 5 ms in each 20 ms step.
void SetUpRun(TestBench& bench) {
  Workbench& wb = bench.wb();
  SetMethod(wb, {.max = "500", .min = "-500", .sweepSpeed = "100 mV/s", .step = 0.002L});
  bench.station.secondsPerConversion = 0.005;
  bench.station.freeChannel = 2;
  wb.measurement.dataModified = false;
}

// Points of an earlier measurement, by which a test sees whether Run replaced them or left them
// alone. The modified flag stays as it was; a test that needs it set does so itself.
void AddOldPoints(Workbench& wb, int n) {
  for (int i = 0; i < n; ++i) wb.measurement.points.Append(MeasurePoint{1, 0.1L * i, 1e-6L, 5e6L});
}

// True once the output is at 0 V, the cell is off, and the four modules and the clock channel of
// SetUpRun have no holder. It looks at the state the calls left, not at their order; the order is
// checked on the log in the first test.
bool Released(const ScriptedStation& st) {
  return st.output == 0.0 && !st.cellOn && st.samplState.user.empty() &&
         st.voutState.user.empty() && st.postaState.user.empty() && st.herzaState.user.empty() &&
         st.channelUsers.at(2).empty();
}

// Follows one complete run: what the window shows meanwhile, what the measurement holds
// afterwards, and the order of the station calls from claim to release.
TEST(RunCommand, MeasuresClaimedAndReleasesWithTheWindowLockedMeanwhile) {
  TestBench bench;
  SetUpRun(bench);
  Workbench& wb = bench.wb();
  AddOldPoints(wb, 5);
  // The run puts its own date and time at the front of the description; the line with the name has
  // to survive that.
  wb.parameters.description.set("old stamp\r\nName: Ann");
  // A leftover text in a status field, so that the check for empty fields after the run has
  // something to find cleared.
  bench.shell().SetStatus(908, "Q = 1 uC");

  struct During {
    bool locked = false;
    QString activity, caption, progress;
  } during;
  // Runs inside the run's own event loop, while the sweep thread works.
  QTimer::singleShot(0, [&] {
    during.locked = bench.window().commandsLocked();
    during.activity = bench.shell().Status(901);
    during.caption = bench.window().windowTitle();
    // The label exists only during a run, hence the null check. If it is missing, the text stays
    // empty and the "Step " check below fails instead of the lambda crashing.
    if (auto* p = bench.window().findChild<QLabel*>("runProgress")) during.progress = p->text();
  });
  kavro::Run(bench.context());

  EXPECT_TRUE(during.locked);
  EXPECT_EQ(during.activity, "Measuring");
  EXPECT_EQ(during.caption, "Kavro");
  EXPECT_THAT(during.progress.toStdString(), StartsWith("Step "));

  // 251 + 501 + 251 points; the five old ones are gone, otherwise there would be 1008.
  ASSERT_EQ(wb.measurement.points.size(), 1003u);
  EXPECT_TRUE(wb.measurement.dataModified);
  EXPECT_TRUE(wb.measurement.untitled);
  EXPECT_THAT(wb.parameters.description.str(), StartsWith("Date & time:  "));
  EXPECT_THAT(wb.parameters.description.str(), HasSubstr("\r\nName: Ann"));
  EXPECT_TRUE(bench.desk.shown().empty());  // kept time: no message
  EXPECT_FALSE(bench.window().commandsLocked());
  EXPECT_EQ(bench.window().findChild<QLabel*>("runProgress"), nullptr);
  for (int field : {901, 903, 904, 905, 906, 907, 908})
    EXPECT_EQ(bench.shell().Status(field), "") << field;
  EXPECT_EQ(wb.run.stepCounter, 1003u);

  // Claim first, then the programming, the steps, and the release last.
  std::vector<std::string> log = bench.station.LogWithoutSampling();
  // Index of the first matching call. A call that was not made gives log.size(), which lies behind
  // every real one, so a missing claim fails the comparison below.
  auto at = [&](const std::string& call) {
    return std::find(log.begin(), log.end(), call) - log.begin();
  };
  EXPECT_LT(at("CLOKK.SetChannelUser(2,\"Kavro\")"), at("HERZA.SelectRange(7)"));
  // The last seven calls, in exactly this order: the output goes to 0 V, then the cell is switched
  // off, and only then are the holders cleared. Clearing a holder earlier would let another
  // program claim a module while the cell is still driven.
  EXPECT_THAT(std::vector<std::string>(log.end() - 7, log.end()),
              ElementsAre("VOUT.SetOutput(0)", "POSTA.CellOff()", "POSTA.SetUser(\"\")",
                          "SAMPL.SetUser(\"\")", "VOUT.SetUser(\"\")", "HERZA.SetUser(\"\")",
                          "CLOKK.SetChannelUser(2,\"\")"));
  EXPECT_TRUE(Released(bench.station));
}

// The run's parameters stay with its points: a sweep speed edited after the
// run is the next run's, and Save writes the speed the points were taken at.
TEST(RunCommand, AMeasurementIsSavedWithTheSweepSpeedItWasMeasuredAt) {
  TestBench bench;
  SetUpRun(bench);
  bench.wb().parameters.sweepSpeedText.set("100 mV/s");
  kavro::Run(bench.context());
  ASSERT_EQ(bench.wb().measurement.points.size(), 1003u);

  bench.desk.ScriptDialog({SetText(SweepSpeedControl::SweepSpeed, "20 mV/s"), Click(DialogButton::Ok)});
  bench.window().PerformCommand(Command::SweepSpeed);
  EXPECT_EQ(bench.wb().parameters.sweepSpeedText.str(), "20 mV/s");
  ASSERT_TRUE(SaveMeasurement(bench.context(), bench.Path("run.kvr").toStdString()));
  PointCollection points;
  MethodParameters stored;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(bench.Path("run.kvr").toStdString(), points, stored, error)) << error;
  EXPECT_EQ(stored.sweepSpeedText.str(), "100 mV/s");
  EXPECT_EQ(points.size(), 1003u);
}

// Three segments of ten one-second steps: 33 steps against 30 s nominal.
// Only a run that ends more than a step after its last step's scheduled
// end has fallen behind, and it is told by how much.
TEST(RunCommand, OnlyARunThatFellBehindItsScheduleShowsSweepSpeedToFast) {
  struct Case {
    const char* name;
    double secondsPerConversion;
    double delayAtStepFive;  // seconds one step is held up
    QStringList messages;
  };
  const Case cases[] = {
      {"KeptTime", 0.25, 0, {}},
      // The schedule catches up with one late step: one sample a step.
      {"OneLateStepCaughtUp", 0.25, 5.0, {}},
      {"TwoSecondsAStep", 2.0, 0, {"Sweep speed to fast: the run took 66.0 s for 33.0 s of steps."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBench bench;
    SetUpRun(bench);
    Workbench& wb = bench.wb();
    SetMethod(wb, {.max = "2500", .min = "0", .end = "2500", .sweepSpeed = "250 mV/s", .step = 0.25L});
    bench.station.secondsPerConversion = c.secondsPerConversion;
    int outputs = 0;
    bench.station.onCall = [&](const StationCall& call) {
      if (call.op == "VOUT.SetOutput" && ++outputs == 1 + 5) bench.station.now += c.delayAtStepFive;
    };
    kavro::Run(bench.context());
    bench.station.onCall = nullptr;
    EXPECT_EQ(bench.desk.messageTexts(), c.messages);
    EXPECT_TRUE(Released(bench.station));
    EXPECT_EQ(wb.measurement.points.size(), 33u);  // the points stay
  }
}

// The times of a run shorter than a second keep their first digits.
TEST(RunCommand, TheLagOfAShortRunIsToldWithEnoughDecimals) {
  const struct {
    long double measured, scheduled;
    const char* text;
  } cases[] = {
      {66, 33, "Sweep speed to fast: the run took 66.0 s for 33.0 s of steps."},
      {1.04L, 1, "Sweep speed to fast: the run took 1.0 s for 1.0 s of steps."},
      {1.2L, 0.6L, "Sweep speed to fast: the run took 1.20 s for 0.60 s of steps."},
      {0.094L, 0.04L, "Sweep speed to fast: the run took 0.094 s for 0.040 s of steps."},
      {0.0021L, 0.0008L, "Sweep speed to fast: the run took 0.0021 s for 0.0008 s of steps."},
  };
  for (const auto& c : cases) EXPECT_EQ(LagText(c.measured, c.scheduled), c.text);
}

// A claim that fails has to leave the points, the description, the modified flag and the modules
// as they were. So the old points may be cleared and the description stamped only after the claim
// has succeeded.
TEST(RunCommand, AFailedClaimChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(ScriptedStation&)> arrange;
    const char* message;
  };
  // Each case spoils one condition of an otherwise free station. A module held under the name
  // "Kavro" is refused too: the holder's text alone does not make it this program's own.
  const Case cases[] = {
      {"module missing", [](ScriptedStation& s) { s.voutState.ready = false; }, "System not ready."},
      {"held", [](ScriptedStation& s) { s.herzaState.user = "Kavro"; },
       "System is used by other program."},
      {"no channel", [](ScriptedStation& s) { s.freeChannel = 0; },
       "System is used by other program."},
  };
  for (const Case& c : cases) {
    TestBench bench;
    SetUpRun(bench);
    c.arrange(bench.station);
    AddOldPoints(bench.wb(), 4);
    bench.wb().parameters.description.set("mine");
    kavro::Run(bench.context());
    EXPECT_THAT(bench.desk.messageTexts(), ElementsAre(c.message)) << c.name;
    EXPECT_EQ(bench.wb().measurement.points.size(), 4u) << c.name;
    EXPECT_EQ(bench.wb().parameters.description.str(), "mine") << c.name;
    EXPECT_FALSE(bench.wb().measurement.dataModified) << c.name;
    // Not even a partial claim may show: with no free channel the other modules are free, yet none
    // of them may have been given a holder.
    for (const std::string& op : bench.station.Ops()) {
      EXPECT_THAT(op, ::testing::Not(HasSubstr("SetUser"))) << c.name;
      EXPECT_THAT(op, ::testing::Not(HasSubstr("SetOutput"))) << c.name;
    }
  }
}

TEST(RunCommand, ARunBeyondTheCapacityIsRefusedBeforeAnything) {
  TestBench bench;
  SetUpRun(bench);
  // At 1003 + (n - 1) x 1002 points, 32 cycles make 32065 and still fit, while 33 make 33067 and
  // do not.
  bench.wb().parameters.cycles = 40;  // 1003 + 39 x 1002 points
  AddOldPoints(bench.wb(), 4);
  bench.wb().measurement.dataModified = true;  // no save is offered either
  // Drops what was logged before, so that an empty log afterwards proves that Run itself made no
  // call.
  bench.station.ClearLog();
  kavro::Run(bench.context());
  // A single message shows the order of the checks: the capacity is tested before the question
  // about unsaved data, for which no answer is scripted here.
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  const Shown& box = bench.desk.messages()[0];
  EXPECT_EQ(box.title, "Kavro");
  EXPECT_EQ(box.icon, Icon::Exclamation);
  EXPECT_EQ(box.text, "The run would measure 40081 points; a measurement holds at most 32766.");
  EXPECT_TRUE(bench.station.Calls().empty());
  EXPECT_EQ(bench.wb().measurement.points.size(), 4u);
  EXPECT_TRUE(bench.wb().measurement.dataModified);
}

// A method the station cannot carry out is refused before the claim:
// nothing is held, cleared or applied.
TEST(RunCommand, AMethodTheStationCannotCarryOutIsRefusedBeforeTheClaim) {
  struct Case {
    const char* name;
    std::function<void(TestBench&)> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"ElectrodesRefused",
       [](TestBench& b) {
         b.station.electrodeCounts = {3};
         b.wb().parameters.electrodes = 2;
       },
       "Invalid number of electrodes"},
      {"BeyondTheOutput",  // the largest output range is 10 V
       [](TestBench& b) { b.wb().parameters.maxPotentialText.set("11500"); },
       "The potential 11.5 V cannot be applied: the analog output reaches at most 10 V."},
      // Named with its sign.
      {"BelowTheOutputsReach",
       [](TestBench& b) { b.wb().parameters.minPotentialText.set("-10250"); },
       "The potential -10.25 V cannot be applied: the analog output reaches at most 10 V."},
      {"BeyondThePotentiostat",
       [](TestBench& b) {
         b.station.potentialLimit = 8;
         b.wb().parameters.maxPotentialText.set("9000");
       },
       "The potential 9 V cannot be applied: the potentiostat handles at most 8 V."},
      // Potentials that make no sweep, in the method's unit (mV here).
      {"MinAboveMax",
       [](TestBench& b) { b.wb().parameters.minPotentialText.set("5000"); },
       "The min potential 5000 mV is above the max potential 500 mV: a run sweeps up to max and "
       "back down to min."},
      {"BeginBelowMin",
       [](TestBench& b) { b.wb().parameters.beginPotentialText.set("-750"); },
       "The begin potential -750 mV lies outside min -500 mV .. max 500 mV."},
      {"EndAboveMax",
       [](TestBench& b) { b.wb().parameters.endPotentialText.set("625"); },
       "The end potential 625 mV lies outside min -500 mV .. max 500 mV."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBench bench;
    SetUpRun(bench);
    bench.wb().parameters.potentialStep = 0.5L;  // a few points, whatever the potentials
    c.arrange(bench);
    AddOldPoints(bench.wb(), 4);
    bench.station.ClearLog();
    kavro::Run(bench.context());
    EXPECT_THAT(bench.desk.messageTexts(), ElementsAre(c.message));
    EXPECT_EQ(bench.desk.messages()[0].title, "Kavro");
    for (const std::string& op : bench.station.Ops()) {
      EXPECT_THAT(op, ::testing::Not(HasSubstr("SetUser")));
      EXPECT_THAT(op, ::testing::Not(HasSubstr("SetOutput")));
    }
    EXPECT_EQ(bench.wb().measurement.points.size(), 4u);
  }
  // At the output's full scale the run goes ahead.
  TestBench bench;
  SetUpRun(bench);
  bench.wb().parameters.potentialStep = 0.5L;
  bench.wb().parameters.maxPotentialText.set("10000");
  kavro::Run(bench.context());
  EXPECT_GT(bench.wb().measurement.points.size(), 0u);
}

TEST(RunCommand, CancelInQuerySaveEndsBeforeTheClaim) {
  TestBench bench;
  SetUpRun(bench);
  AddOldPoints(bench.wb(), 3);
  bench.wb().measurement.dataModified = true;
  // Has to be scripted before Run, which asks the question and does not return until it is
  // answered.
  bench.desk.Answer(Answer::Cancel);
  bench.station.ClearLog();
  kavro::Run(bench.context());
  EXPECT_THAT(bench.desk.messageTexts(), ElementsAre("Data not saved. Save the file?"));
  // The question comes before the first station call, so Cancel leaves nothing to release.
  EXPECT_TRUE(bench.station.Calls().empty());
  EXPECT_EQ(bench.wb().measurement.points.size(), 3u);
}

// The toolbar buttons are refused during a run and say so: grey.
TEST(RunCommand, ToolbarButtonsAreGreyWhileTheRunGoesOn) {
  TestBench bench;
  SetUpRun(bench);
  const Command buttons[] = {Command::Run,  Command::MeasurementParameters, Command::Description,
                             Command::Open, Command::Save,                  Command::Print};
  std::vector<Command> enabledDuring;
  bool looked = false, lockedThen = false;
  // Fires in the event loop that Run turns on this thread, and so sees the window in the middle of
  // the run.
  QTimer::singleShot(0, [&] {
    looked = true;
    lockedThen = bench.window().commandsLocked();
    for (Command id : buttons)
      if (bench.window().toolbarButton(id)->isEnabled()) enabledDuring.push_back(id);
  });
  kavro::Run(bench.context());
  // Without this check an empty list would also pass when the timer had not fired or had fired
  // outside the run.
  ASSERT_TRUE(looked && lockedThen);  // the look was taken inside the run
  EXPECT_TRUE(enabledDuring.empty()) << enabledDuring.size() << " buttons looked active";
  for (Command id : buttons) EXPECT_TRUE(bench.window().toolbarButton(id)->isEnabled()) << id;
}

// The exception arises in the middle of a sweep step. Run has to end normally all the same, with
// the instrument released, the window unlocked and the finished points kept.
TEST(RunCommand, AModuleCallThatThrowsStillReleasesTheInstrument) {
  TestBench bench;
  SetUpRun(bench);
  int conversions = 0;
  bench.station.onCall = [&](const StationCall& c) {
    // The counter equals 40 just once, so the calls of the release that follow go through
    // undisturbed.
    if (c.op == "SAMPL.StartConversion" && ++conversions == 40) throw std::runtime_error("lost");
  };
  kavro::Run(bench.context());
  // The callback refers to the local counter, which is destroyed before the bench; taking it off
  // keeps a later station call from using it.
  bench.station.onCall = nullptr;
  EXPECT_TRUE(Released(bench.station));
  EXPECT_FALSE(bench.window().commandsLocked());
  // At four samples a step, 36 conversions complete nine steps. The 40th is the last sample of
  // step ten, which therefore yields no point.
  EXPECT_EQ(bench.wb().measurement.points.size(), 9u);  // the steps done before
}

// Escape pressed on the window 100 points into max -> min, through real
// key events while the sweep runs: that segment ends there and the run
// goes on from the potential it reached (0.302 V) to the end potential,
// whether the key is released at once or held until the run has ended.
TEST(RunCommand, EscapeOnTheWindowEndsOneSegmentAndTheRunGoesOnFromThere) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "released");
    TestBench bench;
    SetUpRun(bench);
    // The sweep waits at step 351's output (the 0 V of the programming
    // first) until the key events have been sent on the window's thread.
    std::atomic<bool> atStep{false}, pressed{false};
    int outputs = 0;
    bench.station.onCall = [&](const StationCall& c) {
      if (c.op != "VOUT.SetOutput" || ++outputs != 1 + 351) return;
      atStep = true;
      for (int ms = 0; !pressed && ms < 20000; ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
      if (!atStep || pressed) return;
      QTest::keyPress(&bench.window(), Qt::Key_Escape);
      if (!held) QTest::keyRelease(&bench.window(), Qt::Key_Escape);
      pressed = true;
    });
    keys.start(1);
    kavro::Run(bench.context());
    if (held) QTest::keyRelease(&bench.window(), Qt::Key_Escape);
    bench.station.onCall = nullptr;

    ASSERT_TRUE(pressed);
    const PointCollection& points = bench.wb().measurement.points;
    ASSERT_EQ(points.size(), 251u + 100u + 152u);
    EXPECT_NEAR(double(points[350].potential), 0.5 - 0.002 * 99, 1e-12);
    for (std::size_t i = 0; i <= 151; ++i)
      ASSERT_NEAR(double(points[351 + i].potential), 0.302 - 0.002 * double(i), 1e-12) << i;
    EXPECT_TRUE(Released(bench.station));
  }
}

// Holds the sweep at the output of its step `step` (counted from 1) until
// `act` has run on the window's thread, as a user acts while a run goes.
class ActDuringRun {
 public:
  ActDuringRun(TestBench& bench, int step, std::function<void()> act) : act_(std::move(act)) {
    bench.station.onCall = [this, step, outputs = 0](const StationCall& c) mutable {
      if (c.op != "VOUT.SetOutput" || ++outputs != 1 + step) return;
      atStep_ = true;
      for (int ms = 0; !done_ && ms < 20000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!atStep_ || done_) return;
      act_();
      done_ = true;
    });
    timer_.start(1);
  }
  bool done() const { return done_; }

 private:
  std::function<void()> act_;
  std::atomic<bool> atStep_{false}, done_{false};
  QTimer timer_;
};

// Work > Stop by each of its ways, 100 points into max -> min of a
// three-cycle run: the run ends there, its points kept, the station
// released, nothing asked or said.
TEST(RunCommand, StopEndsTheWholeRunByItsKeysItsButtonAndItsItem) {
  struct Way {
    const char* name;
    std::function<void(MainWindow&)> press;
  };
  const Way ways[] = {
      {"Shift+Escape", [](MainWindow& w) { QTest::keyClick(w.graph(), Qt::Key_Escape, Qt::ShiftModifier); }},
      {"Ctrl+Break", [](MainWindow& w) { QTest::keyClick(w.graph(), Qt::Key_Pause, Qt::ControlModifier); }},
      {"toolbar", [](MainWindow& w) { QTest::mouseClick(w.toolbarButton(Command::Stop), Qt::LeftButton); }},
      {"menu", [](MainWindow& w) { w.menuAction(Command::Stop)->trigger(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TestBench bench;
    SetUpRun(bench);
    bench.wb().parameters.cycles = 3;
    ActDuringRun act(bench, 351, [&] { way.press(bench.window()); });
    bench.window().PerformCommand(Command::Run);
    bench.station.onCall = nullptr;
    ASSERT_TRUE(act.done());
    EXPECT_EQ(bench.wb().measurement.points.size(), 351u);
    EXPECT_TRUE(bench.wb().measurement.dataModified);
    EXPECT_TRUE(Released(bench.station));
    EXPECT_TRUE(bench.desk.shown().empty());
    EXPECT_FALSE(bench.window().commandsLocked());
    EXPECT_FALSE(bench.window().toolbarButton(Command::Stop)->isVisible());
  }
}

// Stop while the cell is switched on, before the first step: nothing was
// measured, so there is nothing to save, ask about or recover.
TEST(RunCommand, AStopBeforeTheFirstStepLeavesNoMeasurement) {
  TestBench bench;
  SetUpRun(bench);
  bench.station.onCall = [&](const StationCall& call) {
    if (call.op == "POSTA.CellOn") bench.window().StopRun();
  };
  bench.window().PerformCommand(Command::Run);
  bench.station.onCall = nullptr;
  const Measurement& m = bench.wb().measurement;
  EXPECT_TRUE(m.points.empty());
  EXPECT_FALSE(m.dataModified);
  EXPECT_FALSE(m.measuredWith.has_value());
  EXPECT_TRUE(Released(bench.station));
  EXPECT_FALSE(QFile::exists(bench.Path(kJournalFileName)));
  bench.desk.ClearRecord();
  bench.window().PerformCommand(Command::New);
  EXPECT_TRUE(bench.desk.messages().empty()) << bench.desk.messageTexts().join("|").toStdString();
}

// Closing the window during a run asks "Stop the run?": No lets the run go
// on to its end; Yes stops it, and once it has ended the window closes
// after the question about its points.
TEST(RunCommand, ClosingTheWindowDuringARunAsksToStopIt) {
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    TestBench bench;
    SetUpRun(bench);
    bench.desk.Answer(stop ? Answer::Yes : Answer::No);
    if (stop) {
      bench.desk.Answer(Answer::No);  // the points are let go
      bench.desk.Answer(Answer::No);  // and the method set up here
    }
    ActDuringRun act(bench, 351, [&] { bench.window().close(); });
    bench.window().PerformCommand(Command::Run);
    bench.station.onCall = nullptr;
    QCoreApplication::processEvents();
    ASSERT_TRUE(act.done());
    EXPECT_TRUE(Released(bench.station));
    if (stop) {
      EXPECT_THAT(bench.desk.messageTexts(), ElementsAre("Stop the run?", "Data not saved. Save the file?",
                                                         "Write the changed methods and settings?"));
      EXPECT_FALSE(bench.window().isVisible());
    } else {
      EXPECT_THAT(bench.desk.messageTexts(), ElementsAre("Stop the run?"));
      EXPECT_EQ(bench.wb().measurement.points.size(), 1003u);
      EXPECT_TRUE(bench.window().isVisible());
    }
  }
}

// A station slower than the schedule (each output takes 40 ms, where the
// run's steps are 20 ms): the time left is told from the rate the steps
// came at, not from the schedule. A late step takes one 5 ms sample, so a
// step takes 45 ms.
TEST(RunCommand, TheTimeLeftIsTheMeasuredRateOnASlowStation) {
  TestBench bench;
  SetUpRun(bench);
  std::atomic<bool> read{false};
  std::atomic<bool> waiting{false};
  int outputs = 0;
  bench.station.onCall = [&](const StationCall& c) {
    if (c.op != "VOUT.SetOutput") return;
    bench.station.now += 0.04;
    if (++outputs != 1 + 400) return;
    waiting = true;
    for (int ms = 0; !read && ms < 20000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waiting = false;
  };
  QString shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!waiting || read) return;
    auto* p = bench.window().findChild<QLabel*>("runProgress");
    if (p && bench.shell().Status(907) == "399") {
      shown = p->text();
      read = true;
    }
  });
  watch.start(1);
  kavro::Run(bench.context());
  bench.station.onCall = nullptr;
  // 604 steps left at 45 ms each: 27.2 s; the schedule's 20 ms would say 0:12.
  EXPECT_EQ(shown, "Step 399 of 1003, 0:27 left");
  EXPECT_EQ(bench.wb().measurement.points.size(), 1003u);
}

// Currents beyond the converter above 0.4 V (50 steps up to the vertex, 50
// down from it): while the latest steps saturate, the progress field says
// "Current overload"; after the run a message counts them, and every
// point stays.
TEST(RunCommand, SaturatedStepsAreShownWhileTheyLastAndCountedAfterTheRun) {
  TestBench bench;
  SetUpRun(bench);
  // Strictly above 0.4 V: the rising segment saturates from 0.402 to 0.5 V and the falling one
  // from 0.5 to 0.402 V, 50 steps each, which are steps 202 to 301.
  bench.station.currentAt = [](double e) { return e > 0.4 ? 1.0 : 0.0; };
  // The sweep waits at the outputs of steps 230 (after 29 saturated steps)
  // and 400 (long after the last) until the field has been read.
  std::atomic<int> waitingAt{0};
  std::atomic<bool> read{false};
  int outputs = 0;
  bench.station.onCall = [&](const StationCall& c) {
    if (c.op != "VOUT.SetOutput") return;
    ++outputs;
    if (outputs != 1 + 230 && outputs != 1 + 400) return;
    // Without this reset the true left by the stop at step 230 would end the wait at step 400 at
    // once, before the field is read.
    read = false;
    // The step whose output is being set, without the programming's call; 0 means that the sweep
    // is not waiting.
    waitingAt = outputs - 1;
    for (int ms = 0; !read && ms < 20000; ++ms)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitingAt = 0;
  };
  // Filled by the timer and read after the run, both on this thread, so it needs no lock. A stop
  // that was missed leaves an empty text, and the checks below fail.
  std::map<int, QString> field;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Taken once, because the sweep thread may set it back to 0 while this function still uses it.
    const int step = waitingAt;
    if (step == 0 || read) return;
    // At the output of step 230 only 229 steps are done, so the frame to wait for shows 229 in
    // field 907. An earlier frame could still carry an older progress text.
    auto* p = bench.window().findChild<QLabel*>("runProgress");
    // Read once a frame has shown the step waited at.
    if (p && bench.shell().Status(907) == QString::number(step - 1)) {
      field[step] = p->text();
      read = true;
    }
  });
  watch.start(1);
  kavro::Run(bench.context());
  bench.station.onCall = nullptr;

  EXPECT_EQ(field[230], "Current overload");
  // Step 400 lies at 0.204 V on the way down, far below the saturation, so the normal text has to
  // be back.
  EXPECT_THAT(field[400].toStdString(), StartsWith("Step 399 of 1003"));
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  const Shown& box = bench.desk.messages()[0];
  EXPECT_EQ(box.title, "Kavro");
  EXPECT_THAT(box.text.toStdString(), StartsWith("Current overload at 100 of 1003 points"));
  EXPECT_EQ(bench.wb().measurement.points.size(), 1003u);
  EXPECT_TRUE(Released(bench.station));
}

// A microbalance that sends its crystal's temperature has it shown in the
// frequency read-out's tooltip; the next run on a meter that sends none
// takes it away.
TEST(RunCommand, TheFrequencyReadoutsTooltipTellsTheCrystalsTemperature) {
  TestBench bench;
  SetUpRun(bench);
  auto* field = bench.window().findChild<QLabel*>("id905");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->toolTip().isEmpty());
  bench.station.temperature = 23.7;
  kavro::Run(bench.context());
  EXPECT_EQ(field->toolTip(), QString::fromUtf8("Crystal temperature 23.7 \u00B0C at the microbalance's latest reading"));
  // The mouse resting on the read-out (the fields let it through to the
  // graph) shows it.
  QWidget* graph = bench.window().graph();
  const QPoint at = field->geometry().center();
  QHelpEvent help(QEvent::ToolTip, at, graph->mapToGlobal(at));
  QApplication::sendEvent(graph, &help);
  EXPECT_EQ(QToolTip::text(), field->toolTip());
  QToolTip::hideText();

  bench.station.temperature.reset();
  bench.wb().measurement.dataModified = false;
  kavro::Run(bench.context());
  EXPECT_TRUE(field->toolTip().isEmpty());
}

TEST(RunCommandDeathTest, TerminationDuringARunReleasesBeforeTheProcessEnds) {
  // In this style the child process starts the test program afresh instead of going on from a
  // fork, which suits code that runs threads of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestBench bench;
        SetUpRun(bench);
        int steps = 0;
        bench.station.onCall = [&](const StationCall& c) {
          // The 50th output is that of step 49, as the first is the programming's 0 V. That step
          // is still completed, hence the 49 points in the expected text.
          if (c.op == "VOUT.SetOutput" && ++steps == 50) std::raise(SIGTERM);
          // The last call of the release: 0 V and the cell off by then.
          if (c.op == "CLOKK.SetChannelUser" && c.text.empty() && bench.station.output == 0.0 &&
              !bench.station.cellOn) {
            std::fprintf(stderr, "released after %zu points\n",
                         bench.wb().measurement.points.size());
            // A process ended by a signal does not flush its streams, so the line has to be out
            // before that.
            std::fflush(stderr);
          }
        };
        kavro::Run(bench.context());
        std::fprintf(stderr, "survived\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "released after 49 points");
}

TEST(SetBaseFrequency, WritesTheLatestFrequencyWithTheReadoutDecimals) {
  struct Case {
    FrequencySource source;
    uint8_t decimals;
    const char* unit;
    long double divisor;
    const char* text;
    long double f0;
  };
  // The microbalance reading is written with four decimals, the other two sources with a number
  // that goes with the axis: two at 0 decimals in Hz, five at 1 decimal in kHz.
  const Case cases[] = {
      {FrequencySource::Microbalance, 0, "Hz", 1, "4999123.4568 Hz", 4999123.4568L},
      {FrequencySource::Difference, 0, "Hz", 1, "4999123.46 Hz", 4999123.46L},
      {FrequencySource::Reference, 1, "kHz", 1000, "4999.12346 kHz", 4999123.46L},
  };
  for (const Case& c : cases) {
    TestBench bench;
    Workbench& wb = bench.wb();
    wb.displaySettings.frequencySource = c.source;
    wb.derived.frequencyAxis.decimals = c.decimals;
    wb.derived.frequencyAxis.unitText = c.unit;
    wb.derived.frequencyAxis.divisor = c.divisor;
    wb.run.latestFrequency = 4999123.45678L;
    // Copied before the call, to show that only the working parameters change and the method table
    // does not.
    const MethodParameters stored = wb.table.methods[wb.table.currentMethod];
    SetBaseFrequency(bench.context());
    EXPECT_EQ(wb.parameters.baseFrequencyText.str(), c.text);
    // The stored number is that of the rounded text: 4999123.4568 is 0.00002 away from the latest
    // frequency, which the tolerance of 0.000001 tells apart.
    EXPECT_NEAR(double(wb.derived.baseFrequency), double(c.f0), 1e-6) << c.text;
    EXPECT_EQ(wb.table.methods[wb.table.currentMethod], stored);  // not copied
  }
}

TEST(EditDescription, OkTakesTheTextWithCrLfAndStoresTheMethod) {
  TestBench bench;
  Workbench& wb = bench.wb();
  // Stored text breaks its lines with CR LF, while the edit control shows a plain line feed; the
  // conversion has to work both ways.
  wb.parameters.description.set("Date & time: \r\nName: ");
  bench.desk.ScriptDialog({Inspect([](QDialog& d) {
                             EXPECT_EQ(d.windowTitle(), "Description");
                             auto* edit = Control<QPlainTextEdit>(d, DescriptionControl::Description);
                             ASSERT_NE(edit, nullptr);
                             EXPECT_EQ(edit->toPlainText(), "Date & time: \nName: ");
                             EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
                           }),
                           SetText(DescriptionControl::Description, "first\nsecond\n"),
                           Click(DialogButton::Ok)});
  EditDescription(bench.context());
  EXPECT_EQ(wb.parameters.description.str(), "first\r\nsecond\r\n");
  EXPECT_EQ(wb.table.methods[wb.table.currentMethod].description.str(), "first\r\nsecond\r\n");
}

TEST(EditDescription, CancelKeepsTheTextButStillStoresTheMethod) {
  TestBench bench;
  Workbench& wb = bench.wb();
  wb.parameters.description.set("kept");
  // Shows that the whole set of parameters is copied to the method table whichever button closes
  // the dialog; Cancel drops only the typed text.
  wb.parameters.cycles = 7;  // unsaved change of the current method
  bench.desk.ScriptDialog(
      {SetText(DescriptionControl::Description, "typed"), Click(DialogButton::Cancel)});
  EditDescription(bench.context());
  EXPECT_EQ(wb.parameters.description.str(), "kept");
  EXPECT_EQ(wb.table.methods[wb.table.currentMethod].cycles, 7);
}

TEST(EditDescription, OnlyTheFirstThousandCharactersAreTaken) {
  TestBench bench;
  bench.desk.ScriptDialog({SetText(DescriptionControl::Description, QString(600, 'a') + "\n" + QString(600, 'b')),
                           Click(DialogButton::Ok)});
  EditDescription(bench.context());
  std::string d = bench.wb().parameters.description.str();
  ASSERT_EQ(d.size(), 1000u);
  // The limit applies after the line break has become two characters: 600 a, CR LF and 398 b make
  // the 1000.
  EXPECT_EQ(d.substr(598, 5), "aa\r\nb");
}

TEST(EditDescription, EnterBreaksTheLineAndNeitherButtonIsDefault) {
  FixedText<1001> text("x");
  ScriptedDesk desk;
  DescriptionDialog dialog(desk, text);
  for (DialogButton id : {DialogButton::Ok, DialogButton::Cancel}) {
    auto* b = Control<QPushButton>(dialog, id);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isDefault());
    // Qt turns autoDefault on for push buttons in a dialog unless told otherwise, and Enter could
    // then press one of them.
    EXPECT_FALSE(b->autoDefault());
  }
  dialog.show();
  auto* edit = Control<QPlainTextEdit>(dialog, DescriptionControl::Description);
  // The typing has to follow the "x"; at the start of the text the result would be a different
  // one.
  edit->moveCursor(QTextCursor::End);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "y");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(edit->toPlainText(), "x\ny");
}

// The keyboard as a user has it: the text takes the typing, Tab moves to
// OK and then to Cancel, Enter presses the button that has the keyboard.
TEST(EditDescription, EnterOnAFocusedButtonPressesIt) {
  struct Case {
    int tabs;
    const char* stored;
  };
  // One Tab reaches OK, which stores the typing in front of the old text; two reach Cancel, which
  // drops it. This also shows that Tab leaves the edit control instead of entering a tab
  // character.
  for (const Case& c : {Case{1, "new old"}, Case{2, "old"}}) {
    TestBench bench;
    bench.wb().parameters.description.set("old");
    std::vector<DialogAction> script = {Keys("new ")};
    for (int i = 0; i < c.tabs; ++i) script.push_back(Key(Qt::Key_Tab));
    script.push_back(Key(Qt::Key_Return));
    bench.desk.ScriptDialog(script);
    EditDescription(bench.context());  // the desk fails the test if it stays open
    EXPECT_EQ(bench.wb().parameters.description.str(), c.stored) << c.tabs;
  }
}

TEST(EditDescription, CharactersTheDescriptionCannotHoldAreRefusedAtOk) {
  TestBench bench;
  Workbench& wb = bench.wb();
  wb.parameters.description.set("old");
  // Starts as false, so the test also fails if the look after the refused OK does not take place.
  bool openAfterRefusal = false;
  const ControlId text = DescriptionControl::Description;
  bench.desk.ScriptDialog({SetText(text, QString::fromUtf8("Film\non 100 \u03a9 (\u00b1 1 \u03a9) \u2713")),
                           Click(DialogButton::Ok), Inspect([&](QDialog& d) { openAfterRefusal = d.isVisible(); }),
                           SetText(text, QString::fromUtf8("Film\non 100 ohm (\u00b1 1 ohm)")),
                           Click(DialogButton::Ok)});
  EditDescription(bench.context());
  EXPECT_TRUE(openAfterRefusal);
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  const Shown& box = bench.desk.messages()[0];
  EXPECT_EQ(box.title, "Description");
  EXPECT_EQ(box.icon, Icon::Exclamation);
  // Each character that does not fit is named once, in the order of appearance, although the ohm
  // sign occurs twice. The plus-minus sign is not listed: it is stored as the single byte 0xb1.
  EXPECT_EQ(box.text, QString::fromUtf8("The description cannot hold these characters: \u03a9\u2713\n"
                                        "Replace or remove them."));
  // The second text is taken as typed, the plus-minus sign included.
  EXPECT_EQ(wb.parameters.description.str(), "Film\r\non 100 ohm (\xb1 1 ohm)");
}

TEST(RunProgress, StepOfPlannedAndTimeLeft) {
  // 17.66 s is shown as 18 whole seconds, not cut to 17.
  EXPECT_EQ(RunProgressText(120, 1003, 17.66L), "Step 120 of 1003, 0:18 left");
  // Minutes run on past an hour: 3725 s is 62 x 60 + 5, and the seconds are padded to two digits.
  EXPECT_EQ(RunProgressText(0, 40000, 3725), "Step 0 of 40000, 62:05 left");
}

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// How long the run journal lives in the window: kept, held, from a run or a
// recovery until the points are saved or let go; a run never replaces the
// journal of an interrupted run without asking; a run refused for room;
// a journal that stops being written said while the run goes.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/Commands.h"
#include "data/MeasurementFile.h"
#include "app/MainWindow.h"
#include "app/Recovery.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "support/KavroProcess.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// The journal an interrupted run leaves: n points, the writer gone.
void LeaveJournal(const std::string& dir, int n) {
  JournalWriter w;
  std::string reason;
  ASSERT_TRUE(w.Open(JournalPath(dir), 1715072703, MethodParameters::Defaults(), reason)) << reason;
  for (int i = 0; i < n; ++i) {
    MeasurePoint p{1, 0.125L * i, 0.5L * i, 5e6L + i};
    ASSERT_TRUE(w.Append(&p, 1, reason)) << reason;
  }
}

JournalState StateOf(TestBench& bench) {
  JournalContents read;
  std::string error;
  return FindJournal(bench.dir().toStdString(), read, error);
}

// The points a journal file holds, read past any lock.
std::size_t PointsIn(TestBench& bench) {
  const QByteArray bytes = bench.ReadFile(kJournalFileName);
  JournalContents read;
  std::string reason;
  if (!DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), std::size_t(bytes.size()), read, reason))
    return 0;
  return read.points.size();
}

enum class Origin { Run, Recovery };

// The points in memory with their journal, from a finished run or from the
// recovery at start.
void Begin(TestBench& bench, Origin origin) {
  if (origin == Origin::Recovery) {
    LeaveJournal(bench.dir().toStdString(), 7);
    bench.desk.Answer(Answer::Yes);
    bench.Start();
    ASSERT_EQ(bench.wb().measurement.points.size(), 7u);
  } else {
    bench.Start();
    SetUpShortRun(bench);
    ASSERT_TRUE(bench.Dispatch(Command::Run));
    ASSERT_EQ(bench.wb().measurement.points.size(), kShortRunPoints);
  }
  // Kept, held by this window: not offered to another program.
  ASSERT_EQ(StateOf(bench), JournalState::Busy);
  EXPECT_EQ(PointsIn(bench), bench.wb().measurement.points.size());
  bench.desk.ClearRecord();
}

TEST(JournalLifetime, KeptUntilThePointsAreSavedOrLetGo) {
  struct Case {
    const char* name;
    std::function<void(TestBench&)> act;
    bool kept;
  };
  const Case cases[] = {
      {"saved as .kvr",
       [](TestBench& b) {
         b.desk.ChooseFile(b.Path("m.kvr"), 1);
         b.Dispatch(Command::Save);
       },
       false},
      {"exported as .txt only",
       [](TestBench& b) {
         b.desk.ChooseFile(b.Path("m.txt"), 2);
         b.Dispatch(Command::SaveAs);
       },
       true},
      {"a save that fails, then Save as cancelled and Discard",
       [](TestBench& b) {
         file_faults::FailAt(1, true);
         b.desk.ChooseFile(b.Path("m.kvr"), 1);
         b.desk.Answer(Answer::Yes);  // Save as...
         b.desk.CancelFile();
         b.desk.Answer(Answer::No);  // Discard
         b.Dispatch(Command::Save);
         file_faults::Clear();
       },
       false},
      {"a save that fails, then Save as elsewhere",
       [](TestBench& b) {
         file_faults::FailAt(1);
         b.desk.ChooseFile(b.Path("m.kvr"), 1);
         b.desk.Answer(Answer::Yes);
         b.desk.ChooseFile(b.Path("n.kvr"), 1);
         b.Dispatch(Command::Save);
         file_faults::Clear();
       },
       false},
      {"save cancelled",
       [](TestBench& b) {
         b.desk.CancelFile();
         b.Dispatch(Command::Save);
       },
       true},
      {"New, No to the save question",
       [](TestBench& b) {
         b.desk.Answer(Answer::No);
         b.Dispatch(Command::New);
       },
       false},
      {"New, Cancel",
       [](TestBench& b) {
         b.desk.Answer(Answer::Cancel);
         b.Dispatch(Command::New);
       },
       true},
      // Let go only once another measurement has been read.
      {"Open, No, the file dialog cancelled",
       [](TestBench& b) {
         b.desk.Answer(Answer::No);
         b.desk.CancelFile();
         b.Dispatch(Command::Open);
       },
       true},
      {"Open, No, a file that cannot be read",
       [](TestBench& b) {
         b.WriteFile("bad.kvr", QByteArray("\x32\x00", 2));
         b.desk.Answer(Answer::No);
         b.desk.ChooseFile(b.Path("bad.kvr"), 1);
         b.Dispatch(Command::Open);
       },
       true},
      {"Open, No, a file read",
       [](TestBench& b) {
         PointCollection points;
         points.Append(MeasurePoint{1, 0, 0, 5e6L});
         std::string error;
         ASSERT_TRUE(SaveMeasurementFile(b.Path("good.kvr").toStdString(), points, MethodParameters::Defaults(), error))
             << error;
         b.desk.Answer(Answer::No);
         b.desk.ChooseFile(b.Path("good.kvr"), 1);
         b.Dispatch(Command::Open);
       },
       false},
      // Cancel to the question after it keeps the window, the points and
      // their journal: they are let go only once the window closes.
      {"the window closed, No, then Cancel to the changed methods",
       [](TestBench& b) {
         Workbench& wb = b.wb();
         wb.parameters.cycles = 9;
         wb.table.methods[wb.table.currentMethod].cycles = 9;
         b.desk.Answer(Answer::No);
         b.desk.Answer(Answer::Cancel);
         b.Dispatch(Command::Exit);
         EXPECT_EQ(b.desk.messageTexts(), QStringList({"Data not saved. Save the file?",
                                                       "Write the changed methods and settings?"}));
         EXPECT_FALSE(b.wb().measurement.points.empty());
       },
       true},
      {"the window closed, No",
       [](TestBench& b) {
         b.desk.Answer(Answer::No);
         b.desk.Answer(Answer::No);  // the run's method stays unwritten
         b.Dispatch(Command::Exit);
       },
       false},
  };
  for (Origin origin : {Origin::Run, Origin::Recovery}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (origin == Origin::Run ? "run, " : "recovery, ") << c.name);
      TestBench bench(TestBench::Later);
      Begin(bench, origin);
      c.act(bench);
      EXPECT_EQ(QFile::exists(bench.Path(kJournalFileName)), c.kept);
      if (c.kept) {
        EXPECT_EQ(StateOf(bench), JournalState::Busy);
      }
    }
  }
}

// The window ends without its close sequence (as at a crash): the next
// start offers the points again, all of them.
TEST(JournalLifetime, AfterTheWindowEndsTheNextStartOffersTheRunAgain) {
  for (Origin origin : {Origin::Run, Origin::Recovery}) {
    SCOPED_TRACE(origin == Origin::Run ? "run" : "recovery");
    TestBench bench(TestBench::Later);
    Begin(bench, origin);
    const PointCollection before = bench.wb().measurement.points;
    bench.Stop();
    ASSERT_EQ(StateOf(bench), JournalState::Found);
    bench.desk.Answer(Answer::Yes);
    bench.Start();
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    const PointCollection& after = bench.wb().measurement.points;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << i;
  }
}

// A window run to its end, then SIGKILL: `kavro recover` writes every point.
TEST(JournalLifetimeDeathTest, AWindowRunKilledAfterItsEndIsRecovered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this body, so the place is named, not made up.
  const QString place = qEnvironmentVariable("TMPDIR", QDir::tempPath()) + "/killed-window";
  QDir(place).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(place));
  EXPECT_EXIT(
      {
        qputenv("TMPDIR", place.toLocal8Bit());
        TestBench bench;
        SetUpShortRun(bench);
        bench.Dispatch(Command::Run);
        std::fprintf(stderr, "measured %zu\n", bench.wb().measurement.points.size());
        std::fflush(stderr);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "measured " + std::to_string(kShortRunPoints));
  const QStringList benches = QDir(place).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(benches.size(), 1);
  // The bench's folder (kavro/ in its temporary one) holds the journal.
  const QString dir = place + "/" + benches.front() + "/kavro";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  const Outcome o = RunKavro({"recover", "--out", "back.kvr"}, env, dir);
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile((dir + "/back.kvr").toStdString(), points, parameters, error)) << error;
  EXPECT_EQ(points.size(), kShortRunPoints);
  EXPECT_NEAR(double(points[76].potential), -0.05, 1e-9);
  EXPECT_FALSE(QFile::exists(dir + "/" + kJournalFileName));
  QDir(place).removeRecursively();
}

// An interrupted run's journal appears while the window is open (another
// program's run was killed in the same directory): Run asks before
// anything is claimed.
TEST(JournalLifetime, RunAsksBeforeReplacingAnInterruptedRunsJournal) {
  struct Case {
    Answer answer;
    bool ran;
    std::size_t points;  // in memory afterwards
    JournalState journal;
  };
  const Case cases[] = {
      {Answer::Yes, false, 7, JournalState::Busy},   // Recover: held as the window's own
      {Answer::No, true, kShortRunPoints, JournalState::Busy},   // Discard: the new run's journal
      {Answer::Cancel, false, 0, JournalState::Found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    TestBench bench;
    SetUpShortRun(bench);
    LeaveJournal(bench.dir().toStdString(), 7);
    const QByteArray left = bench.ReadFile(kJournalFileName);
    bench.station.ClearLog();
    bench.desk.Answer(c.answer);
    ASSERT_TRUE(bench.Dispatch(Command::Run));
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    const Shown box = bench.desk.messages()[0];
    EXPECT_EQ(box.buttons, Buttons::RecoverDiscardCancel);
    EXPECT_EQ(box.text, "The run journal " + bench.Path(kJournalFileName) + " holds 7 points of a run of " +
                            RunStartText(1715072703) +
                            " that were never saved. A new run replaces them: recover them, or discard them?");
    EXPECT_EQ(!bench.station.Calls().empty(), c.ran);
    EXPECT_EQ(bench.wb().measurement.points.size(), c.points);
    EXPECT_EQ(StateOf(bench), c.journal);
    if (c.ran) {
      EXPECT_EQ(PointsIn(bench), kShortRunPoints);
    } else {
      EXPECT_EQ(bench.ReadFile(kJournalFileName), left);
    }
  }

  // One that cannot be read: discarded only on Yes.
  for (Answer answer : {Answer::No, Answer::Yes}) {
    TestBench bench;
    SetUpShortRun(bench);
    bench.WriteFile(kJournalFileName, "not a journal");
    bench.station.ClearLog();
    bench.desk.Answer(answer);
    ASSERT_TRUE(bench.Dispatch(Command::Run));
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_EQ(bench.desk.messages()[0].text, "The run journal " + bench.Path(kJournalFileName) +
                                                 " cannot be used: it is not a run journal. A new run "
                                                 "replaces it: discard it?");
    EXPECT_EQ(!bench.station.Calls().empty(), answer == Answer::Yes);
    if (answer == Answer::No) {
      EXPECT_EQ(bench.ReadFile(kJournalFileName), "not a journal");
    }
  }
}

// Too little room for the journal: message 4, nothing claimed, the points
// in memory kept.
TEST(JournalLifetime, ARunWithoutRoomForItsJournalIsRefusedBeforeTheClaim) {
  TestBench bench;
  SetUpShortRun(bench);
  const uint64_t journal = JournalSize(kShortRunPoints);
  bench.station.ClearLog();
  for (std::optional<uint64_t> free : {std::optional<uint64_t>(journal - 1), std::optional<uint64_t>()}) {
    bench.desk.ClearRecord();
    file_faults::SetFreeSpace(free);
    ASSERT_TRUE(bench.Dispatch(Command::Run));
    file_faults::ClearFreeSpace();
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_EQ(bench.desk.messages()[0].text, "Cannot write. Full disk.");
    EXPECT_TRUE(bench.station.Calls().empty());
    EXPECT_FALSE(QFile::exists(bench.Path(kJournalFileName)));
  }
  file_faults::SetFreeSpace(journal);
  ASSERT_TRUE(bench.Dispatch(Command::Run));
  file_faults::ClearFreeSpace();
  EXPECT_EQ(bench.wb().measurement.points.size(), kShortRunPoints);
}

// The journal's writes start failing in the middle of the run: the status
// strip and standard error say so while the run goes on to its end.
TEST(JournalLifetime, AJournalThatFailsIsSaidWhileTheRunGoesOn) {
  TestBench bench;
  SetUpShortRun(bench);
  std::atomic<bool> seen{false};
  std::atomic<std::size_t> seenAt{0};
  int steps = 0;
  bench.station.onCall = [&](const StationCall& c) {
    if (c.op != "VOUT.SetOutput") return;
    ++steps;
    if (steps == 20) file_faults::FailAt(1, true);
    // Wait here, on the sweep thread, for the window to say it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (steps == 40 && !seen.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!seen.load() && bench.shell().Status(908) == "kavro.journal not written") {
      seenAt.store(bench.wb().measurement.points.size());
      seen.store(true);
    }
  });
  watch.start(5);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(bench.Dispatch(Command::Run));
  const std::string err = ::testing::internal::GetCapturedStderr();
  watch.stop();
  bench.station.onCall = nullptr;
  file_faults::Clear();
  ASSERT_TRUE(seen.load());
  EXPECT_LT(seenAt.load(), kShortRunPoints);
  EXPECT_EQ(bench.wb().measurement.points.size(), kShortRunPoints);
  const std::string line =
      "kavro: The run journal " + bench.Path(kJournalFileName).toStdString() + " could not be written";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  // After the run, a box says it again.
  ASSERT_FALSE(bench.desk.messages().empty());
  EXPECT_TRUE(bench.desk.messages().back().text.contains("could not be written"));
}

}  // namespace
}  // namespace kavro::test

// Recovery of an interrupted run: the question at start, Yes and No, a run
// still going elsewhere, `kavro recover`, and runs killed with SIGKILL at
// random moments of a real-clock sweep.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <random>

#include "app/MainWindow.h"
#include "app/Recovery.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "RecoveryProcess.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// Values a double holds exactly, as the journal stores them.
MeasurePoint PointAt(int i) { return MeasurePoint{1, 0.125L * i, 0.5L * i, 5e6L + i}; }

// The journal an interrupted run leaves: n points, the writer gone.
void LeaveJournal(const std::string& dir, int n, const MethodParameters& parameters) {
  JournalWriter w;
  std::string reason;
  ASSERT_TRUE(w.Open(JournalPath(dir), 1715072703, parameters, reason)) << reason;
  std::vector<MeasurePoint> points;
  for (int i = 0; i < n; ++i) points.push_back(PointAt(i));
  ASSERT_TRUE(w.Append(points.data(), points.size(), reason)) << reason;
}

MethodParameters RunParameters() {
  MethodParameters p = MethodParameters::Defaults();
  p.sweepSpeedText.set("50 mV/s");
  p.electrodes = 3;
  p.description.set("interrupted\r\n");
  return p;
}

TEST(Recovery, YesMakesTheJournalTheCurrentUnsavedMeasurement) {
  TestBench bench(TestBench::Later);
  LeaveJournal(bench.dir().toStdString(), 7, RunParameters());
  bench.desk.Answer(Answer::Yes);
  bench.Start();

  ASSERT_EQ(bench.desk.messages().size(), 1u);
  const Shown box = bench.desk.messages()[0];
  EXPECT_EQ(box.text, "A run of " + RunTimeText(1715072703) + " was interrupted. Recover its 7 points?");
  EXPECT_EQ(box.title, "Kavro");
  EXPECT_EQ(box.buttons, Buttons::YesNo);
  EXPECT_EQ(box.icon, Icon::Question);
  Workbench& wb = bench.wb();
  ASSERT_EQ(wb.measurement.points.size(), 7u);
  EXPECT_EQ(wb.measurement.points[6], PointAt(6));
  EXPECT_EQ(wb.parameters, RunParameters());
  EXPECT_NEAR(double(wb.derived.sweepSpeed), 0.05, 1e-12);
  EXPECT_EQ(bench.shell().Status(902), "50 mV/s");
  EXPECT_TRUE(wb.measurement.dataModified);
  EXPECT_TRUE(wb.measurement.untitled);
  EXPECT_FALSE(QFile::exists(bench.Path(kJournalFileName)));
}

TEST(Recovery, NoDiscardsItAndAnotherRunsJournalIsNotOffered) {
  {
    TestBench bench(TestBench::Later);
    LeaveJournal(bench.dir().toStdString(), 3, RunParameters());
    bench.desk.Answer(Answer::No);
    bench.Start();
    EXPECT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_TRUE(bench.wb().measurement.points.empty());
    EXPECT_FALSE(bench.wb().measurement.dataModified);
    EXPECT_FALSE(QFile::exists(bench.Path(kJournalFileName)));
  }
  {
    // A run of another window in the same directory, still writing.
    TestBench bench(TestBench::Later);
    JournalWriter living;
    std::string reason;
    ASSERT_TRUE(living.Open(JournalPath(bench.dir().toStdString()), 1, MethodParameters::Defaults(), reason));
    bench.Start();
    EXPECT_TRUE(bench.desk.messages().empty());
    EXPECT_TRUE(QFile::exists(bench.Path(kJournalFileName)));
  }
}

// --- the command line ---

using Process = KavroProcess;

TEST_F(Process, RecoverWritesTheMeasurementAndRemovesTheJournal) {
  QString out, err;
  EXPECT_EQ(Run({"recover"}, &out, &err), 1);
  EXPECT_TRUE(err.contains("There is no interrupted run to recover in")) << err.toStdString();

  LeaveJournal(Dir(), 12, RunParameters());
  EXPECT_EQ(Run({"recover", "--out", "back.kvr"}, &out, &err), 0) << err.toStdString();
  EXPECT_EQ(out, "Recovered 12 points of the run of " + RunTimeText(1715072703) + " into back.kvr\n");
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(Path("back.kvr").toStdString(), points, parameters, error)) << error;
  EXPECT_EQ(points.size(), 12u);
  EXPECT_EQ(parameters, RunParameters());
  EXPECT_FALSE(QFile::exists(Path(kJournalFileName)));
}

// A real-clock run killed with SIGKILL at random moments: the journal's
// last flush is recent at the kill (the run flushes every 50 ms; the bound
// of 300 ms leaves room for a machine loaded with sanitizers and other
// tests on two cores, and still fails a journal that does not flush while
// the run goes on, against kills 300 to 1500 ms into it), `kavro recover`
// always writes a measurement that reads back, and after
// `kavro station --release` the next run claims the station the killed one
// kept.
TEST_F(Process, KilledRunsAlwaysRecover) {
  std::mt19937 random(20240507);
  std::uniform_int_distribution<int> delayMs(300, 1500);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    QProcess run;
    Start(run, {"run", "--out", "never.kvr", "--sweep-speed", "100 mV/s", "--step", "1.0"});
    ASSERT_TRUE(WaitForJournal()) << run.readAllStandardError().toStdString();
    QThread::msleep(delayMs(random));
    struct stat st {};
    ASSERT_EQ(::kill(pid_t(run.processId()), SIGKILL), 0);
    const auto killedAt = std::chrono::system_clock::now();
    run.waitForFinished(10000);
    ASSERT_EQ(::stat(Path(kJournalFileName).toLocal8Bit().constData(), &st), 0);
    const auto flushedAt = std::chrono::system_clock::time_point(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(killedAt - flushedAt).count(), 300);

    const QString out = QString("round-%1.kvr").arg(round);
    QString printed, err;
    ASSERT_EQ(Run({"recover", "--out", out}, &printed, &err), 0) << err.toStdString();
    PointCollection points;
    MethodParameters parameters;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Path(out).toStdString(), points, parameters, error)) << error;
    EXPECT_GT(points.size(), 0u);
    EXPECT_EQ(parameters.sweepSpeedText.str(), "100 mV/s");
    EXPECT_FALSE(QFile::exists(Path("never.kvr")));

    // The killed run still holds the station until its holders go.
    EXPECT_EQ(Run({"station", "--release"}, &printed), 0);
    EXPECT_TRUE(printed.endsWith("Released 5 stale holders.\n")) << printed.toStdString();
  }
}

}  // namespace
}  // namespace kavro::test

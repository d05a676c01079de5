// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery of an interrupted run: the question at start, Yes and No, a run
// still going elsewhere, `kavro recover`, and runs killed with SIGKILL at
// random moments of a real-clock sweep.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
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
  EXPECT_EQ(box.text, "A run of " + RunStartText(1715072703) + " was interrupted. Recover its 7 points?");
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
  // Kept, held by this window, until the points are saved or let go.
  JournalContents held;
  std::string error;
  EXPECT_EQ(FindJournal(bench.dir().toStdString(), held, error), JournalState::Busy);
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
  EXPECT_EQ(out, "Recovered 12 points of the run of " + RunStartText(1715072703) + " into back.kvr\n");
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(Path("back.kvr").toStdString(), points, parameters, error)) << error;
  EXPECT_EQ(points.size(), 12u);
  EXPECT_EQ(parameters, RunParameters());
  EXPECT_FALSE(QFile::exists(Path(kJournalFileName)));
}

// Without --out the name is the run's start time; one already there, a
// link to nowhere included, is passed over, and nothing is written
// through the link.
TEST_F(Process, RecoverNamesTheFileAfterTheRunAndPassesOverATakenName) {
  const QString stem =
      "kavro-" + QDateTime::fromSecsSinceEpoch(1715072703).toString(QStringLiteral("yyyyMMdd-HHmmss"));
  ASSERT_EQ(::symlink(Path("elsewhere.kvr").toLocal8Bit().constData(), Path(stem + ".kvr").toLocal8Bit().constData()),
            0);
  LeaveJournal(Dir(), 5, RunParameters());
  QString out, err;
  EXPECT_EQ(Run({"recover"}, &out, &err), 0) << err.toStdString();
  EXPECT_EQ(out, "Recovered 5 points of the run of " + RunStartText(1715072703) + " into " + stem + "-2.kvr\n");
  EXPECT_FALSE(QFile::exists(Path("elsewhere.kvr")));
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(Path(stem + "-2.kvr").toStdString(), points, parameters, error)) << error;
  EXPECT_EQ(points.size(), 5u);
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
    ASSERT_TRUE(test::SignalKavro(run, SIGKILL));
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

// A run killed with SIGKILL leaves its journal; the next `kavro run` there
// is refused before the claim, names the journal and the ways out, and
// leaves it as it was; --discard-journal lets it go.
TEST_F(Process, ASecondRunAfterAKilledOneIsRefusedAndTheJournalSurvives) {
  QProcess killed;
  Start(killed, {"run", "--out", "killed.kvr", "--sweep-speed", "100 mV/s", "--step", "1.0"});
  ASSERT_TRUE(WaitForJournal());
  QThread::msleep(300);
  ASSERT_TRUE(test::SignalKavro(killed, SIGKILL));
  killed.waitForFinished(10000);
  QFile journal(Path(kJournalFileName));
  ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
  const QByteArray left = journal.readAll();
  journal.close();
  ASSERT_GT(left.size(), qsizetype(kJournalHeaderSize));

  QString out, err;
  EXPECT_EQ(Run({"run", "--out", "second.kvr"}, &out, &err), 1);
  EXPECT_TRUE(err.contains("The run journal " + Path(kJournalFileName) + " holds ")) << err.toStdString();
  EXPECT_TRUE(err.contains("kavro recover")) << err.toStdString();
  EXPECT_TRUE(err.contains("--discard-journal")) << err.toStdString();
  EXPECT_FALSE(err.contains("System is used by other program.")) << "refused before the claim";
  EXPECT_FALSE(QFile::exists(Path("second.kvr")));
  ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
  EXPECT_EQ(journal.readAll(), left);
  journal.close();

  EXPECT_EQ(Run({"station", "--release"}, &out), 0);
  EXPECT_EQ(Run({"run", "--discard-journal", "--out", "third.kvr", "--min", "-10", "--max", "10", "--begin", "0",
                 "--end", "0", "--unit", "mV", "--sweep-speed", "200 mV/s"},
                &out, &err),
            0)
      << err.toStdString();
  EXPECT_TRUE(err.contains("Discarded.")) << err.toStdString();
  EXPECT_TRUE(QFile::exists(Path("third.kvr")));
  EXPECT_FALSE(QFile::exists(Path(kJournalFileName)));  // the run's own, gone with its saved file
}

// Journals as a crash, a bad disk or a hand could leave them, through
// `kavro recover`: a header a measurement file could not carry is refused
// and the journal kept; damaged points are named and left out; the journal
// goes only once the file reads back.
TEST_F(Process, DamagedJournalsThroughRecover) {
  constexpr std::size_t H = kJournalHeaderSize, R = kJournalRecordSize;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* out;
    int exit;
    std::size_t points;   // in the written file
    const char* said;     // on standard error
    bool journalKept;
  };
  // A record as the journal writes it, of any three doubles (a point
  // would round them as a file stores them).
  auto point = [](std::vector<uint8_t>& j, std::size_t record, double potential, double current, double frequency) {
    uint8_t* r = j.data() + H + (record - 1) * R;
    EncodeJournalRecord(MeasurePoint{}, r);
    r[1] = 1;
    std::memcpy(r + 2, &potential, 8);
    std::memcpy(r + 10, &current, 8);
    std::memcpy(r + 18, &frequency, 8);
    const uint32_t crc = Crc32(r, R - 4);
    for (int i = 0; i < 4; ++i) r[R - 4 + i] = uint8_t(crc >> (8 * i));
  };
  auto resealHeader = [](std::vector<uint8_t>& j) {
    const uint32_t crc = Crc32(j.data(), H - 4);
    for (int i = 0; i < 4; ++i) j[H - 4 + i] = uint8_t(crc >> (8 * i));
  };
  const Case cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, "a.kvr", 0, 6, "", false},
      {"unterminated text in the header",
       [&](std::vector<uint8_t>& j) {
         std::fill_n(j.begin() + 24 + 190, 21, uint8_t('x'));  // the sweep-speed text, no terminator
         resealHeader(j);
       },
       "b.kvr", 2, 0, "a text of its header has no terminator", true},
      {"start time out of range",
       [&](std::vector<uint8_t>& j) {
         for (int i = 0; i < 8; ++i) j[8 + i] = i == 7 ? 0x40 : 0;
         resealHeader(j);
       },
       "c.kvr", 2, 0, "is out of range", true},
      {"not a number and infinite values",
       [&](std::vector<uint8_t>& j) {
         point(j, 3, nan, 1e-6, 5e6);
         point(j, 5, 0.1, 1e-6, -inf);
       },
       "d.kvr", 0, 4, "Points 3 and 5 of the journal are damaged", false},
      {"beyond the file's range",
       [&](std::vector<uint8_t>& j) { point(j, 2, 0.1, 1e39, 5e6); },
       "e.kvr", 0, 5, "Point 2 of the journal is damaged", false},
      {"a record's check broken",
       [&](std::vector<uint8_t>& j) { j[H + 3 * R + 9] ^= 0x40; },
       "f.kvr", 0, 3, "last 90 bytes, from point 4 on, are damaged or cut off", false},
      {"cut off inside the last record",
       [&](std::vector<uint8_t>& j) { j.resize(j.size() - 7); },
       "g.kvr", 0, 5, "last 23 bytes, from point 6 on", false},
      {"a file that does not read back", [](std::vector<uint8_t>&) {}, "/dev/null", 1, 0,
       "does not read back", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> j(H + 6 * R);
    MethodParameters parameters = MethodParameters::Defaults();
    EncodeJournalHeader(1715072703, 4242, parameters, j.data());
    for (std::size_t r = 1; r <= 6; ++r) point(j, r, 0.01 * double(r), 1e-6 * double(r), 5e6 + double(r));
    c.damage(j);
    {
      QFile f(Path(kJournalFileName));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(reinterpret_cast<const char*>(j.data()), qint64(j.size()));
    }
    QString out, err;
    EXPECT_EQ(Run({"recover", "--out", c.out}, &out, &err), c.exit) << err.toStdString();
    EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
    if (*c.said == '\0') {
      EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    QFile f(Path(kJournalFileName));
    EXPECT_EQ(f.exists(), c.journalKept);
    if (c.journalKept) {
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(j.data()), qsizetype(j.size())));
      f.close();
      f.remove();
    }
    if (c.exit != 0) continue;
    PointCollection points;
    MethodParameters read;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Path(c.out).toStdString(), points, read, error)) << error;
    EXPECT_EQ(points.size(), c.points);
    for (const MeasurePoint& p : points) EXPECT_TRUE(std::isfinite(double(p.potential)) && p.potential > 0);
  }
}

// A file system of a few KiB: the run is refused before the claim. One
// filled while the run goes: the journal's failure is said at once, the
// run goes on, and the failed save keeps the journal for `kavro recover`.
class TinyDisk : public KavroProcess {
 protected:
  void SetUp() override {
    KavroProcess::SetUp();
    // Named kavro/ under the XDG folders: the program's files go there.
    mount_ = Path("tiny/kavro");
    ASSERT_TRUE(QDir().mkpath(mount_));
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.toLocal8Bit().constData(), MNT_DETACH);
  }
  // false: mounting is not allowed here (the test is skipped).
  bool Mount(const char* size) {
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", mount_.toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  void StartThere(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_STATION_STATE", Path("station.state"));
    env.remove("KAVRO_STATION_CONFIG");
    env.remove("DISPLAY");
    env.insert("XDG_CONFIG_HOME", Path("tiny"));
    env.insert("XDG_DATA_HOME", Path("tiny"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(mount_);
    p.start(KavroBinary(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  QString mount_;
  bool mounted_ = false;
};

TEST_F(TinyDisk, TooSmallARunIsRefusedBeforeTheClaim) {
  if (!Mount("16k")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  QProcess p;
  StartThere(p, {"run", "--out", "r.kvr", "--txt", "r.txt"});
  const Outcome o = FinishKavro(p);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("Cannot write. Full disk.")) << o.err.toStdString();
  EXPECT_FALSE(o.err.contains("steps")) << "nothing measured";
  EXPECT_FALSE(QFile::exists(mount_ + "/" + kJournalFileName));
  QString printed;
  EXPECT_EQ(Run({"station"}, &printed), 0);
  EXPECT_EQ(printed, "No stale holders.\n");
  EXPECT_TRUE(QDir(mount_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(TinyDisk, FilledWhileTheRunGoesNoPointIsLost) {
  if (!Mount("256k")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  QProcess p;
  StartThere(p, {"run", "--out", "r.kvr", "--sweep-speed", "100 mV/s", "--step", "1.0"});
  const QString journal = mount_ + "/" + kJournalFileName;
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(journal) && waited.elapsed() < 20000) QThread::msleep(5);
  ASSERT_TRUE(QFile::exists(journal));
  QThread::msleep(200);
  {
    QFile filler(mount_ + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  // Said at once, while the run goes on.
  QString err;
  waited.restart();
  while (!err.contains("could not be written") && waited.elapsed() < 20000) {
    p.waitForReadyRead(100);
    err += QString::fromLocal8Bit(p.readAllStandardError());
  }
  EXPECT_TRUE(err.contains("The run journal " + journal + " could not be written")) << err.toStdString();
  EXPECT_EQ(p.state(), QProcess::Running);
  test::SignalKavro(p, SIGINT);
  const Outcome o = FinishKavro(p, 20000);
  err += o.err;
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(err.count("The run journal " + journal + " could not be written"), 1) << err.toStdString();
  // The points measured after the journal stopped are not lost with it:
  // the whole measurement goes to the temporary folder (the full disk holds
  // the output and the start folder), and the journal goes once it is there.
  const QRegularExpression saved("The points were saved as (\\S+\\.kvr) instead\\.");
  const QRegularExpressionMatch where = saved.match(err);
  ASSERT_TRUE(where.hasMatch()) << err.toStdString();
  const QString rescued = where.captured(1);
  EXPECT_TRUE(rescued.startsWith(QDir::tempPath() + "/kavro-")) << rescued.toStdString();
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(rescued.toStdString(), points, parameters, error)) << error;
  // Every step the progress counted, the last ones after the disk filled.
  int counted = 0;
  for (const QRegularExpressionMatch& m : QRegularExpression("(\\d+)/\\d+ steps").globalMatch(err))
    counted = m.captured(1).toInt();
  EXPECT_GT(counted, 0);
  EXPECT_GE(int(points.size()), counted) << err.toStdString();
  EXPECT_FALSE(QFile::exists(journal));
  QFile::remove(rescued);
}

}  // namespace
}  // namespace kavro::test

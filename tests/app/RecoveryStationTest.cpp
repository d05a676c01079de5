// SPDX-License-Identifier: GPL-3.0-or-later
// Holders left by a program that died without releasing (SIGKILL): they
// the next claim releases them and says so, the module test marks them
// and offers their release, and `kavro station --release` names and
// clears them while a living program's holders stay; a holder whose
// process number now belongs to another process is stale too.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "dialogs/DeviceTestDialog.h"
#include "RecoveryProcess.h"
#include "support/DialogControls.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

TEST(StaleHolders, ModuleTestMarksTheModulesOfAnEndedProgram) {
  TestBench bench;
  bench.station.staleHolders = "VOUT Kavro (process 4242)\nCLOKK2 Kavro (process 4242)\n";
  bench.station.postaState.ready = false;
  std::vector<QString> texts, tips;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             dynamic_cast<DeviceTestDialog&>(d).Refresh();
                             for (ControlId id : kDeviceTestStatuses) {
                               texts.push_back(Control<QLabel>(d, id)->text());
                               tips.push_back(Control<QLabel>(d, id)->toolTip());
                             }
                           }),
                           Click(DialogButton::Ok)});
  ASSERT_TRUE(bench.Dispatch(Command::ModuleInfo));
  EXPECT_EQ(texts, (std::vector<QString>{"OK", "OK, stale holder", "not ready", "OK, stale holder", "OK"}));
  EXPECT_EQ(tips[1], "Held by an ended program: VOUT Kavro (process 4242)");
  EXPECT_EQ(tips[3], "Held by an ended program: CLOKK2 Kavro (process 4242)");
  EXPECT_EQ(tips[0], "");

  // Each status is shown whole, and Release clears the ended holders.
  bench.station.staleHolders = "VOUT Kavro (process 4242)\n";
  std::vector<QString> after;
  bool offered = false;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             auto& dialog = dynamic_cast<DeviceTestDialog&>(d);
                             dialog.show();
                             dialog.Refresh();
                             auto* vout = Control<QLabel>(d, DeviceTestControl::VoutStatus);
                             EXPECT_EQ(vout->text(), "OK, stale holder");
                             EXPECT_GE(vout->width(), vout->fontMetrics().horizontalAdvance(vout->text()));
                             auto* release = d.findChild<QPushButton*>("releaseStale");
                             ASSERT_NE(release, nullptr);
                             offered = release->isVisible();
                             release->click();
                             for (ControlId id : kDeviceTestStatuses) after.push_back(Control<QLabel>(d, id)->text());
                             EXPECT_FALSE(release->isVisible());
                           }),
                           Click(DialogButton::Ok)});
  ASSERT_TRUE(bench.Dispatch(Command::ModuleInfo));
  EXPECT_TRUE(offered);
  EXPECT_EQ(after, (std::vector<QString>{"OK", "OK", "not ready", "OK", "OK"}));
  EXPECT_EQ(bench.station.staleHolders, std::optional<std::string>(""));

  // A driver that cannot tell shows the rows as always.
  bench.station.staleHolders.reset();
  texts.clear();
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             dynamic_cast<DeviceTestDialog&>(d).Refresh();
                             texts.push_back(Control<QLabel>(d, DeviceTestControl::VoutStatus)->text());
                           }),
                           Click(DialogButton::Ok)});
  ASSERT_TRUE(bench.Dispatch(Command::ModuleInfo));
  EXPECT_EQ(texts, std::vector<QString>{"OK"});
}

class StationProcess : public KavroProcess {
 protected:
  void StartRun(QProcess& p, const QString& out) const {
    Start(p, {"run", "--out", out, "--sweep-speed", "100 mV/s"});
    ASSERT_TRUE(WaitForJournal());
  }
};

TEST_F(StationProcess, ReleaseClearsOnlyTheHoldersOfAnEndedProgram) {
  QString out, err;
  QProcess living;
  StartRun(living, "living.kvr");
  // The holders of a program that runs are not stale.
  EXPECT_EQ(Run({"station", "--release"}, &out), 0);
  EXPECT_EQ(out, "No stale holders.\n");
  test::SignalKavro(living, SIGKILL);
  const QString pid = QString::number(living.processId());
  living.waitForFinished(10000);

  // Its points are recovered first: a run never replaces their journal.
  EXPECT_EQ(Run({"recover", "--out", "recovered.kvr"}), 0);

  EXPECT_EQ(Run({"station"}, &out), 0);
  const QString held = "Stale holder: SAMPL Kavro (process " + pid + ")\n" +
                       "Stale holder: VOUT Kavro (process " + pid + ")\n" +
                       "Stale holder: POSTA Kavro (process " + pid + ")\n" +
                       "Stale holder: HERZA Kavro (process " + pid + ")\n" +
                       "Stale holder: CLOKK1 Kavro (process " + pid + ")\n";
  EXPECT_EQ(out, held + "kavro station --release clears them.\n");
  EXPECT_EQ(Run({"station", "--release"}, &out), 0);
  EXPECT_EQ(out, held + "Released 5 stale holders.\n");
  EXPECT_EQ(Run({"station"}, &out), 0);
  EXPECT_EQ(out, "No stale holders.\n");

  // The station is free again.
  EXPECT_EQ(Run({"run", "--out", "next.kvr", "--min", "-10", "--max", "10", "--begin", "0", "--end", "0", "--unit",
                 "mV", "--sweep-speed", "200 mV/s"},
                &out, &err),
            0)
      << err.toStdString();
  EXPECT_TRUE(QFile::exists(Path("next.kvr")));
}

// A program that died holding the station does not block the next claim:
// its holders are released by the claim, which says so once, and the
// run goes on.
TEST_F(StationProcess, AClaimReleasesTheHoldersOfAnEndedProgram) {
  QString out, err;
  QProcess killed;
  StartRun(killed, "killed.kvr");
  test::SignalKavro(killed, SIGKILL);
  killed.waitForFinished(10000);
  EXPECT_EQ(Run({"recover", "--out", "recovered.kvr"}), 0);
  const QStringList run{"run", "--min", "-10", "--max", "10", "--begin", "0", "--end", "0", "--unit", "mV",
                        "--sweep-speed", "200 mV/s"};
  EXPECT_EQ(Run(run + QStringList{"--out", "next.kvr"}, &out, &err), 0) << err.toStdString();
  EXPECT_EQ(err.count("A holder that had ended was released."), 1) << err.toStdString();
  EXPECT_FALSE(err.contains("System is used by other program.")) << err.toStdString();
  EXPECT_TRUE(QFile::exists(Path("next.kvr")));
  EXPECT_EQ(Run({"station"}, &out), 0);
  EXPECT_EQ(out, "No stale holders.\n");
  // Released once: the run after it says nothing of holders.
  EXPECT_EQ(Run(run + QStringList{"--out", "after.kvr"}, &out, &err), 0) << err.toStdString();
  EXPECT_FALSE(err.contains("holder")) << err.toStdString();
}

// The start time of process `pid` after boot, field 22 of /proc/PID/stat.
unsigned long long StartTicks(pid_t pid) {
  QFile f(QString("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

// A holder recorded with its process's number and start time: when that
// number now belongs to a process that started at another time (the
// holder ended, the number was given again), it is stale.
TEST_F(StationProcess, AHolderWhoseNumberWasGivenAgainIsStale) {
  const pid_t living = ::getpid();
  const unsigned long long started = StartTicks(living);
  ASSERT_GT(started, 0u);
  const QString pid = QString::number(living);
  {
    QFile state(Path("station.state"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(("SAMPL " + pid + "/" + QString::number(started + 1) + " =Reused\n" +
                 "POSTA " + pid + "/" + QString::number(started) + " =Living\n")
                    .toUtf8());
  }
  QString out, err;
  EXPECT_EQ(Run({"station"}, &out), 0);
  EXPECT_EQ(out, "Stale holder: SAMPL Reused (process " + pid + ")\nkavro station --release clears them.\n");
  // The living holder still blocks the claim.
  EXPECT_EQ(Run({"run", "--out", "m.kvr", "--min", "-10", "--max", "10", "--unit", "mV"}, &out, &err), 1);
  EXPECT_TRUE(err.contains("System is used by other program.")) << err.toStdString();
  EXPECT_FALSE(QFile::exists(Path("m.kvr")));
}

}  // namespace
}  // namespace kavro::test

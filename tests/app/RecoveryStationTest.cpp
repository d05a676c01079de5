// SPDX-License-Identifier: GPL-3.0-or-later
// Holders left by a program that died without releasing (SIGKILL): they
// keep blocking the next claim, the module test marks them, and
// `kavro station --release` names and clears them while a living
// program's holders stay.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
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
  // Died holding the station: the next claim is refused.
  EXPECT_EQ(Run({"run", "--out", "refused.kvr", "--min", "-10", "--max", "10", "--unit", "mV"}, &out, &err), 1);
  EXPECT_TRUE(err.contains("System is used by other program.")) << err.toStdString();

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

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// A stop that comes while `kavro run` prepares the run or claims a slow
// station is never lost: the run ends with nothing measured, the station
// released and the cell at 0 V, exit status 130.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "support/DeviceEmulators.h"
#include "support/KavroProcess.h"

namespace kavro {
namespace {

using test::Outcome;
using test::PotentiostatEmulator;

// A long run (0 -> 100 -> -100 -> 0 mV at 10 mV/s, 40 s) on the
// open-hardware station whose potentiostat answers its identity requests
// (three a connection) 400 ms late each: its ready check and its claim
// take over a second each. The signal comes while the first request of
// the ready check, then of the claim, waits for its answer.
TEST(ClaimSignal, AStopWhileTheSlowStationIsClaimedEndsTheRunAtOnce) {
  for (int signal : {SIGINT, SIGTERM}) {
    for (uint64_t request : {1, 4}) {
      SCOPED_TRACE(std::to_string(signal) + " at request " + std::to_string(request));
      PotentiostatEmulator device({.identityDelayMs = 400});
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      {
        QFile f(dir.filePath("kavro-openhw.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"potentiostat\": {\"port\": \"" + QByteArray::fromStdString(device.port()) + "\"}}");
      }
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("KAVRO_LOCK_DIR", dir.path());
      for (const char* name : {"KAVRO_STATION_CONFIG", "DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
      QProcess p;
      p.setProcessEnvironment(env);
      p.setWorkingDirectory(dir.path());
      p.start(test::KavroBinary(),
              {"run", "--station", "openhw", "--out", "m.kvr", "--begin", "0", "--max", "100", "--min", "-100",
               "--end", "0", "--unit", "mV", "--step", "5", "--sweep-speed", "10 mV/s", "--current-min", "-40",
               "--current-max", "40 uA", "--damping", "0"});
      ASSERT_TRUE(p.waitForStarted(10000));
      QElapsedTimer waited;
      waited.start();
      while (device.requests() < request && waited.elapsed() < 20000) QThread::msleep(2);
      ASSERT_GE(device.requests(), request) << "the station was never asked";
      test::SignalKavro(p, signal);
      QElapsedTimer t;
      t.start();
      Outcome o = test::FinishKavro(p, 30000);
      // The rest of the claim (three late answers) and a release take about
      // 1.5 s; a stop that was lost would sweep on for the run's 40 s. The
      // bound leaves room for a loaded test machine between the two.
      EXPECT_LT(t.elapsed(), 15000);
      EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
      EXPECT_TRUE(o.err.contains("Run interrupted before it began")) << o.err.toStdString();
      EXPECT_FALSE(o.err.contains("steps")) << "no step was measured: " << o.err.toStdString();
      EXPECT_FALSE(QFile::exists(dir.filePath("m.kvr")));
      // The sweep never began: no potential but 0 V was ever set.
      const std::vector<double> set = device.potentials();
      EXPECT_TRUE(std::all_of(set.begin(), set.end(), [](double v) { return v == 0.0; }));
      EXPECT_EQ(device.lastPotential(), 0.0);
    }
  }
}

}  // namespace
}  // namespace kavro

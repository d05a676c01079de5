// SPDX-License-Identifier: GPL-3.0-or-later
// The window's run on a station that times the sweep on its own clock
// (the scripted station's device sweep): the status strip says the timing
// while the run goes, the points come as the samples do, and Escape on the
// window stops the sweep there with the points that came.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/RunCommands.h"
#include "resources/StatusField.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

TEST(DeviceTimedRun, TheStatusStripSaysItAndEscapeStopsTheSweepKeepingItsPoints) {
  TestBench bench;
  Workbench& wb = bench.wb();
  SetMethod(wb, {.max = "250", .min = "-250", .sweepSpeed = "1000 mV/s", .step = 0.001L});
  wb.measurement.dataModified = false;
  ScriptedStation& st = bench.station;
  st.freeChannel = 2;
  std::vector<DeviceSample> samples;
  for (int k = 0; k < 1001; ++k) samples.push_back({k * 0.001, 0.001 * k, 1e-7 * k, 1});
  st.deviceSamples = samples;
  st.deviceNote = "Device timing: the scripted board's test, a sample every 1 ms.";
  // The sweep waits at its start until the window's thread has read the
  // status strip and pressed Escape.
  std::atomic<bool> started{false}, pressed{false};
  st.onCall = [&](const StationCall& c) {
    if (c.op != "POSTA.StartSweep") return;
    started = true;
    for (int ms = 0; !pressed && ms < 20000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  QString strip;
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [&] {
    if (!started || pressed) return;
    strip = bench.shell().Status(Id(StatusField::Analysis));
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    pressed = true;
  });
  keys.start(1);
  kavro::Run(bench.context());
  st.onCall = nullptr;

  ASSERT_TRUE(pressed);
  EXPECT_EQ(strip, "Device timing");
  EXPECT_EQ(st.CallsOf("POSTA.StopSweep").size(), 1u);
  // The samples on their way when the sweep stopped are points; the host
  // went on with no segment (the board's stop leaves 0 V on the cell).
  ASSERT_EQ(wb.measurement.points.size(), size_t(st.deviceInFlight));
  EXPECT_NEAR(double(wb.measurement.points[1].potential), 0.001, 1e-12);
  EXPECT_TRUE(bench.desk.messages().empty()) << bench.desk.messages().front().text.toStdString();
  EXPECT_TRUE(bench.shell().Status(Id(StatusField::Analysis)).isEmpty()) << "cleared after the run";
  EXPECT_FALSE(st.cellOn);
}

}  // namespace
}  // namespace kavro::test

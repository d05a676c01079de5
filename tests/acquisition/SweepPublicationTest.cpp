// SPDX-License-Identifier: GPL-3.0-or-later
// The one hazard of a run: the GUI thread reads the points and the
// read-outs while the sweep thread appends and publishes them. Points
// below the published count must be complete, and a read-out never shows
// a step that is not yet in the collection. Run it under ThreadSanitizer
// (a -fsanitize=thread build) to check the publication itself.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "acquisition/SweepThread.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

TEST(SweepPublication, ReaderSeesOnlyCompletePointsWhileTheSweepAppends) {
  ScriptedStation st;
  st.secondsPerConversion = 0.25;
  SweepSettings s;
  s.potentialStep = 1;
  s.sweepSpeed = 1;  // one virtual second a step, four samples
  s.beginPotential = 0;
  s.maxPotential = 2000;
  s.minPotential = 0;
  s.endPotential = 0;
  s.timerChannel = 1;
  RunPlan plan;
  ASSERT_EQ(PlanRun(s, plan), PlanCheck::kOk);  // 4002 points
  RunRegisters run;
  PointCollection points;
  points.Reserve(std::size_t(plan.points));
  SweepMonitor monitor;
  SweepControls controls;
  controls.monitor = &monitor;

  // The sweep waits at step 100 until the reader is reading: the overlap
  // is forced, not hoped for.
  std::latch readerRunning(1);
  int setOutputs = 0;
  st.onCall = [&](const StationCall& c) {
    if (c.op == "VOUT.SetOutput" && ++setOutputs == 101) readerRunning.wait();
  };

  SweepEngine engine(st.station(), s, run, points, controls);
  std::size_t checked = 0;
  {
    SweepThread thread(engine);
    bool signalled = false;
    for (int round = 0; round < 1000000 && !thread.Finished(); ++round) {
      SweepReadout r = monitor.Latest();
      std::size_t n = points.size();
      if (!signalled && n > 0) {  // before any check: a failure must not leave the sweep waiting
        readerRunning.count_down();
        signalled = true;
      }
      ASSERT_GE(n, r.step);  // a read-out follows its point
      for (; checked < n; ++checked) {
        const MeasurePoint& p = points[checked];
        // Point i of 0 -> 2000 V is at i volts, then back (2000 twice).
        long double expected = checked <= 2000 ? checked : 4001.0L - checked;
        ASSERT_EQ(p.potential, expected) << checked;
        ASSERT_EQ(p.cycle, 1);
      }
    }
    if (!signalled) readerRunning.count_down();
    thread.Join();
  }
  EXPECT_EQ(points.size(), 4002u);
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(monitor.Latest().step, 4002u);
}

}  // namespace
}  // namespace kavro::test

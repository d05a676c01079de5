// SPDX-License-Identifier: GPL-3.0-or-later
// A run timed by the instrument's own clock, on the scripted station: the
// timing planned from the method through the calibration of the range the
// instrument will use, every sample a point through the same calibration
// as a host-timed step's, and Escape or Stop ending the sweep with the
// points that came.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/SweepEngine.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::HasSubstr;

// 1 mV at 1 V/s, 0 -> 0.25 -> -0.25 -> 0 V, one cycle.
SweepSettings Method() {
  SweepSettings s;
  s.electrodes = 3;
  s.cycles = 1;
  s.potentialStep = 0.001L;
  s.sweepSpeed = 1.0L;
  s.maxPotential = 0.25L;
  s.minPotential = -0.25L;
  s.potentialExtent = 0.25L;
  s.currentExtent = 1e-4L;
  s.currentInput = 2;
  s.timerChannel = 1;
  return s;
}

TEST(DeviceSweep, TheTimingIsPlannedInTheOutputsOfTheRangeTheInstrumentUses) {
  ScriptedStation st;
  SweepSettings s = Method();
  s.maxPotential = 1.5L;  // beyond the 1 V range: the 2 V one
  s.minPotential = -0.5L;
  s.restSeconds = 3;
  // Range 1's calibration: the output for e is (e - offset) x gain.
  s.calibration.potentialGain(1) = 1.02L;
  s.calibration.potentialOffset(1) = 0.003L;
  // A station without such a sweep: the host's, and nothing said.
  RunTiming t = PlanTiming(st.station(), s);
  EXPECT_EQ(t.kind, RunTiming::Kind::kHost);
  EXPECT_TRUE(t.note.empty());
  st.deviceSamples.emplace();
  t = PlanTiming(st.station(), s);
  ASSERT_EQ(t.kind, RunTiming::Kind::kDevice);
  EXPECT_EQ(t.outputRange, 1);
  EXPECT_EQ(t.Brief(), "Device timing");
  ASSERT_TRUE(st.devicePlanned);
  const DeviceSweepRequest& r = *st.devicePlanned;
  EXPECT_DOUBLE_EQ(r.max, (1.5 - 0.003) * 1.02);
  EXPECT_DOUBLE_EQ(r.min, (-0.5 - 0.003) * 1.02);
  EXPECT_DOUBLE_EQ(r.begin, (0 - 0.003) * 1.02);
  EXPECT_DOUBLE_EQ(r.speed, 1.02);
  EXPECT_DOUBLE_EQ(r.stepSeconds, 0.001);
  EXPECT_DOUBLE_EQ(r.restSeconds, 3);
  EXPECT_TRUE(st.CallsOf("POSTA.StartSweep").empty()) << "planning starts nothing";
  // A station that steps it, or refuses it.
  st.devicePeriod = 0;
  EXPECT_EQ(PlanTiming(st.station(), s).kind, RunTiming::Kind::kHost);
  st.devicePeriod = -1;
  EXPECT_EQ(PlanTiming(st.station(), s).kind, RunTiming::Kind::kRefused);
  // Its points: one a sample period over the method's 4 s, the first at
  // the begin potential.
  st.devicePeriod = 0.002;
  RunPlan plan;
  ASSERT_EQ(PlanRun(s, plan), PlanCheck::kOk);
  ApplyTiming(PlanTiming(st.station(), s), s, plan);
  EXPECT_EQ(plan.points, 2001);
  EXPECT_NEAR(double(plan.timePerPoint), 0.002, 1e-15);
}

struct DeviceRig {
  ScriptedStation st;
  RunRegisters run;
  PointCollection points;
  SweepSettings s = Method();
  std::vector<DeviceSample> samples;
  DeviceRig() {
    for (int k = 0; k < 10; ++k)
      samples.push_back({k * 0.001, 0.001 * k, 2e-6 * k, uint8_t(k < 6 ? 1 : 2)});
    st.deviceSamples = samples;
    st.currentRange = 2;  // 100 uA
    s.deviceSamplePeriod = 0.001L;
    s.deviceOutputRange = 0;
  }
  bool Run(SweepControls controls = {}) {
    SweepEngine e(st.station(), s, run, points, controls);
    e.ProgramModules();
    e.Sweep();
    return e.stopped();
  }
};

TEST(DeviceSweep, EverySampleIsAPointThroughTheCalibration) {
  DeviceRig rig;
  CalibrationTables& cal = rig.s.calibration;
  cal.potentialGain(0) = 0.98L;
  cal.potentialOffset(0) = -0.002L;
  cal.currentGain(2) = 1.05L;
  cal.currentOffset(2) = 0.01L;  // volts of the converter
  rig.Run();
  ASSERT_EQ(rig.points.size(), rig.samples.size());
  const double perVolt = rig.st.currentFullScales[2];
  for (size_t k = 0; k < rig.samples.size(); ++k) {
    const DeviceSample& d = rig.samples[k];
    const MeasurePoint& p = rig.points[k];
    // The output back to the cell's potential, and the amperes as the
    // converter's volts through the current calibration.
    EXPECT_NEAR(double(p.potential), d.volts / 0.98 - 0.002, 1e-12) << k;
    EXPECT_NEAR(double(p.current), (d.amperes / perVolt - 0.01) * perVolt * 1.05, 1e-15) << k;
    EXPECT_EQ(p.cycle, d.cycle) << k;
  }
  // The instrument's own range, the cell on at the begin potential before
  // the sweep, and from there no potential set nor current read by the host.
  const std::vector<std::string> log = rig.st.Log();
  const auto start = std::find(log.begin(), log.end(), "POSTA.StartSweep()");
  ASSERT_NE(start, log.end());
  EXPECT_NE(std::find(log.begin(), start, "VOUT.SelectRange(0)"), start);
  EXPECT_NE(std::find(log.begin(), start, "POSTA.CellOn()"), start);
  for (auto it = start; it != log.end(); ++it) {
    EXPECT_THAT(*it, ::testing::Not(HasSubstr("VOUT.SetOutput"))) << "the host set a potential in the sweep";
    EXPECT_THAT(*it, ::testing::Not(HasSubstr("SAMPL.StartConversion")));
  }
  EXPECT_NEAR(double(rig.run.measuredDuration), 0.009, 1e-12) << "the run's length on the instrument's clock";
  EXPECT_EQ(rig.run.cycleNumber, 2);
}

// The meter's readings are attached by time: each point takes the latest
// reading come by its sample's time, held until the next.
TEST(DeviceSweep, EachPointHasTheLatestFrequencyReadingByItsTime) {
  DeviceRig rig;
  rig.st.pollsUntilDone = 3;  // a reading every third look
  rig.st.frequencyAt = [](int k) { return 5e6 + k; };
  rig.Run();
  ASSERT_EQ(rig.points.size(), 10u);
  // Reading 0 came before the sweep; reading n with the sample 3n - 1.
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(double(rig.points[k].frequency), 5e6 + double((k + 1) / 3)) << k;
}

// Escape ends a device-timed run as Stop does: the instrument's stopTest
// sets 0 V, from where no segment could go on; the points on their way
// are kept.
TEST(DeviceSweep, EscapeOrStopStopsTheSweepKeepingThePointsThatCame) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Stop");
    DeviceRig rig;
    std::atomic<uint64_t> presses{0};
    std::atomic<bool> stop{false};
    SweepControls controls;
    controls.escapePresses = &presses;
    controls.stopPressed = &stop;
    controls.beforeEscapePoll = [&](uint64_t done) {
      if (done == 4) (escape ? presses.store(1) : stop.store(true));
    };
    const bool stopped = rig.Run(controls);
    EXPECT_EQ(stopped, !escape);
    EXPECT_EQ(rig.st.CallsOf("POSTA.StopSweep").size(), 1u);
    ASSERT_TRUE(rig.st.deviceStoppedAt);
    EXPECT_EQ(*rig.st.deviceStoppedAt, 4u);
    // The four before the press and the two on their way.
    EXPECT_EQ(rig.points.size(), 6u);
  }
}

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep on the scripted station with its virtual clock: module
// programming, segments and step counts, the absolute schedule, the
// smoothing, Escape, and the plan check that refuses a run up front.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "acquisition/SweepEngine.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// dE 2 mV, v 0.1 V/s, 0 -> 0.5 -> -0.5 -> 0 V, one cycle.
SweepSettings WorkedExample() {
  SweepSettings s;
  s.electrodes = 3;
  s.cycles = 1;
  s.potentialStep = 0.002L;
  s.sweepSpeed = 0.1L;
  s.beginPotential = 0;
  s.maxPotential = 0.5L;
  s.minPotential = -0.5L;
  s.endPotential = 0;
  s.potentialExtent = 0.5L;
  s.currentExtent = 1e-3L;
  s.timerChannel = 2;
  return s;
}

struct SweepRig {
  ScriptedStation st;
  RunRegisters run;
  PointCollection points;
  SweepSettings s = WorkedExample();
  bool stopped = false;

  SweepRig() { st.secondsPerConversion = 0.005; }  // four samples in a 20 ms step
  void Run(SweepControls controls = {}) {
    RunPlan plan;
    ASSERT_EQ(PlanRun(s, plan), PlanCheck::kOk);
    points.Reserve(std::size_t(plan.points));
    SweepEngine e(st.station(), s, run, points, controls);
    e.ProgramModules();
    e.Sweep();
    stopped = e.stopped();
  }
  std::vector<long double> Potentials() const {
    std::vector<long double> out;
    for (const MeasurePoint& p : points) out.push_back(p.potential);
    return out;
  }
};

TEST(ProgramModules, ProgramsEveryModuleInOrder) {
  SweepRig rig;
  rig.s.frequencySource = FrequencySource::Reference;
  rig.s.referenceInput = 3;
  rig.s.frequencyMeterRange = 6;
  rig.s.currentInput = 5;
  rig.s.beginPotential = -0.1L;
  rig.s.calibration.potentialOffset(0) = 0.01L;
  rig.s.calibration.potentialGain(0) = 2;
  SweepEngine e(rig.st.station(), rig.s, rig.run, rig.points);
  e.ProgramModules();
  // The first run of the program: the meter's first reading is waited for
  // (here at once) and the meter started again. The cell is switched on at
  // the begin potential (calibrated: (-0.1 - 0.01) x 2), never at 0 V.
  EXPECT_THAT(rig.st.Log(),
              ElementsAre("HERZA.SelectInput(3)", "HERZA.SelectRange(6)", "HERZA.StartMeasurement()",
                          "HERZA.IsDone()", "HERZA.Frequency()", "HERZA.StartMeasurement()",
                          "SAMPL.PrepareInput()", "SAMPL.SelectInput(5,2)",
                          "VOUT.SelectRangeFor(0.55)", "VOUT.CurrentRange()", "VOUT.SetOutput(-0.22)",
                          "CLOKK.Wait(100)",
                          "POSTA.CellOff()", "POSTA.SelectCurrentRangeFor(0.0005)",
                          "POSTA.CellPrepare()", "CLOKK.Wait(10)", "POSTA.CellOn()",
                          "CLOKK.Wait(5)", "POSTA.SetElectrodes(3)", "CLOKK.SetDuration(2,21)",
                          // The current the end codes read, for the peaks' flag.
                          "POSTA.CurrentRange()", "POSTA.AmperesPerVolt()", "SAMPL.RawToVolts(0)",
                          "SAMPL.RawToVolts(65535)"));
  EXPECT_NEAR(double(rig.run.timePerPoint), 0.02, 1e-15);
  EXPECT_NEAR(double(rig.run.nominalDuration), 21.0, 1e-12);  // 6 + 10 + 5 s
}

// A series' rest between its runs: the begin potential held with the cell
// on before the first step, in tenths of a second; a stop ends it.
TEST(ProgramModules, ARestHoldsTheBeginPotentialBeforeTheFirstStep) {
  for (const bool stop : {false, true}) {
    SweepRig rig;
    rig.s.restSeconds = 0.25L;
    std::atomic<bool> stopFlag{stop};
    SweepControls controls;
    controls.stopRequested = &stopFlag;
    SweepEngine e(rig.st.station(), rig.s, rig.run, rig.points, controls);
    e.ProgramModules();
    const std::vector<std::string> log = rig.st.Log();
    const auto on = std::find(log.begin(), log.end(), "POSTA.CellOn()");
    ASSERT_NE(on, log.end());
    EXPECT_EQ(std::count(log.begin(), on, "VOUT.SetOutput(0)"), 1) << "the begin potential, 0 V here";
    const auto electrodes = std::find(on, log.end(), "POSTA.SetElectrodes(3)");
    ASSERT_NE(electrodes, log.end());
    const auto duration = std::find(electrodes, log.end(), "CLOKK.SetDuration(2,20)");
    ASSERT_NE(duration, log.end());
    const std::vector<std::string> after(electrodes + 1, duration + 1);
    if (stop)
      EXPECT_THAT(after, ElementsAre("CLOKK.SetDuration(2,20)"));
    else
      EXPECT_THAT(after, ElementsAre("CLOKK.Wait(100)", "CLOKK.Wait(100)", "CLOKK.Wait(50)", "CLOKK.SetDuration(2,20)"));
  }
}

TEST(ProgramModules, FrequencySourcePicksTheMeterInput) {
  struct Case { FrequencySource source; const char* first; };
  // 407, a number no source has, selects no input.
  const Case cases[] = {{FrequencySource::Microbalance, "HERZA.SelectInput(7)"},
                        {FrequencySource::Reference, "HERZA.SelectInput(8)"},
                        {FrequencySource::Difference, "HERZA.SelectInput(9)"},
                        {static_cast<FrequencySource>(407), "HERZA.SelectRange(0)"}};
  for (const Case& c : cases) {
    SweepRig rig;
    rig.s.frequencySource = c.source;
    rig.s.microbalanceInput = 7;
    rig.s.referenceInput = 8;
    rig.s.differenceInput = 9;
    SweepEngine(rig.st.station(), rig.s, rig.run, rig.points).ProgramModules();
    EXPECT_EQ(rig.st.Log().front(), c.first) << Stored(c.source);
  }
}

TEST(NominalDuration, AddsTheMiddleTermOncePerFurtherCycle) {
  SweepSettings s = WorkedExample();
  for (int n : {0, 1, 2, 3}) {
    s.cycles = uint8_t(n);
    long double expected = 5 + 10 + (n > 1 ? (n - 1) * 20 : 0) + 5;
    EXPECT_NEAR(double(NominalDuration(s)), double(expected), 1e-9) << n;
  }
}

TEST(Sweep, WorkedExampleMeasuresEveryStepOnTime) {
  SweepRig rig;
  rig.Run();
  ASSERT_EQ(rig.points.size(), 1003u);
  EXPECT_EQ(rig.run.stepCounter, 1003u);
  std::vector<long double> expected;
  for (int i = 0; i <= 250; ++i) expected.push_back(0.002L * i);
  for (int i = 0; i <= 500; ++i) expected.push_back(0.5L - 0.002L * i);
  for (int i = 0; i <= 250; ++i) expected.push_back(-0.5L + 0.002L * i);
  std::vector<long double> got = rig.Potentials();
  for (std::size_t k = 0; k < expected.size(); ++k)
    ASSERT_NEAR(double(got[k]), double(expected[k]), 1e-12) << "step " << k + 1;
  // Vertices twice: last of one segment, first of the next.
  EXPECT_NEAR(double(got[250]), 0.5, 1e-12);
  EXPECT_NEAR(double(got[251]), 0.5, 1e-12);
  for (const MeasurePoint& p : rig.points) ASSERT_EQ(p.cycle, 1);

  // Every step ends on its own slot of the absolute schedule.
  EXPECT_NEAR(double(rig.run.measuredDuration), 1003 * 0.02, 0.006);
  double ratio = double((rig.run.measuredDuration - rig.run.nominalDuration) /
                        rig.run.nominalDuration);
  EXPECT_GT(ratio, 0.0);
  EXPECT_LT(ratio, 0.05);
  // The output follows the potentials (neutral calibration).
  auto outputs = rig.st.CallsOf("VOUT.SetOutput");
  ASSERT_EQ(outputs.size(), 1 + 1003u);  // the 0 V of the programming first
  EXPECT_NEAR(outputs[400].numbers[0], double(expected[399]), 1e-12);
}

TEST(Sweep, ALateStepAveragesOneSampleAndTheScheduleCatchesUp) {
  SweepRig rig;
  // The 11th step's output call takes 50 ms: 2.5 slots behind.
  rig.st.onCall = [&](const StationCall& c) {
    if (c.op == "VOUT.SetOutput" && rig.st.CallsOf("VOUT.SetOutput").size() == 12) rig.st.now += 0.05;
  };
  SweepTrace trace;
  SweepControls controls;
  controls.trace = &trace;
  rig.Run(controls);
  ASSERT_EQ(trace.samples.size(), 1003u);
  EXPECT_EQ(trace.samples[9], 4u);
  EXPECT_EQ(trace.samples[10], 1u);  // late: one sample
  EXPECT_EQ(trace.samples[11], 1u);
  EXPECT_EQ(trace.samples[12], 1u);  // 0.265 s: past 13 x 20 ms after one
  EXPECT_EQ(trace.samples[13], 3u);  // 0.28 s reached after three
  EXPECT_EQ(trace.samples[20], 4u);  // back on schedule, nothing accumulated
  EXPECT_NEAR(double(rig.run.measuredDuration), 1003 * 0.02, 0.006);
}

TEST(Sweep, CalibrationCorrectsOutputAndCurrent) {
  SweepRig rig;
  rig.st.voutFullScales = {1.0};            // range 0 for 0.55 V
  rig.st.currentFullScales = {1e-3};        // 1 mA per volt at the input
  rig.st.voltsPerCount = 1.0 / 8192;
  rig.st.currentAt = [](double) { return 0.25e-3; };  // 0.25 V at the input
  rig.s.calibration.potentialOffset(0) = 0.01L;
  rig.s.calibration.potentialGain(0) = 2;
  rig.s.calibration.currentOffset(0) = 0.05L;
  rig.s.calibration.currentGain(0) = 1.5L;
  rig.Run();
  auto outputs = rig.st.CallsOf("VOUT.SetOutput");
  EXPECT_NEAR(outputs[2].numbers[0], (0.002 - 0.01) * 2, 1e-12);  // step 2, E = 2 mV
  EXPECT_NEAR(double(rig.points[5].current), (0.25 - 0.05) * 1e-3 * 1.5, 1e-12);
  EXPECT_NEAR(double(rig.run.lastCurrent), (0.25 - 0.05) * 1e-3 * 1.5, 1e-12);
}

struct SegmentCase {
  const char* name;
  long double step, begin, max, min, end;
  std::vector<long double> potentials;
};

class SweepSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SweepSegments, MeasureBothEndsWithHalvesRoundedToEven) {
  const SegmentCase& c = GetParam();
  SweepRig rig;
  rig.s.potentialStep = c.step;
  rig.s.sweepSpeed = c.step;  // one step a second
  rig.s.beginPotential = c.begin;
  rig.s.maxPotential = c.max;
  rig.s.minPotential = c.min;
  rig.s.endPotential = c.end;
  rig.st.secondsPerConversion = 0.25;
  rig.Run();
  std::vector<double> got, want;
  for (long double e : rig.Potentials()) got.push_back(double(e));
  for (long double e : c.potentials) want.push_back(double(e));
  EXPECT_EQ(got, want);
}

const SegmentCase kSegments[] = {
    // The first segment has no points; the run starts with max -> min.
    {"BeginEqualsMax", 0.25L, 1, 1, 0.5L, 0.5L, {1, 0.75L, 0.5L}},
    // 0.1 of a step: one point at its start potential.
    {"ShorterThanHalfAStep", 0.25L, 0, 0.025L, 0.025L, 0.025L, {0}},
    // 2.5 steps: n = 2, three points, one half step short; the next
    // segment starts exactly at that end.
    {"TwoAndAHalfSteps", 0.25L, 0, 0.625L, 0.625L, 0.625L, {0, 0.25L, 0.5L}},
    {"ThreeAndAHalfSteps", 0.25L, 0, 0.875L, 0.875L, 0.875L, {0, 0.25L, 0.5L, 0.75L, 1.0L}},
    {"BackAndForth", 0.25L, 0, 0.5L, -0.25L, 0,
     {0, 0.25L, 0.5L, 0.5L, 0.25L, 0, -0.25L, -0.25L, 0}},
    {"MaxBelowMin", 0.5L, 0, -0.5L, 0.5L, 0, {0, -0.5L, -0.5L, 0, 0.5L, 0.5L, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SweepSegments, ::testing::ValuesIn(kSegments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentsOf, TwoPerCycleAndTheEnd) {
  SweepSettings s = WorkedExample();
  s.beginPotential = 0.1L;
  s.endPotential = 0.2L;
  auto text = [&](uint8_t n) {
    s.cycles = n;
    std::string out;
    for (const SegmentSpec& g : SegmentsOf(s))
      out += std::to_string(int(g.cycle)) + ":" + std::to_string(double(g.from)).substr(0, 4) +
             ">" + std::to_string(double(g.to)).substr(0, 4) + " ";
    return out;
  };
  EXPECT_EQ(text(1), "1:0.10>0.50 1:0.50>-0.5 1:-0.5>0.20 ");
  EXPECT_EQ(text(0), text(1));
  EXPECT_EQ(text(2), "1:0.10>0.50 1:0.50>-0.5 2:-0.5>0.50 2:0.50>-0.5 2:-0.5>0.20 ");
  EXPECT_EQ(SegmentsOf(WorkedExample()).size(), 3u);
  s.cycles = 3;
  EXPECT_EQ(SegmentsOf(s).size(), 7u);
}

TEST(Sweep, TwoCyclesNumberTheirPoints) {
  SweepRig rig;
  rig.s.cycles = 2;
  rig.Run();
  ASSERT_EQ(rig.points.size(), 1003u + 1002u);
  EXPECT_EQ(rig.points[751].cycle, 1);  // last of max -> min
  EXPECT_EQ(rig.points[752].cycle, 2);  // first of min -> max
  EXPECT_EQ(rig.points[rig.points.size() - 1].cycle, 2);
  EXPECT_EQ(rig.run.cycleNumber, 2);
}

// Frequency of the k-th completed measurement: 1000 + k hertz.
struct FrequencyRig : SweepRig {
  FrequencyRig(int16_t damping, int pollsUntilDone) {
    st.frequencyAt = [](int k) { return 1000.0 + k; };
    st.pollsUntilDone = pollsUntilDone;
    ComputeDampingWeights(run, damping);
    run.latestFrequency = 5000;  // where the smoothing starts
    run.rawFrequency = 777;      // the reading of an earlier run
    run.frequencyMeasured = true;
  }
  std::vector<double> Frequencies(std::size_t n) const {
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(double(points[i].frequency));
    return out;
  }
};

TEST(Sweep, DampingZeroCarriesTheRawReadings) {
  FrequencyRig rig(0, 1);
  rig.Run();
  EXPECT_THAT(rig.Frequencies(4), ElementsAre(1000, 1001, 1002, 1003));
  // The last of 1003 readings stays after the run.
  EXPECT_DOUBLE_EQ(double(rig.run.rawFrequency), 2002.0);
  EXPECT_DOUBLE_EQ(double(rig.run.latestFrequency), 2002.0);
}

TEST(Sweep, DampingHundredKeepsTheSmoothedFrequency) {
  FrequencyRig rig(100, 1);
  rig.Run();
  for (const MeasurePoint& p : rig.points) ASSERT_EQ(double(p.frequency), 5000.0);
  EXPECT_DOUBLE_EQ(double(rig.run.rawFrequency), 2002.0);  // readings still taken
}

TEST(Sweep, HalfDampingSmoothsAtEveryStep) {
  FrequencyRig rig(50, 2);  // a reading every second step
  rig.Run();
  // 777 stands until the first reading of the run arrives.
  EXPECT_THAT(rig.Frequencies(4), ElementsAre(2888.5, 1944.25, 1472.125, 1236.5625));
}

// The first run of a program: no reading taken yet, the registers at 0.
// The run waits for the meter's first reading before its first step and
// smooths from it, so no point carries 0 Hz or a value on its way up.
TEST(Sweep, AFreshRunStartsFromTheMetersFirstReading) {
  struct Case {
    int16_t damping;
    int pollsUntilDone;
  } cases[] = {{0, 1}, {90, 1}, {90, 40}, {100, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.damping << " % damping, " << c.pollsUntilDone << " polls");
    SweepRig rig;
    rig.st.frequencyAt = [](int k) { return 5e6 + k; };
    rig.st.pollsUntilDone = c.pollsUntilDone;
    ComputeDampingWeights(rig.run, c.damping);
    double started = -1;
    rig.st.onCall = [&](const StationCall& call) {
      if (call.op == "CLOKK.StartChannel" && started < 0) started = rig.st.now;
    };
    rig.Run();
    ASSERT_EQ(rig.points.size(), 1003u);
    EXPECT_NEAR(double(rig.points[0].frequency), 5e6, 1.0);
    for (const MeasurePoint& p : rig.points) ASSERT_GE(double(p.frequency), 5e6);
    EXPECT_TRUE(rig.run.frequencyMeasured);
    // The wait is over before the cell is connected ...
    const std::vector<std::string> ops = rig.st.Ops();
    EXPECT_LT(std::find(ops.begin(), ops.end(), "HERZA.Frequency") - ops.begin(),
              std::find(ops.begin(), ops.end(), "POSTA.CellOn") - ops.begin());
    // ... and before the schedule starts, not taken from its steps.
    EXPECT_NEAR(double(rig.run.measuredDuration), 1003 * 0.02, 0.006);
  }
}

TEST(Sweep, AMeterThatNeverAnswersDelaysTheFirstRunByItsLimitAlone) {
  SweepRig rig;
  rig.st.pollsUntilDone = 1 << 30;
  rig.Run();
  EXPECT_EQ(rig.points.size(), 1003u);
  EXPECT_FALSE(rig.run.frequencyMeasured);
  // 115 ms of programming, then the limit in waits of a millisecond.
  EXPECT_EQ(rig.st.CallsOf("CLOKK.Wait").size(), 3u + SweepEngine::kFirstReadingWaitMs);
}

// The wait for a first reading that does not come: none for a meter that
// says it is not connected, about its gate time for one that tells it
// (7.8 ms in range 7: a tenth more, 9 waits of a millisecond), else the
// fixed limit.
TEST(Sweep, TheFirstReadingIsAwaitedNoLongerThanTheMeterTakes) {
  struct Case {
    const char* identity;
    bool tellsGate;
    std::size_t waits;
  } cases[] = {{"not connected", false, 0},
               {"not connected", true, 0},
               {"HERZA sim", true, 9},
               {"HERZA sim", false, std::size_t(SweepEngine::kFirstReadingWaitMs)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.identity << (c.tellsGate ? ", gate told" : ""));
    SweepRig rig;
    rig.s.frequencyMeterRange = 7;
    rig.st.herzaState.identity = c.identity;
    rig.st.pollsUntilDone = 1 << 30;
    if (c.tellsGate) rig.st.gateTime = [](uint8_t range) { return std::ldexp(1.0, -int(range)); };
    rig.Run();
    EXPECT_EQ(rig.points.size(), 1003u);
    EXPECT_EQ(rig.st.CallsOf("CLOKK.Wait").size(), 3u + c.waits);  // 3: the programming's
  }
}

// On a timer that can sleep, a step of 20 ms sleeps between samples, one
// every 5 ms, up to its last 100 us and spins through those at the
// converter's pace (10 us); a step too short to sleep in spins all
// through. Either way every step ends on its slot of the schedule.
TEST(Sweep, LongStepsSleepUntilTheirLastStretch) {
  struct Case {
    long double potentialStep;  // V at 0.1 V/s
    bool sleeps;
  } cases[] = {{0.002L, true}, {0.00002L, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << double(c.potentialStep) << " V steps");
    SweepRig rig;
    rig.s.potentialStep = c.potentialStep;
    rig.s.maxPotential = 100 * c.potentialStep;
    rig.s.minPotential = 0;
    rig.s.endPotential = 0;
    rig.st.secondsPerConversion = 2e-6;
    rig.st.secondsPerElapsed = 1e-6;
    rig.st.conversionTime = 10e-6;
    rig.st.sleeps = true;
    SweepTrace trace;
    SweepControls controls;
    controls.trace = &trace;
    rig.Run(controls);
    ASSERT_EQ(rig.points.size(), 101u + 101u);
    const double tpp = double(rig.run.timePerPoint);
    const std::vector<StationCall> sleeps = rig.st.CallsOf("CLOKK.WaitUntil");
    if (!c.sleeps) {
      EXPECT_TRUE(sleeps.empty());
      // Paced, not a conversion on every poll: 200 us at 10 us each.
      for (uint64_t n : trace.samples) ASSERT_LE(n, 21u);
    } else {
      // No sleep reaches into a step's last 100 us (the first call: the
      // question at the start).
      ASSERT_GT(sleeps.size(), 202u * 3);
      for (std::size_t k = 1; k < sleeps.size(); ++k) {
        const double t = sleeps[k].numbers[1];
        const double target = std::ceil(t / tpp - 1e-9) * tpp;
        ASSERT_LE(t, target - SweepEngine::kSpinStretch + 1e-9) << t;
      }
      // About 20 ms / 5 ms samples sleeping, 100 us / 10 us spinning.
      for (std::size_t k = 1; k < trace.samples.size(); ++k) {
        ASSERT_GE(trace.samples[k], 12u) << k;
        ASSERT_LE(trace.samples[k], 17u) << k;
      }
    }
    for (double late : trace.lateness) ASSERT_LT(late, 12e-6);
    EXPECT_NEAR(double(rig.run.measuredDuration), 202 * tpp, 12e-6);
  }
}

TEST(Sweep, SlowFrequencyMeterRepeatsItsReading) {
  FrequencyRig rig(0, 3);
  rig.Run();
  EXPECT_THAT(rig.Frequencies(8), ElementsAre(777, 777, 1000, 1000, 1000, 1001, 1001, 1001));
  EXPECT_EQ(rig.st.CallsOf("HERZA.Frequency").size(), 1003u / 3);
}

TEST(Sweep, ThreeSegmentsOfTenStepsRunTenPercentOverNominal) {
  SweepRig rig;
  rig.s.potentialStep = 0.25L;
  rig.s.sweepSpeed = 0.25L;  // one second a step
  rig.s.beginPotential = 0;
  rig.s.maxPotential = 2.5L;
  rig.s.minPotential = 0;
  rig.s.endPotential = 2.5L;
  rig.st.secondsPerConversion = 0.25;
  rig.Run();
  EXPECT_EQ(rig.points.size(), 33u);
  EXPECT_DOUBLE_EQ(double(rig.run.nominalDuration), 30.0);
  EXPECT_DOUBLE_EQ(double(rig.run.measuredDuration), 33.0);
}

// Escape presses, each made just before the first poll after the given
// number of steps; whether the key is held meanwhile does not matter. The
// run reverses where the cut left the cell: the next segment starts at
// that potential, so no step is ever larger than the potential step.
struct EscapeCase {
  const char* name;
  std::vector<uint64_t> pressesAt;  // steps done when each press is made
  std::size_t points;
  std::vector<std::pair<std::size_t, long double>> potentials;  // point index, volts
  uint8_t cycles = 1;
};

class SweepEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SweepEscape, EachPressEndsTheSegmentRunningThenAndNoMore) {
  const EscapeCase& c = GetParam();
  SweepRig rig;
  rig.s.cycles = c.cycles;
  std::atomic<uint64_t> presses{0};
  presses = 5;  // pressed before the run: nothing of it is cut
  SweepControls controls;
  controls.escapePresses = &presses;
  // The poll that ends a segment and the next segment's first poll both
  // come after the same number of steps: each press is made once.
  std::vector<bool> made(c.pressesAt.size(), false);
  controls.beforeEscapePoll = [&](uint64_t done) {
    for (std::size_t k = 0; k < c.pressesAt.size(); ++k)
      if (c.pressesAt[k] == done && !made[k]) ++presses, made[k] = true;
  };
  rig.Run(controls);
  ASSERT_EQ(rig.points.size(), c.points);
  for (const auto& [index, volts] : c.potentials)
    EXPECT_NEAR(double(rig.points[index].potential), double(volts), 1e-12) << index;
  EXPECT_FALSE(rig.stopped);
  // Every output the cell saw, from the one before the cell was switched on.
  const std::vector<StationCall> outputs = rig.st.CallsOf("VOUT.SetOutput");
  for (std::size_t k = 1; k < outputs.size(); ++k)
    ASSERT_LE(std::fabs(outputs[k].numbers[0] - outputs[k - 1].numbers[0]), 0.002 + 1e-12)
        << "output " << k;
}

// The worked example: 251, 501 and 251 steps.
const EscapeCase kEscapeCases[] = {
    {"NoPress", {}, 1003, {{1002, 0}}},
    // 100 points into max -> min (at 0.302 V); min -> end goes on from
    // there, 0.302 -> 0 V in 152 steps.
    {"OnePress", {351}, 251 + 100 + 152, {{350, 0.5L - 0.002L * 99}, {351, 0.302L}, {352, 0.300L}, {502, 0}}},
    // The key held from there to the end is still one press.
    {"OnePressHeldToTheEnd", {351}, 503, {{351, 0.302L}, {502, 0}}},
    // Pressed twice before the poll saw the first: one segment.
    {"TwoPressesBeforeOnePoll", {351, 351}, 503, {{502, 0}}},
    // A second press, after a release, ends the next segment too.
    {"SecondPressEndsTheNextSegment", {351, 400}, 400, {{351, 0.302L}, {399, 0.302L - 0.002L * 48}}},
    // At the first poll of a segment: that segment has no points, and the
    // next starts at the vertex reached.
    {"PressAtASegmentsStart", {251}, 251 + 251, {{250, 0.5L}, {251, 0.5L}, {501, 0}}},
    // With a second cycle the cut reverses the sweep: 0.302 V up to max
    // (100 steps), then the second cycle's max -> min and min -> end whole.
    {"CutReversesTowardsTheNextVertex", {351}, 251 + 100 + 100 + 501 + 251,
     {{351, 0.302L}, {352, 0.304L}, {450, 0.5L}, {451, 0.5L}, {951, -0.5L}, {1202, 0}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, SweepEscape, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 20-second steps: a stop or an Escape press one second into the second
// step ends it within a sample, not 19 seconds later.
struct LongStepRig : SweepRig {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> presses{0};
  double stepEnded = -1;  // clock at the output of the step after the cut one
  LongStepRig() {
    s.sweepSpeed = 0.0001L;  // 2 mV at 0.1 mV/s
    st.secondsPerConversion = 0.01;
  }
};

TEST(Sweep, AStopOrAPressCutsALongStepShortAndKeepsItsPoint) {
  for (bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "stop");
    LongStepRig rig;
    rig.s.maxPotential = 0.004L;  // segments of 3, 3 and 3 steps
    rig.s.minPotential = -0.002L;
    rig.s.endPotential = 0;
    rig.s.potentialExtent = 0.004L;
    SweepControls controls;
    controls.stopRequested = &rig.stop;
    controls.escapePresses = &rig.presses;
    double started = -1;
    bool cut = false;
    rig.st.onCall = [&](const StationCall& call) {
      if (call.op == "CLOKK.StartChannel") started = rig.st.now;
      if (started < 0) return;
      const double t = rig.st.now - started;
      if (call.op == "SAMPL.StartConversion" && t >= 21.0 && !cut) {
        cut = true;
        if (byEscape) ++rig.presses; else rig.stop = true;
      }
      if (call.op == "VOUT.SetOutput" && t > 21.0 && rig.stepEnded < 0) rig.stepEnded = t;
    };
    rig.Run(controls);
    if (byEscape) {
      // Both points of the cut segment kept; the next starts at once.
      ASSERT_GE(rig.points.size(), 3u);
      EXPECT_NEAR(double(rig.points[1].potential), 0.002, 1e-12);
      EXPECT_NEAR(double(rig.points[2].potential), 0.002, 1e-12);  // max -> min from where it was
      EXPECT_FALSE(rig.stopped);
    } else {
      EXPECT_EQ(rig.points.size(), 2u);
      EXPECT_TRUE(rig.stopped);
      rig.stepEnded = double(rig.run.measuredDuration);
    }
    EXPECT_GT(rig.stepEnded, 21.0);
    EXPECT_LT(rig.stepEnded, 21.1);
  }
}

TEST(Sweep, StopRequestEndsTheWholeRun) {
  SweepRig rig;
  rig.s.cycles = 3;
  std::atomic<bool> stop{false};
  SweepControls controls;
  controls.stopRequested = &stop;
  controls.beforeEscapePoll = [&](uint64_t done) { stop = done >= 10; };
  rig.Run(controls);
  EXPECT_EQ(rig.points.size(), 10u);
  EXPECT_TRUE(rig.stopped);
}

struct PlanCase {
  const char* name;
  long double step, speed, end;
  PlanCheck check;
  long double points;
  const char* text;
};

class RunPlanning : public ::testing::TestWithParam<PlanCase> {};

// begin = max = min = 0: only min -> end has points.
TEST_P(RunPlanning, RefusesBeyondTheLimitsNamingBothNumbers) {
  const PlanCase& c = GetParam();
  SweepSettings s = WorkedExample();
  s.beginPotential = s.maxPotential = s.minPotential = 0;
  s.potentialStep = c.step;
  s.sweepSpeed = c.speed;
  s.endPotential = c.end;
  RunPlan plan;
  EXPECT_EQ(PlanRun(s, plan), c.check);
  if (c.check != PlanCheck::kSegmentTooLong && c.check != PlanCheck::kNoTimePerStep) {
    EXPECT_EQ(plan.points, c.points);
  }
  EXPECT_EQ(PlanRefusalText(PlanRun(s, plan), plan), c.text);
}

const PlanCase kPlans[] = {
    {"FullCollection", 1, 1, 32765, PlanCheck::kOk, 32766, ""},
    {"OnePointTooMany", 1, 1, 32766, PlanCheck::kTooManyPoints, 32767,
     "The run would measure 32767 points; a measurement holds at most 32766."},
    {"SegmentTooLong", 1, 1, 32768, PlanCheck::kSegmentTooLong, 0,
     "A segment of the run would have 32768 steps; a segment may have at most 32767."},
    {"ZeroStep", 0, 1, 1, PlanCheck::kNoTimePerStep, 0,
     "The potential step and the sweep speed must both be greater than zero."},
    {"ZeroSpeed", 1, 0, 1, PlanCheck::kNoTimePerStep, 0,
     "The potential step and the sweep speed must both be greater than zero."},
    {"NegativeSpeed", 1, -1, 1, PlanCheck::kNoTimePerStep, 0,
     "The potential step and the sweep speed must both be greater than zero."},
    // 2^-16 V/s: 65536 s a step. One point fits a day, two do not.
    {"OneStepWithinADay", 1, 0x1p-16L, 0.5L, PlanCheck::kOk, 1, ""},
    {"TwoStepsBeyondADay", 1, 0x1p-16L, 1, PlanCheck::kRunTooLong, 2,
     "The run would last 131072 s; a run may last at most 86400 s (24 hours)."},
    {"StepBeyondADay", 1, 0x1p-17L, 0.5L, PlanCheck::kStepTooLong, 1,
     "A step of the run would last 131072 s; a step may last at most 86400 s (24 hours)."},
    // 1 V at 1e-30 mV/h.
    {"AbsurdlySlow", 1, 2.77778e-37L, 0.5L, PlanCheck::kStepTooLong, 1,
     "A step of the run would last 3.6e+36 s; a step may last at most 86400 s (24 hours)."},
    // 4 s a step: 21600 steps are exactly a day, one more is beyond it.
    {"ExactlyADay", 1, 0.25L, 21599, PlanCheck::kOk, 21600, ""},
    {"ADayAndAStep", 1, 0.25L, 21600, PlanCheck::kRunTooLong, 21601,
     "The run would last 86404 s; a run may last at most 86400 s (24 hours)."},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunPlanning, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunPlanning, ManyCyclesAddUpBeyondTheCollection) {
  SweepSettings s = WorkedExample();  // 752 points per further cycle
  s.cycles = 43;                      // 1003 + 42 x 1002 = 43087
  RunPlan plan;
  EXPECT_EQ(PlanRun(s, plan), PlanCheck::kTooManyPoints);
  EXPECT_THAT(PlanRefusalText(PlanCheck::kTooManyPoints, plan), HasSubstr("43087 points"));
}

// The time left: the schedule before the first step and while the steps
// keep it; the measured rate once they come late. The slow station of the
// complaint: 803 steps of 0.5 s (6:42 by the schedule) coming at one every
// 0.6 s, 775 of them done after 465 s: 28 left take 16.8 s, where the
// schedule says 14 s.
TEST(RunPlanning, TheTimeLeftIsTheMeasuredRateOnceStepsComeLate) {
  const struct {
    uint64_t done, planned;
    long double elapsed, timePerPoint, left;
  } cases[] = {
      {0, 803, 0, 0.5L, 401.5L},       // nothing measured yet
      {100, 803, 50, 0.5L, 351.5L},    // on the schedule
      {100, 803, 49, 0.5L, 351.5L},    // never less than the schedule
      {775, 803, 465, 0.5L, 16.8L},    // a slow station
      {803, 803, 600, 0.5L, 0},        // done
      {900, 803, 600, 0.5L, 0},        // past the plan: nothing left
  };
  for (const auto& c : cases)
    EXPECT_NEAR(double(SecondsLeft(c.done, c.planned, c.elapsed, c.timePerPoint)), double(c.left), 1e-9)
        << c.done << " of " << c.planned << " in " << double(c.elapsed) << " s";
}

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own sweep on the simulated station (virtual clock): the
// run as a user starts it, checked against textbook results and against
// the default axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DriverTestSupport.h"
#include "acquisition/SweepEngine.h"
#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"

namespace kavro::test {
namespace {

constexpr double kF = 96485.33212, kR = 8.314462618, kT = 298.15;

class SimRun : public SimStationFixture {
 protected:
  PointCollection Run(const SweepSettings& s, uint64_t* saturated = nullptr,
                      long double* currentLimit = nullptr) {
    RunRegisters run;
    PointCollection points;
    SweepEngine engine(st(), s, run, points);
    engine.ProgramModules();
    engine.Sweep();
    st().posta.CellOff();
    if (saturated) *saturated = engine.saturatedSteps();
    if (currentLimit) *currentLimit = engine.currentLimit();
    return points;
  }

  // The program's defaults: the first method (1 mV steps at 10 mV/s,
  // 0 -> 200 -> -200 -> 0 mV, current axis -1..1 uA) and the display
  // settings (microbalance on input 4, range 7, current on input 2).
  static SweepSettings DefaultMethod() {
    TypedMethod m;
    std::string problem;
    if (!ReadMethod(MethodParameters::Defaults(), m, problem)) ADD_FAILURE() << problem;
    return SweepSettings::From(m, DisplaySettings::Defaults(), CalibrationTables::Neutral(), 1);
  }
};

TEST_F(SimRun, DefaultCellDrawsAWholeVoltammogramInsideTheDefaultAxes) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual"})")) << error;  // otherwise the built-in cell
  PointCollection points = Run(DefaultMethod());
  ASSERT_EQ(points.size(), 201u + 401u + 201u);
  double cathodic = 0, anodic = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const MeasurePoint& p = points[k];
    EXPECT_LE(std::fabs(double(p.potential)), 0.2 + 1e-9);
    EXPECT_LT(std::fabs(double(p.current)), 0.99e-6) << "point " << k;  // never at the limit
    if (k > 201 && k < 602) cathodic = std::min(cathodic, double(p.current));
    if (k >= 602) anodic = std::max(anodic, double(p.current));
  }
  EXPECT_LT(cathodic, -0.4e-6);
  EXPECT_GT(anodic, 0.2e-6);
  // The microbalance near 5 MHz drifts a few hertz over the 80 s run.
  double change = double(points[points.size() - 1].frequency - points[10].frequency);
  EXPECT_NEAR(double(points[10].frequency), 5e6, 10.0);
  EXPECT_LT(change, -1.0);
  EXPECT_GT(change, -10.0);
}

TEST_F(SimRun, ReversibleCoupleThroughTheProgramsRunMeetsRandlesSevcik) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "redox", "Cdl": 0, "Ru": 0, "area": 1e-5,
               "couple": {"E0": 0, "n": 1, "k0": 1, "D": 1e-9, "concentration": 1}}})"))
      << error;
  const double v = 0.1;
  const double expected = 0.4463 * kF * 1e-5 * 1.0 * std::sqrt(kF * v * 1e-9 / (kR * kT));
  SweepSettings s = DefaultMethod();
  s.potentialStep = 0.0005L;
  s.sweepSpeed = v;
  s.beginPotential = s.maxPotential = 0.3L;  // the first segment has no points
  s.minPotential = -0.3L;
  s.endPotential = 0.3L;
  s.potentialExtent = 0.3L;
  s.currentExtent = 2 * 1.1 * expected;
  PointCollection points = Run(s);
  ASSERT_EQ(points.size(), 2 * 1201u);
  size_t low = 0, high = 1201;
  for (size_t k = 0; k < 1201; ++k)
    if (points[k].current < points[low].current) low = k;
  for (size_t k = 1201; k < points.size(); ++k)
    if (points[k].current > points[high].current) high = k;
  EXPECT_NEAR(-double(points[low].current) / expected, 1.0, 0.005);
  EXPECT_NEAR(double(points[high].potential - points[low].potential), 0.057, 0.001);
}

// A fresh run with the meter's slowest range (a one-second gate) and 90 %
// damping: every point holds the crystal's frequency, the first included.
TEST_F(SimRun, AFreshRunsFirstPointsHoldTheCrystalsFrequency) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "qcm": {"f0": 5e6, "noise": 0}})")) << error;
  SweepSettings s = DefaultMethod();
  s.frequencyMeterRange = 0;
  RunRegisters run;
  ComputeDampingWeights(run, 90);
  PointCollection points;
  SweepEngine engine(st(), s, run, points);
  engine.ProgramModules();
  engine.Sweep();
  st().posta.CellOff();
  ASSERT_EQ(points.size(), 803u);
  for (std::size_t k = 0; k < points.size(); ++k)
    ASSERT_NEAR(double(points[k].frequency), 5e6, 20.0) << "point " << k;
}

// A 100 kOhm resistor on a current axis of +-2 uA: the run picks the 1 uA
// range and the converter's +-2 V, so every current up to the axis limit
// is measured as it is, and only beyond it do the points saturate, each
// one counted.
TEST_F(SimRun, ResistorCurrentsAreMeasuredUpToTheAxisLimitAndSaturateOnlyBeyond) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "resistor", "resistance": 1e5}})"))
      << error;
  SweepSettings s = DefaultMethod();
  s.potentialStep = 0.01L;
  s.sweepSpeed = 1;
  s.beginPotential = 0;
  s.maxPotential = 0.25L;
  s.minPotential = -0.25L;
  s.endPotential = 0;
  s.potentialExtent = 0.25L;
  s.currentExtent = 2e-6L;
  uint64_t saturated = 0;
  long double limit = 0;
  PointCollection points = Run(s, &saturated, &limit);
  ASSERT_EQ(points.size(), 26u + 51u + 26u);

  const double lsb = 2.0 / 32768 * 1e-6;  // one code of the converter, in amperes
  // The end codes: -2 V and one code below +2 V.
  const double highest = 2.0e-6 - lsb, lowest = -2.0e-6;
  struct Case {
    double volts;
    double amperes;  // as measured
  } cases[] = {{0.05, 0.5e-6},  {0.10, 1.0e-6},   {0.15, 1.5e-6},  {0.18, 1.8e-6},
               {0.19, 1.9e-6},  {-0.19, -1.9e-6}, {0.21, highest}, {0.25, highest},
               {-0.25, lowest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volts);
    int seen = 0;
    for (const MeasurePoint& p : points) {
      if (std::fabs(double(p.potential) - c.volts) > 1e-9) continue;
      ++seen;
      EXPECT_NEAR(double(p.current), c.amperes, lsb / 2 + 1e-15);
    }
    EXPECT_GT(seen, 0);
  }
  // Saturated: |E| of 0.2 V (2 uA, the end code) and beyond.
  std::size_t beyond = 0;
  for (const MeasurePoint& p : points) beyond += std::fabs(double(p.potential)) > 0.195;
  EXPECT_EQ(beyond, 24u);
  EXPECT_EQ(saturated, beyond);
  // The limit the peaks are flagged at is the smaller end code's current,
  // reached by exactly the saturated points, on both sides.
  EXPECT_NEAR(double(limit), highest, 1e-15);
  std::size_t reaching = 0;
  for (const MeasurePoint& p : points) reaching += std::fabs(p.current) >= limit * (1 - 1e-6L);
  EXPECT_EQ(reaching, beyond);
}

}  // namespace
}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The view's arithmetic, and Fit on a known measurement.
#include <gtest/gtest.h>

#include <limits>

#include "GraphFixture.h"
#include "graph/ViewAxes.h"

namespace kavro {
namespace {

TEST(ViewAxes, ReadableStepsDecimalsAndUnits) {
  struct Step {
    long double span;
    long double step;
  };
  for (const Step& c : {Step{0.44L, 0.05L}, Step{10, 1}, Step{33, 5}, Step{2.2e-6L, 2.5e-7L},
                        Step{-400, 50}, Step{1.9L, 0.2L}})
    EXPECT_NEAR(double(ReadableStep(c.span, 10)), double(c.step), double(c.step) * 1e-12) << double(c.span);

  struct Decimals {
    long double step;
    int decimals;
  };
  for (const Decimals& c : {Decimals{40, 0}, Decimals{4, 0}, Decimals{0.2L, 1}, Decimals{0.25L, 2},
                            Decimals{0.05L, 2}, Decimals{2.5e-9L, 6}, Decimals{1000, 0}})
    EXPECT_EQ(DecimalsForStep(c.step), c.decimals) << double(c.step);

  // Numbers off their step's decimals get the digits that bring them within
  // `within`; a third never gets there and stops at 6.
  struct Shown {
    std::vector<long double> numbers;
    int decimals;
    long double within;
    int expected;
  };
  for (const Shown& c : {Shown{{0, 1, 2, 10}, 0, 0.01L, 0}, Shown{{10, 10.0L / 3, 7.0L / 3}, 0, 0.01L, 2},
                         Shown{{10, 10.0L / 3}, 0, 0.001L, 3}, Shown{{0.25L, 0.5L}, 2, 1e-9L, 2},
                         Shown{{1.0L / 3}, 1, 1e-12L, 6}, Shown{{1.0L / 3}, 1, 0, 1}})
    EXPECT_EQ(DecimalsToShow(c.numbers, c.decimals, c.within), c.expected) << double(c.within);

  EXPECT_EQ(TickText(-1e-12L, 1e-3L, 1), "0.0");  // no "-0.0"
  EXPECT_EQ(TickText(-0.15L, 1e-3L, 0), "-150");
  EXPECT_EQ(TickText(2.5e-6L, 1e-6L, 1), "2.5");

  struct Unit {
    long double largest;
    const char* text;
  };
  for (const Unit& c : {Unit{2.5e-6L, "\u00b5A"}, Unit{999e-9L, "nA"}, Unit{1e-3L, "mA"},
                        Unit{0.5L, "mA"}, Unit{0, "nA"}, Unit{35, "A"}})
    EXPECT_EQ(UnitFor(c.largest, "A").text, c.text) << double(c.largest);
  EXPECT_EQ(UnitFor(5e6L, "Hz").text, "MHz");
}

TEST(ViewAxes, ZoomKeepsTheValueUnderTheMouseAndRefusesWhatCannotBeDrawn) {
  AxisRange r{-0.2L, 0.2L};
  ASSERT_TRUE(ZoomRange(r, 0.1L, 0.5L));
  EXPECT_NEAR(double(r.low), -0.05, 1e-15);
  EXPECT_NEAR(double(r.high), 0.15, 1e-15);
  AxisRange backwards{0.2L, -0.2L};  // runs downwards, and stays so
  ASSERT_TRUE(ZoomRange(backwards, 0, 0.5L));
  EXPECT_GT(backwards.low, backwards.high);

  AxisRange tiny{5e6L, 5e6L + 1e-4L};  // 1e-11 of its size
  const AxisRange kept = tiny;
  EXPECT_FALSE(ZoomRange(tiny, 5e6L, 0.5L));
  EXPECT_EQ(tiny, kept);
  EXPECT_FALSE(ZoomRange(r, 0, 0));
  EXPECT_FALSE(ZoomRange(r, 0, std::numeric_limits<long double>::infinity()));
}

// Potentials -0.2..0.2 V, currents -1.3..2.1 uA, the frequency falling by
// 30 Hz from 5 MHz, no base frequency: each axis widened by 5 % and made
// 10 readable steps wide from a multiple of the step, the steps to spare
// shared out on both sides.
//   E: -0.22..0.22, step 0.05              -> -0.25..0.25 V
//   I: -1.47..2.27 uA, step 0.5 uA: -1.5..2.5 and two to spare -> -2..3 uA
//   df from the first point: -31.5..1.5 Hz, step 5: -35..5, two to spare
//                                          -> -40..10 Hz
TEST(ViewAxes, FitShowsTheDataWithMarginsReadableEndsAndTheFrequencyChange) {
  test::GraphFixture f;
  f.display.graphSettings.partitionCount = 10;
  f.derived.baseFrequency = 0;
  const int n = 41;
  for (int k = 0; k < n; ++k) {
    const long double e = -0.2L + 0.01L * k;
    const long double i = -1.3e-6L + 3.4e-6L * k / (n - 1);
    f.Add(e, i, 5e6L - 30.0L * k / (n - 1));  // frequency = base (0) + fdiff
  }
  ASSERT_TRUE(f.graph.FitToData());
  f.graph.Paint();
  const AxisLimits a = f.graph.ShownAxes();
  EXPECT_NEAR(double(a.emin), -0.25, 1e-12);
  EXPECT_NEAR(double(a.emax), 0.25, 1e-12);
  EXPECT_NEAR(double(a.imin), -2e-6, 1e-18);
  EXPECT_NEAR(double(a.imax), 3e-6, 1e-18);
  // Held as F - F0 (F0 = 0 here), shown from the first point's 5 MHz.
  EXPECT_NEAR(double(a.fmin), 5e6 - 40, 1e-6);
  EXPECT_NEAR(double(a.fmax), 5e6 + 10, 1e-6);
  EXPECT_NEAR(double(f.graph.ShownFrequencyOffset()), -5e6, 1e-6);
  EXPECT_EQ(f.graph.AxisLabel(0).trimmed(), "-0.25");
  EXPECT_EQ(f.graph.AxisLabel(1).trimmed(), "0.25 V");
  EXPECT_EQ(f.graph.AxisLabel(2).trimmed(), "-2.0");
  EXPECT_EQ(f.graph.AxisLabel(3).trimmed(), "3.0 \u00b5A");
  EXPECT_EQ(f.graph.AxisLabel(4).trimmed(), "10 Hz");
  EXPECT_EQ(f.graph.AxisLabel(5).trimmed(), "-40");

  // The frequency trace now runs down the plot, from 10/50 below the top
  // to 10/50 above the bottom, instead of a flat line off the axis.
  const PlotTransform t = f.graph.Transform();
  const int h = t.rect.bottom - t.rect.top;
  EXPECT_EQ(t.FrequencyY(f.points[0].frequency), t.rect.top + h / 5);
  EXPECT_EQ(t.FrequencyY(f.points[n - 1].frequency), t.rect.bottom - h / 5);

  // A base frequency is the reference itself; an axis that runs
  // backwards stays backwards.
  f.derived.baseFrequency = 5e6L - 10;
  f.derived.potentialAxis = test::Axis(0.5L, -0.5L, "V", 3);
  ASSERT_TRUE(f.graph.ResetView());
  ASSERT_TRUE(f.graph.FitToData());
  const AxisLimits b = f.graph.ShownAxes();
  EXPECT_NEAR(double(b.emin), 0.25, 1e-12);
  EXPECT_NEAR(double(b.emax), -0.25, 1e-12);
  EXPECT_NEAR(double(b.fmin), -30, 1e-9);  // -20..10 Hz from the base: -21.5..11.5 -> -30..20
  EXPECT_NEAR(double(b.fmax), 20, 1e-9);
  EXPECT_EQ(f.graph.ShownFrequencyOffset(), 0);
}

TEST(ViewAxes, FitOfOnePointOrNoneAndResetOfNoView) {
  test::GraphFixture f;
  EXPECT_FALSE(f.graph.FitToData());  // nothing to fit: the method's axes stay
  EXPECT_FALSE(f.graph.Zoomed());
  EXPECT_FALSE(f.graph.ResetView());
  f.Add(0.1L, 1e-6L, 0);
  ASSERT_TRUE(f.graph.FitToData());
  const AxisLimits a = f.graph.ShownAxes();
  EXPECT_LT(a.emin, 0.1L);
  EXPECT_GT(a.emax, 0.1L);
  EXPECT_LT(a.imin, 1e-6L);
  EXPECT_GT(a.imax, 1e-6L);
  EXPECT_LT(a.fmin, 0);
  EXPECT_GT(a.fmax, 0);
}

}  // namespace
}  // namespace kavro

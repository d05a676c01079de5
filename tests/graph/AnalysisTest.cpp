// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "GraphFixture.h"
#include "analysis/Analysis.h"

namespace kavro {
namespace {

// Points from 0 V upwards, 1 mV apart, current = i0 + slope * E.
PointCollection Line(int n, long double i0, long double slope, long double e0 = 0) {
  PointCollection pc;
  for (int k = 0; k < n; ++k) {
    long double e = e0 + k * 0.001L;
    pc.Append(MeasurePoint{1, e, i0 + slope * e, 10e6L});
  }
  return pc;
}

TEST(Analysis, ChargeExamples) {
  long double dt = TimePerPoint(0.001L, 0.1L);
  EXPECT_NEAR(static_cast<double>(dt), 0.01, 1e-15);
  PointCollection constant = Line(101, 2e-3L, 0);
  struct Case { const char* name; long double q; const char* text; };
  const Case cases[] = {
      {"one point", TotalCharge(constant, 40, 40, dt), "0.000 pC"},
      {"2 mA over 101 points", TotalCharge(constant, 0, 100, dt), "2.000 mC"},
      {"same, clicked backwards", TotalCharge(constant, 100, 0, dt), "2.000 mC"},
      {"-0.25 mC", -0.25e-3L, "-250.0 uC"},
      {"15 nC", 15e-9L, "15.00 nC"},
      {"above 10 C", 12.5L, "12.50 C"},
      {"below a pC", 3e-15L, "0.003 pC"},
      {"negative, below the last digit", -1e-16L, "0.000 pC"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChargeText(c.q), c.text) << c.name;
  // Zero within the rounding of the 6-byte running sum.
  EXPECT_LT(std::fabs(static_cast<double>(PeakCharge(constant, 0, 100, dt))), 1e-12);
}

TEST(Analysis, PeakChargeIsTheAreaAboveTheBaseline) {
  // A triangle 0 -> 1 mA -> 0 over 11 points on a 1 mA offset: the offset
  // is the baseline, the triangle's area 5 steps x 1 mA remains.
  PointCollection pc;
  for (int k = 0; k <= 10; ++k) {
    long double i = 1e-3L + 1e-3L * (k <= 5 ? k : 10 - k) / 5;
    pc.Append(MeasurePoint{1, k * 0.001L, i, 0});
  }
  EXPECT_NEAR(static_cast<double>(PeakCharge(pc, 10, 0, 1)), 5e-3, 1e-12);
  EXPECT_NEAR(static_cast<double>(TotalCharge(pc, 0, 10, 1)), 15e-3, 1e-12);
  // The order of the clicks does not change the sum.
  EXPECT_EQ(PeakCharge(pc, 0, 10, 1), PeakCharge(pc, 10, 0, 1));
}

TEST(Analysis, ResistanceExamples) {
  struct Case { long double slope; const char* text; };
  // 2 uA per mV, 0.5 uA per mV, 50 ohm, 250 kohm, a falling line, 20 Gohm
  // (the points hold 6-byte reals: on a 1 uA offset a 20 Gohm slope is
  // resolved to some 1e-5 only, and no case sits on a boundary of the
  // text's digits).
  for (auto c : {Case{2e-3L, "500.0 \u03a9"}, Case{5e-4L, "2.000 k\u03a9"}, Case{0.02L, "50.00 \u03a9"},
                 Case{4e-6L, "250.0 k\u03a9"}, Case{-1e-3L, "-1.000 k\u03a9"}, Case{5e-11L, "20.00 G\u03a9"}}) {
    PointCollection pc = Line(21, 1e-6L, c.slope, -0.01L);
    long double a = 0;
    ASSERT_TRUE(FitSlope(pc, 20, 0, a)) << c.text;
    EXPECT_NEAR(static_cast<double>(a / c.slope), 1.0, 1e-5) << c.text;
    EXPECT_EQ(ResistanceText(a), c.text);
    // A Latin-1 path gets the unit in letters.
    std::string latin1 = c.text;
    latin1.replace(latin1.find("\u03a9"), std::string("\u03a9").size(), "Ohm");
    EXPECT_EQ(ResistanceText(a, false), latin1);
  }
  EXPECT_EQ(ResistanceText(0), "infinite resistance");
}

// Identical currents: the sums' rounding leaves slopes near 1e-15 A/V
// ("742287.7 G"), a change across the stretch far below the resolution of
// its currents. A slope that small is 0.
TEST(Analysis, ACurrentThatDoesNotChangeHasInfiniteResistance) {
  struct Case {
    long double current;
    int points;
    long double firstPotential;
  };
  for (const Case c : {Case{1e-7L, 101, -0.2L}, Case{2.19e-7L, 201, 0}, Case{-1e-3L, 50, 0.1L},
                       Case{1.234e-9L, 401, -0.2L}, Case{2.5e-6L, 803, -0.4L}}) {
    PointCollection flat = Line(c.points, c.current, 0, c.firstPotential);
    long double a = 42;
    ASSERT_TRUE(FitSlope(flat, 0, c.points - 1, a)) << c.points;
    EXPECT_EQ(a, 0) << static_cast<double>(c.current) << " over " << c.points;
    EXPECT_EQ(ResistanceText(a), "infinite resistance");
  }
  // One current a step apart from the others: the line's change across the
  // stretch is below that step, so the stretch still holds one current.
  PointCollection almost = Line(101, 1e-6L, 0, -0.05L);
  almost.Append(MeasurePoint{1, 0.051L, 1e-6L + 1e-12L, 10e6L});
  long double a = 42;
  ASSERT_TRUE(FitSlope(almost, 0, 101, a));
  EXPECT_EQ(a, 0);
}

TEST(Analysis, ResistanceNeedsTwoPotentials) {
  long double a = 42;
  PointCollection line = Line(10, 0, 1e-3L);
  EXPECT_FALSE(FitSlope(line, 3, 3, a));
  // All points at one potential: whatever the rounding of the sums, no
  // slope comes out of them.
  for (long double e : {0.1L, 0.25L, -0.3L, 0.7L, 0.0L}) {
    for (int n : {2, 3, 7, 101}) {
      PointCollection same;
      for (int k = 0; k < n; ++k) same.Append(MeasurePoint{1, e, k * 1e-6L, 0});
      EXPECT_FALSE(FitSlope(same, 0, n - 1, a)) << static_cast<double>(e) << " n=" << n;
    }
  }
  EXPECT_EQ(a, 42);
  // A flat current gives a slope of exactly 0.
  PointCollection flat = Line(10, 0, 0);
  ASSERT_TRUE(FitSlope(flat, 0, 9, a));
  EXPECT_EQ(a, 0);
}

}  // namespace
}  // namespace kavro

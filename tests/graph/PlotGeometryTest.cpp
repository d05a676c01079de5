// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GraphFixture.h"
#include "data/Real48.h"
#include "graph/PlotGeometry.h"

namespace kavro {
namespace {

TEST(PlotGeometry, RoundingIsHalfToEven) {
  struct Case { long double v; int32_t want; };
  for (auto c : {Case{0.5L, 0}, Case{1.5L, 2}, Case{2.5L, 2}, Case{-0.5L, 0}, Case{-1.5L, -2},
                 Case{-2.5L, -2}, Case{2.4999L, 2}, Case{2.5001L, 3}, Case{1e30L, INT32_MAX},
                 Case{-1e30L, INT32_MIN}})
    EXPECT_EQ(RoundHalfEven(c.v), c.want) << static_cast<double>(c.v);
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(PlotGeometry, SizeChangeKeepsTheMinimumRectangle) {
  struct Case { int w, h; PlotRect want; };
  for (auto c : {Case{800, 600, {70, 70, 700, 575}}, Case{199, 104, {70, 70, 100, 80}},
                 Case{200, 105, {70, 70, 100, 80}}, Case{201, 106, {70, 70, 101, 81}},
                 Case{10, 10, {70, 70, 100, 80}}})
    EXPECT_EQ(PlotRectOnSize(c.w, c.h), c.want) << c.w << "x" << c.h;
  EXPECT_EQ(PlotRectAtSetUp(800, 600), (PlotRect{60, 40, 780, 575}));
}

PlotTransform Plot(PlotRect r, AxisLimits a) { return PlotTransform{r, a, ComputeScales(r, a)}; }

TEST(PlotGeometry, ScalesCarryTheSixByteRealPrecision) {
  PlotTransform t = Plot({70, 70, 1070, 1070}, {-0.5L, 0.5L, -1e-3L, 1e-3L, -100, 100});
  EXPECT_EQ(t.scales.xScale, 1000.0L);
  EXPECT_EQ(t.scales.frequencyScale, 5.0L);
  // 700 / 0.3 is not representable: it is held with 39 fraction bits.
  PlotTransform u = Plot({0, 0, 700, 1}, {0.2L, 0.5L, 0, 1, 0, 1});
  EXPECT_NE(u.scales.xScale, 700.0L / 0.3L);
  EXPECT_NEAR(static_cast<double>(u.scales.xScale), 700.0 / 0.3, 1e-8);
  // An axis without width does not divide by zero.
  EXPECT_EQ(Plot({0, 0, 10, 10}, {1, 1, 0, 1, 0, 1}).scales.xScale, 0.0L);
}

TEST(PlotGeometry, ValueToPixel) {
  PlotTransform t = Plot({70, 70, 1070, 1070}, {-0.5L, 0.5L, -1e-3L, 1e-3L, -100, 100});
  EXPECT_EQ(t.X(-0.5L), 70);
  EXPECT_EQ(t.X(0.0L), 570);
  // Halves to even: 0.5 V steps on a 1 px/V axis.
  PlotTransform h = Plot({0, 0, 1000, 1000}, {0, 1000, 0, 1000, 0, 1000});
  EXPECT_EQ(h.X(0.5L), 0);
  EXPECT_EQ(h.X(1.5L), 2);
  EXPECT_EQ(h.X(2.5L), 2);
  EXPECT_EQ(h.CurrentY(0.5L), 1000);
  EXPECT_EQ(h.CurrentY(3.5L), 996);
  EXPECT_EQ(t.CurrentY(0), 570);
  EXPECT_EQ(t.CurrentY(1e-3L), 70);
  EXPECT_EQ(t.FrequencyY(0), 570);
  EXPECT_EQ(t.FrequencyY(1e9L), -32000);  // far above the axis: clamped
  EXPECT_EQ(t.FrequencyY(-1e9L), 32000);
  EXPECT_EQ(t.FrequencyYUnclamped(1e6L), 1070 - 5000500);
  EXPECT_EQ(t.XZero(), 570);
  EXPECT_EQ(t.YZero(), 570);
  // A downward potential axis needs no order of its ends.
  PlotTransform d = Plot({0, 0, 100, 100}, {0.5L, -0.5L, 0, 1, 0, 1});
  EXPECT_EQ(d.X(0.5L), 0);
  EXPECT_EQ(d.X(-0.5L), 100);
  // Points absurdly far off (a damaged file) stay on the side they lie on,
  // however far beyond 32 bits of pixels they are.
  EXPECT_EQ(t.X(1e7L), 32000);
  EXPECT_EQ(t.X(-1e7L), -32000);
  EXPECT_EQ(t.CurrentY(1e7L), -32000);
  EXPECT_EQ(t.CurrentY(-1e7L), 32000);
}

TEST(PlotGeometry, GridAnchorsAtZeroOrAtTheEdges) {
  PlotTransform t = Plot({70, 70, 1070, 1070}, {-0.5L, 0.5L, -1e-3L, 1e-3L, -100, 100});
  std::vector<int32_t> columns = GridColumns(t, 10);
  EXPECT_EQ(columns, (std::vector<int32_t>{670, 770, 870, 970, 470, 370, 270, 170}));
  EXPECT_EQ(GridRows(t, 10), columns);

  PlotTransform off = Plot({70, 70, 1070, 1070}, {0.2L, 0.8L, 1e-3L, 2e-3L, -100, 100});
  EXPECT_EQ(GridColumns(off, 10), (std::vector<int32_t>{170, 270, 370, 470, 570, 670, 770, 870, 970}));
  EXPECT_EQ(GridRows(off, 2), (std::vector<int32_t>{570}));
  EXPECT_EQ(GridColumns(off, 7).size(), 6u);
  // A damaged partition count or an inverted rectangle draws no grid
  // instead of looping.
  EXPECT_TRUE(GridColumns(off, 0).empty());
  EXPECT_TRUE(GridColumns(off, -3).empty());
  EXPECT_TRUE(GridColumns(Plot({60, 40, 50, 30}, {0.2L, 0.8L, 1e-3L, 2e-3L, 0, 1}), 10).empty());
}

TEST(PlotGeometry, NearestPointPicksTheBranchAndFallsBackToTheLast) {
  // Forward branch from -0.2 V to 0.2 V at +0.5 mA, backward at -0.5 mA,
  // points 2 mV apart (twice the potential step).
  test::GraphFixture f;
  for (int k = -100; k <= 100; ++k) f.Add(k / 500.0L, 0.5e-3L);
  for (int k = 100; k >= -100; --k) f.Add(k / 500.0L, -0.5e-3L);
  PlotTransform t = Plot({70, 70, 1070, 1070}, {-0.5L, 0.5L, -1e-3L, 1e-3L, -100, 100});
  // x 620 is 0.05 V; y 330 is 0.48 mA (upper branch), 800 is -0.46 mA.
  EXPECT_EQ(NearestPoint(f.points, t, 0.001L, 620, 330), 125);
  EXPECT_EQ(NearestPoint(f.points, t, 0.001L, 620, 800), 201 + 75);
  // 0.4 V is farther than one step from every point: the last point.
  EXPECT_EQ(NearestPoint(f.points, t, 0.001L, 970, 330), 401);
  // Equally near points: the lowest index wins.
  PointCollection twice;
  twice.Append(MeasurePoint{1, 0.05L, 0, 0});
  twice.Append(MeasurePoint{1, 0.05L, 0, 0});
  twice.Append(MeasurePoint{1, 0.9L, 0, 0});
  EXPECT_EQ(NearestPoint(twice, t, 0.001L, 620, 570), 0);
  EXPECT_EQ(NearestPoint(PointCollection{}, t, 0.001L, 620, 570), -1);
}

TEST(PlotGeometry, DoubleClickTable) {
  PlotRect r{70, 70, 700, 500};
  constexpr Command kCurrent = Command::CurrentRange, kPotential = Command::PotentialRange,
                    kFrequency = Command::FrequencyRange, kSweepSpeed = Command::SweepSpeed;
  constexpr bool kRepaint = true;
  struct Case { int x, y; DoubleClick want; };
  for (auto c : {Case{30, 300, {{kCurrent}}}, Case{300, 520, {{kPotential}}},
                 Case{750, 300, {{kFrequency}}}, Case{120, 10, {{kSweepSpeed}}},
                 Case{300, 300, {{}, kRepaint}}, Case{70, 500, {{kPotential}, kRepaint}},
                 Case{700, 300, {{kFrequency}, kRepaint}}, Case{30, 520, {}},
                 Case{69, 70, {{kCurrent}}}}) {
    const DoubleClick got = DoubleClickActions(r, c.x, c.y);
    EXPECT_EQ(got.commands, c.want.commands) << c.x << "," << c.y;
    EXPECT_EQ(got.repaint, c.want.repaint) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// The transforms take a double shortcut; on random values, near halves
// and with large cancelling magnitudes they agree with the extended
// computation.
TEST(PlotGeometry, TransformsAgreeWithExtendedPrecision) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 20000; ++trial) {
    long double emin = trial % 3 == 0 ? 1e12L : u(rng);
    long double scale = RoundToReal48(std::fabs(u(rng)) * 3000 + 1);
    long double e = emin + u(rng);
    if (trial % 2) e = emin + (std::floor(u(rng) * 1000) + 0.5L) / scale;  // about a half
    PlotTransform t{{0, 0, 1000, 1000}, {emin, emin + 1, 0, 1, 0, 1}, {scale, scale, scale}};
    ASSERT_EQ(t.X(e), ClampCoordinate(RoundHalfEven((e - emin) * scale))) << trial;
    ASSERT_EQ(t.CurrentY(e), ClampCoordinate(1000 - RoundHalfEven(e * scale))) << trial;
  }
}

}  // namespace
}  // namespace kavro

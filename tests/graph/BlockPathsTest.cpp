// The block paths of a full replay against the one-point paths they stand
// in for: TransformPoints against X, CurrentY and FrequencyY, and the
// two-trace raster pass against two Line() calls per point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "data/Real48.h"
#include "graph/Drawing.h"
#include "graph/PlotGeometry.h"

namespace kavro {
namespace {

PlotTransform Plot(PlotRect r, AxisLimits a) { return PlotTransform{r, a, ComputeScales(r, a)}; }

// Values an axis sees: ordinary ones, exact pixel halves and values a hair
// either side of them (where the double shortcut must give way), zeros of
// both signs, extended-only tiny values, a not-a-number, and values far
// off the axis (beyond the shortcut's range, below 32-bit saturation).
struct AxisValues {
  std::mt19937_64& rng;
  long double low, scale;
  long double operator()() {
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> kind(0, 11), pixel(-3000, 3000);
    const long double half = pixel(rng) + 0.5L;
    switch (kind(rng)) {
      case 0: return low + half / scale;
      case 1: return low + half / scale * (1 + 1e-17L);
      case 2: return low + half / scale * (1 - 1e-15L);
      case 3: return 0.0L;
      case 4: return -0.0L;
      case 5: return 1e-4000L;
      case 6: return std::numeric_limits<long double>::quiet_NaN();
      case 7: return low + (unit(rng) < 0.5 ? -1.5e9L : 1.5e9L) / scale;
      case 8: return RoundToReal48(low + pixel(rng) * 0.37L / scale);
      default: return low + (unit(rng) * 2 - 0.5) * 3000 / scale;
    }
  }
};

TEST(BlockPaths, TransformPointsMatchesTheOnePointTransformsOnRandomData) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> span(0.01, 5);
  for (int trial = 0; trial < 40; ++trial) {
    const long double emin = -span(rng), imin = -span(rng) * 1e-3L, fmin = -span(rng) * 100;
    const PlotTransform t = Plot(PlotRectOnSize(1280, 800),
                                 {emin, emin + span(rng), imin, imin + span(rng) * 1e-3L, fmin,
                                  fmin + span(rng) * 100});
    const long double f0 = trial % 2 == 0 ? 5e6L : 0;
    AxisValues e{rng, t.axes.emin, t.scales.xScale};
    AxisValues i{rng, t.axes.imin, t.scales.currentScale};
    AxisValues f{rng, t.axes.fmin, t.scales.frequencyScale};
    // 1001 points: several blocks and an odd remainder.
    std::vector<MeasurePoint> points(1001);
    for (MeasurePoint& p : points) {
      p.potential = e();
      p.current = i();
      p.frequency = f() + f0;
    }
    std::vector<PixelPoint> out(points.size());
    TransformPoints(t, points.data(), points.size(), f0, out.data());
    for (std::size_t k = 0; k < points.size(); ++k) {
      const MeasurePoint& p = points[k];
      ASSERT_EQ(out[k].x, t.X(p.potential)) << "trial " << trial << " point " << k;
      ASSERT_EQ(out[k].currentY, t.CurrentY(p.current)) << "trial " << trial << " point " << k;
      ASSERT_EQ(out[k].frequencyY, t.FrequencyY(p.frequency - f0)) << "trial " << trial << " point " << k;
    }
    // The kept double columns, filled in two appends, give the same
    // positions for any range, odd ends and ranges across chunks included.
    PointCollection collection;
    PointColumns columns;
    for (std::size_t k = 0; k < 333; ++k) collection.Append(points[k]);
    ASSERT_EQ(columns.Update(collection), 333u);
    for (std::size_t k = 333; k < points.size(); ++k) collection.Append(points[k]);
    ASSERT_EQ(columns.Update(collection), points.size());
    const std::size_t ranges[][2] = {{0, 1001}, {1, 1000}, {333, 334}, {255, 513}, {1000, 1001}};
    for (const auto& range : ranges) {
      std::vector<PixelPoint> part(range[1] - range[0]);
      TransformPoints(t, collection.begin(), columns, range[0], range[1], f0, part.data());
      for (std::size_t k = range[0]; k < range[1]; ++k) {
        const PixelPoint& q = part[k - range[0]];
        ASSERT_EQ(q.x, out[k].x) << "trial " << trial << " point " << k;
        ASSERT_EQ(q.currentY, out[k].currentY) << "trial " << trial << " point " << k;
        ASSERT_EQ(q.frequencyY, out[k].frequencyY) << "trial " << trial << " point " << k;
      }
    }
  }
}

TEST(BlockPaths, TracePassDrawsWhatTwoLinesPerPointDraw) {
  constexpr QRgb kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> step(-2, 2), jump(-60, 60), far(-32000, 32000), kind(0, 19);
  for (int trial = 0; trial < 60; ++trial) {
    // A random walk with mostly short steps, some jumps and some points far
    // off the clip; overlapping traces show the drawing order.
    std::vector<PixelPoint> pts(400);
    PixelPoint at{60, 50, 50};
    for (PixelPoint& p : pts) {
      auto move = [&](int32_t& v) {
        int k = kind(rng);
        v = k == 0 ? far(rng) : k < 3 ? v + jump(rng) : std::clamp(v, -200, 300) + step(rng);
      };
      move(at.x);
      move(at.currentY);
      at.frequencyY = kind(rng) < 2 ? at.currentY : at.frequencyY;
      move(at.frequencyY);
      p = at;
    }
    const QRect clip = trial % 5 == 0 ? QRect() : QRect(10 + trial % 7, 8, 100, 80 + trial % 3);
    QImage pass(130, 110, QImage::Format_RGB32), lines(130, 110, QImage::Format_RGB32);
    pass.fill(kWhite);
    lines.fill(kWhite);
    RasterCanvas a(pass, clip), b(lines, clip);
    a.Traces(pts[0], pts.data() + 1, pts.size() - 1, kRed, kBlue);
    for (std::size_t k = 1; k < pts.size(); ++k) {
      b.SetColour(kRed);
      b.Line(pts[k - 1].x, pts[k - 1].currentY, pts[k].x, pts[k].currentY);
      b.SetColour(kBlue);
      b.Line(pts[k - 1].x, pts[k - 1].frequencyY, pts[k].x, pts[k].frequencyY);
    }
    ASSERT_EQ(pass, lines) << "trial " << trial;
    ASSERT_EQ(a.Drawn(), b.Drawn()) << "trial " << trial;
  }
}

}  // namespace
}  // namespace kavro

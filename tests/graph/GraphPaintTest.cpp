// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel rules of the frame, the grid and the traces, read off the image.

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "GraphFixture.h"

namespace kavro {
namespace {

using test::GraphFixture;

// Columns x in [from, to) whose pixel in row y has colour c.
std::vector<int> ColumnsOf(const QImage& im, int y, int from, int to, QRgb c) {
  std::vector<int> out;
  for (int x = from; x < to; ++x)
    if (im.pixel(x, y) == c) out.push_back(x);
  return out;
}
std::vector<int> RowsOf(const QImage& im, int x, int from, int to, QRgb c) {
  std::vector<int> out;
  for (int y = from; y < to; ++y)
    if (im.pixel(x, y) == c) out.push_back(y);
  return out;
}

// On a screen of two device pixels per client pixel the image holds the
// device pixels: the same plot rectangle and scales, the frame and grid
// as whole blocks, the traces through the same points, the labels' text
// drawn at the device's resolution.
TEST(GraphPaint, TwiceTheDevicePixelsKeepTheClientGeometry) {
  GraphFixture client(300, 200), device(300, 200);
  ASSERT_TRUE(device.graph.SetDevicePixelRatio(2));
  EXPECT_FALSE(device.graph.SetDevicePixelRatio(2));
  for (GraphFixture* f : {&client, &device})
    for (int k = -100; k <= 100; ++k) f->Add(k / 250.0L, 0.5e-3L * std::sin(k / 20.0L), k * 0.4L);
  client.graph.Paint();
  device.graph.Paint();
  const QImage& c = client.graph.image();
  const QImage& d = device.graph.image();
  EXPECT_EQ(d.size(), c.size() * 2);
  EXPECT_EQ(d.devicePixelRatio(), 2.0);
  EXPECT_EQ(device.graph.ClientArea(), client.graph.ClientArea());
  const PlotRect& r = device.graph.plotRect();
  EXPECT_EQ(r.left, client.graph.plotRect().left);
  EXPECT_EQ(r.right, client.graph.plotRect().right);
  EXPECT_EQ(device.graph.scales().xScale, client.graph.scales().xScale);
  EXPECT_EQ(device.graph.scales().currentScale, client.graph.scales().currentScale);

  // Frame and grid: the blocks of the client pixels, away from the traces.
  const QRgb trace = ColourOf(client.display.graphSettings.traceColour).rgb();
  int compared = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      bool nearTrace = false;
      for (int dy = -2; dy <= 2 && !nearTrace; ++dy)
        for (int dx = -2; dx <= 2 && !nearTrace; ++dx) {
          const QRgb p = c.pixel(std::clamp(x + dx, 0, c.width() - 1), std::clamp(y + dy, 0, c.height() - 1));
          nearTrace = p == trace || p == qRgb(0, 0, 255);
        }
      if (nearTrace) continue;
      ++compared;
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(d.pixel(2 * x + k % 2, 2 * y + k / 2), c.pixel(x, y)) << x << "," << y;
    }
  EXPECT_GT(compared, 300 * 200 / 2);
  // Each point of the current trace away from the frequency trace holds the
  // trace colour at the device corner of its block.
  const PlotTransform t = client.graph.Transform();
  int points = 0;
  for (std::size_t k = 0; k + 1 < client.points.size(); ++k) {
    const MeasurePoint& p = client.points[k];
    const int x = t.X(p.potential), y = t.CurrentY(p.current);
    const int fy = t.FrequencyY(p.frequency - client.derived.baseFrequency);
    if (x > r.left && x < r.right - 1 && y > r.top && y < r.bottom - 1 && std::abs(fy - y) > 4) {
      ++points;
      ASSERT_EQ(d.pixel(2 * x, 2 * y), trace) << k;
    }
  }
  EXPECT_GT(points, 150);
  // The labels' glyphs have edges inside client pixels: somewhere in the
  // left labels a block of 2 x 2 device pixels is not of one colour.
  bool finer = false;
  for (int y = r.top - 10; y < r.bottom + 10 && !finer; ++y)
    for (int x = 0; x < r.left - 2 && !finer; ++x) {
      const QRgb p = d.pixel(2 * x, 2 * y);
      finer = d.pixel(2 * x + 1, 2 * y) != p || d.pixel(2 * x, 2 * y + 1) != p ||
              d.pixel(2 * x + 1, 2 * y + 1) != p;
    }
  EXPECT_TRUE(finer);
}

TEST(GraphPaint, SymmetricAxesPutTheZeroLinesInTheMiddleAndGridEvery100Pixels) {
  GraphFixture f;  // plot (70, 70, 1070, 1070), +-0.5 V, +-1 mA
  f.graph.Paint();
  EXPECT_EQ(f.graph.scales().xScale, 1000.0L);
  const QImage& im = f.graph.image();
  // Frame: outline on columns 70 and 1069, rows 70 and 1069.
  EXPECT_EQ(f.Pixel(70, 300), qRgb(0, 0, 0));
  EXPECT_EQ(f.Pixel(1069, 300), qRgb(0, 0, 0));
  EXPECT_EQ(f.Pixel(300, 1069), qRgb(0, 0, 0));
  EXPECT_NE(f.Pixel(1070, 300), qRgb(0, 0, 0));
  std::vector<int> every100{170, 270, 370, 470, 570, 670, 770, 870, 970};
  // Row 520 lies between grid rows: only the vertical lines cross it.
  EXPECT_EQ(ColumnsOf(im, 520, 71, 1069, f.Mark()), every100);
  EXPECT_EQ(RowsOf(im, 520, 71, 1069, f.Mark()), every100);
  // Everything else inside the frame is background.
  EXPECT_EQ(ColumnsOf(im, 520, 71, 1069, f.Background()).size(), 998u - every100.size());
}

TEST(GraphPaint, AxisWithoutZeroHasNoZeroLineAndGridFromTheLeftEdge) {
  for (int n : {2, 7, 10}) {
    GraphFixture f;
    f.derived.potentialAxis = test::Axis(0.2L, 0.8L, "V");
    f.derived.currentAxis = test::Axis(1e-3L, 2e-3L, "mA", 2, 1e-3L);
    f.display.graphSettings.partitionCount = static_cast<int16_t>(n);
    f.graph.Paint();
    // n - 1 vertical lines, the first one step right of the left edge.
    std::vector<int> columns = ColumnsOf(f.graph.image(), 71, 71, 1069, f.Mark());
    EXPECT_EQ(columns.size(), static_cast<std::size_t>(n - 1)) << n;
    EXPECT_EQ(columns.front(), 70 + RoundHalfEven(1000.0L / n)) << n;
    EXPECT_EQ(RowsOf(f.graph.image(), 71, 71, 1069, f.Mark()).size(), static_cast<std::size_t>(n - 1));
  }
}

TEST(GraphPaint, ZeroLinesStaySolidWhenTheGridIsHidden) {
  GraphFixture f;
  f.display.graphSettings.markStyle = 5;
  f.graph.Paint();
  EXPECT_EQ(ColumnsOf(f.graph.image(), 520, 71, 1069, f.Mark()), std::vector<int>{570});
  EXPECT_EQ(RowsOf(f.graph.image(), 520, 71, 1069, f.Mark()), std::vector<int>{570});
}

TEST(GraphPaint, DottedGridShowsTheBackgroundInItsGaps) {
  GraphFixture f;
  f.display.graphSettings.markStyle = 2;
  f.display.graphSettings.backgroundColour = Rgb{255, 255, 200, 0};
  f.graph.Paint();
  std::vector<int> marks = RowsOf(f.graph.image(), 170, 71, 1069, f.Mark());
  std::vector<int> gaps = RowsOf(f.graph.image(), 170, 71, 1069, f.Background());
  EXPECT_GT(marks.size(), 100u);
  EXPECT_GT(gaps.size(), 100u);
  EXPECT_EQ(marks.size() + gaps.size(), 998u);  // nothing else on the line
}

TEST(GraphPaint, FirstPointDrawsNothingAndTracesUseTheirPens) {
  GraphFixture f;
  f.Add(0, 0);
  f.graph.Paint();
  QImage one = f.graph.image();
  GraphFixture empty;
  empty.graph.Paint();
  EXPECT_EQ(one, empty.graph.image());

  // Two points: a red current segment (0 V, 0) -> (0.1 V, 0.5 mA) and a
  // blue frequency segment (0 V, 0 Hz) -> (0.1 V, -50 Hz).
  f.Add(0.1L, 0.5e-3L, -50);
  f.graph.Paint();
  EXPECT_EQ(f.Pixel(570, 570), qRgb(0, 0, 255));  // drawn last, on top
  EXPECT_EQ(f.Pixel(620, 445), qRgb(255, 0, 0));  // half-way (670, 320)
  EXPECT_EQ(f.Pixel(620, 695), qRgb(0, 0, 255));  // half-way (670, 820)
  // A segment leaves out its end pixel, whichever way it runs: (670, 320)
  // and (670, 820) keep the grid column.
  EXPECT_EQ(f.Pixel(670, 320), f.Mark());
  EXPECT_EQ(f.Pixel(670, 820), f.Mark());
  EXPECT_EQ(ColumnsOf(f.graph.image(), 819, 660, 680, qRgb(0, 0, 255)).size(), 1u);
  EXPECT_EQ(ColumnsOf(f.graph.image(), 820, 660, 680, qRgb(0, 0, 255)).size(), 0u);
}

TEST(GraphPaint, FrequencyFarAboveTheAxisEndsAtMinus32000AndIsClipped) {
  GraphFixture f;
  f.Add(0, 0, 0);
  f.Add(0.001L, 0, 1e12L);
  f.graph.Paint();
  EXPECT_EQ(f.graph.Transform().FrequencyY(1e12L), -32000);
  const QImage& im = f.graph.image();
  QRgb blue = qRgb(0, 0, 255);
  int inside = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 560; x < 580; ++x)
      if (im.pixel(x, y) == blue) {
        ASSERT_GE(y, 70) << "drawn above the plot at " << x;
        ++inside;
      }
  EXPECT_GE(inside, 500);  // from the zero row up to the top edge
  EXPECT_EQ(RowsOf(im, 570, 0, 70, blue).size(), 0u);
}

TEST(GraphPaint, MinimumPlotRectangle) {
  GraphFixture f;
  f.graph.OnSize(150, 90);
  EXPECT_EQ(f.graph.plotRect(), (PlotRect{70, 70, 100, 80}));
  f.display.graphSettings.partitionCount = 2;  // no grid line fits: only the zero lines
  f.graph.Paint();
  // The frame is drawn at (70, 70)-(100, 80) even where the client ends.
  const QImage& im = f.graph.image();
  EXPECT_EQ(im.size(), QSize(150, 90));
  EXPECT_EQ(RowsOf(im, 70, 60, 90, qRgb(0, 0, 0)), (std::vector<int>{70, 71, 72, 73, 74, 76, 77, 78, 79}));
  EXPECT_EQ(RowsOf(im, 99, 60, 90, qRgb(0, 0, 0)), (std::vector<int>{70, 71, 72, 73, 74, 76, 77, 78, 79}));
  EXPECT_EQ(f.Pixel(70, 75), f.Mark());  // the zero line runs over the frame
  EXPECT_EQ(ColumnsOf(im, 79, 60, 110, qRgb(0, 0, 0)).size(), 29u);  // 85 is the 0 V line
  EXPECT_EQ(f.graph.scales().xScale, 30.0L);
  // Traces stay inside: nothing red or blue outside the rectangle.
  for (int k = 0; k <= 20; ++k) f.Add(-0.6L + k * 0.06L, (k % 3 - 1) * 2e-3L, (k % 2) * 500.0L);
  f.graph.Paint();
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 150; ++x) {
      if (QRect(70, 70, 30, 10).contains(x, y)) continue;
      QRgb c = f.Pixel(x, y);
      ASSERT_TRUE(c != qRgb(255, 0, 0) && c != qRgb(0, 0, 255)) << x << "," << y;
    }
}

TEST(GraphPaint, FrameDrawingForgetsTheCursorAndKeepsTheResult) {
  GraphFixture f;
  f.Add(0, 0);
  f.Add(0.1L, 0.5e-3L);
  f.graph.Paint();
  f.graph.OnLeftButtonDown(670, 320, false);
  ASSERT_TRUE(f.graph.cursor().cursorShown);
  f.host.status[908] = "2.000 mC";
  f.graph.Paint();
  EXPECT_FALSE(f.graph.cursor().cursorShown);
  EXPECT_EQ(f.graph.cursor().cursorX, -1);
  EXPECT_EQ(f.graph.cursor().markerY, -1);
  for (int field = 903; field <= 907; ++field) EXPECT_EQ(f.host.status[field], "") << field;
  EXPECT_EQ(f.host.status[908], "2.000 mC");
}

TEST(GraphPaint, LiveTraceDrawsOnlyNewSegmentsAndMatchesTheFullRepaint) {
  GraphFixture f;
  f.graph.BeginLiveTrace();
  EXPECT_TRUE(f.graph.DrawNewPoints().isEmpty());
  for (int k = 0; k < 300; ++k) {
    f.Add(-0.3L + k * 0.002L, 0.8e-3L * std::sin(k / 20.0), 30.0 * std::cos(k / 30.0));
    if (k % 7 == 0) f.graph.DrawNewPoints();
  }
  QRect changed = f.graph.DrawNewPoints();
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(QRect(70, 70, 1000, 1000).contains(changed));
  EXPECT_EQ(f.graph.LivePointsDrawn(), 300u);
  QImage live = f.graph.image();
  f.graph.Paint();
  EXPECT_EQ(live, f.graph.image());
}

// The graph keeps its converted copy of the points between repaints: after
// every way the points can change other than appending, a repaint must draw
// the new points, exactly as a graph that never saw the old ones.
TEST(GraphPaint, RepaintAfterThePointsChangeDrawsTheNewPoints) {
  auto wave = [](GraphFixture& f, double phase) {
    for (int k = 0; k < 600; ++k)
      f.Add(-0.4L + k * 0.0013L, 0.9e-3L * std::sin(k / 25.0 + phase), 80.0 * std::cos(k / 40.0 + phase));
  };
  GraphFixture fresh;
  wave(fresh, 1.0);
  fresh.graph.Paint();

  using Change = void (*)(GraphFixture&, const PointCollection&);
  const std::pair<const char*, Change> changes[] = {
      {"clear", [](GraphFixture& f, const PointCollection& other) {
         f.points.Clear();
         for (const MeasurePoint& p : other) f.points.Append(p);
       }},
      {"copy", [](GraphFixture& f, const PointCollection& other) { f.points = other; }},
      {"move", [](GraphFixture& f, const PointCollection& other) {
         PointCollection moved = other;
         f.points = std::move(moved);
       }},
      {"swap", [](GraphFixture& f, const PointCollection& other) {
         PointCollection swapped = other;
         f.points.Swap(swapped);
       }},
  };
  for (const auto& [name, change] : changes) {
    GraphFixture f;
    wave(f, 0.0);
    f.graph.Paint();
    ASSERT_NE(f.graph.image(), fresh.graph.image()) << name;
    change(f, fresh.points);
    f.graph.Paint();
    EXPECT_EQ(f.graph.image(), fresh.graph.image()) << name;
  }
}

}  // namespace
}  // namespace kavro

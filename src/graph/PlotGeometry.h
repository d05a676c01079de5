// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plot geometry and value-to-pixel transforms of the graph. No Qt here: the
// rules are plain arithmetic on client-area pixels and are tested without a
// display.
//
// Pixel convention (that of the drawing calls the graph was laid out for):
// a rectangle (left, top, right, bottom) covers columns left..right-1 and
// rows top..bottom-1, and a line leaves out its end pixel.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/AxisScale.h"
#include "data/PointCollection.h"
#include "resources/Command.h"

namespace kavro {

struct PlotRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PlotRect&) const = default;
};

// (60, 40, width - 20, height - 25) when the window is set up.
PlotRect PlotRectAtSetUp(int clientWidth, int clientHeight);
// (70, 70, width - 100, height - 25) on every size change, with bottom at
// least 80 and right at least 100.
PlotRect PlotRectOnSize(int clientWidth, int clientHeight);

// Nearest integer, halves to even; saturates at the 32-bit range and gives
// 0 for a value that is not a number.
int32_t RoundHalfEven(long double v);

// Drawing coordinates are kept within what 16-bit device coordinates could
// hold; the frequency y is clamped to it by rule, x and the current y only
// when a point lies absurdly far off its axis.
constexpr int32_t kCoordinateLimit = 32000;
inline int32_t ClampCoordinate(int64_t v) {
  return static_cast<int32_t>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// rounded((a - b) * s), the same result as RoundHalfEven in extended
// precision. The double computation is off by less than 1e-15 (|a| + |b|)
// |s| (a few roundings of 2^-53 each), so unless its fraction lies that
// close to a half it rounds the same way; the close cases and huge values
// are done again in extended precision. Inline: it runs three times for
// every plotted point.
inline int32_t ScaledRound(long double a, long double b, long double s) {
  const double ad = static_cast<double>(a), bd = static_cast<double>(b), sd = static_cast<double>(s);
  const double v = (ad - bd) * sd;
  if (v > -1e9 && v < 1e9) {
    const double bound = (std::fabs(ad) + std::fabs(bd)) * std::fabs(sd) * 1e-15 + 1e-12;
    // The nearest integer (the default rounding mode) and how far v lies
    // from the half between two integers, both exact in double.
    const double nearest = std::rint(v);
    const double off = v - nearest;
    if (0.5 - std::fabs(off) > bound) return static_cast<int32_t>(nearest);
  }
  return RoundHalfEven((a - b) * s);
}

// Axis ends in base units: E volts (left, right), I amperes and F hertz of
// frequency change (bottom, top).
struct AxisLimits {
  long double emin = 0, emax = 1, imin = 0, imax = 1, fmin = 0, fmax = 1;
  static AxisLimits Of(const AxisScale& potential, const AxisScale& current,
                       const AxisScale& frequency);
};

// Pixels per volt, per ampere and per hertz, each held at the precision of
// the 6-byte real. An axis of zero width gives a scale of 0 rather than a
// division by zero.
struct PlotScales {
  long double xScale = 0;
  long double currentScale = 0;
  long double frequencyScale = 0;
};
PlotScales ComputeScales(const PlotRect& r, const AxisLimits& a);

struct PlotTransform {
  PlotRect rect;
  AxisLimits axes;
  PlotScales scales;

  // Summed in 64 bits: a point 2^31 pixels off its axis (a damaged file)
  // lands on the edge it lies beyond, not on the other one.
  int32_t X(long double e) const {
    return ClampCoordinate(int64_t{rect.left} + ScaledRound(e, axes.emin, scales.xScale));
  }
  int32_t CurrentY(long double i) const {
    return ClampCoordinate(int64_t{rect.bottom} - ScaledRound(i, axes.imin, scales.currentScale));
  }
  // Clamped to +-32000.
  int32_t FrequencyY(long double fdiff) const { return ClampCoordinate(FrequencyYUnclamped(fdiff)); }
  // Not clamped (the cursor of the frequency trace); saturates at 32 bits.
  int32_t FrequencyYUnclamped(long double fdiff) const {
    int64_t y = int64_t{rect.bottom} - ScaledRound(fdiff, axes.fmin, scales.frequencyScale);
    return y < INT32_MIN ? INT32_MIN : y > INT32_MAX ? INT32_MAX : static_cast<int32_t>(y);
  }
  int32_t XZero() const;  // column of 0 V
  int32_t YZero() const;  // row of 0 A
  bool StrictlyInside(int x, int y) const;
};

// The three pixel positions of a plotted point.
struct PixelPoint {
  int32_t x, currentY, frequencyY;
};

// Columns of the vertical and rows of the horizontal partition-grid lines:
// anchored at 0 V / 0 A when they lie in the plot, else at the left / top
// edge, n intervals across each axis.
std::vector<int32_t> GridColumns(const PlotTransform& t, int n);
std::vector<int32_t> GridRows(const PlotTransform& t, int n);

// The grid lines of one axis from pixel `low` to `high` about `anchor`,
// each with its signed number of steps from the anchor (1, 2, ... towards
// `high`, -1, -2, ... towards `low`), in the order they are drawn.
struct GridLine {
  int32_t position;
  int step;
};
std::vector<GridLine> GridLines(int low, int high, int32_t anchor, int n);
// The anchors GridColumns and GridRows use: the zero line when it lies in
// the plot, else the left or top edge.
int32_t ColumnAnchor(const PlotTransform& t);
int32_t RowAnchor(const PlotTransform& t);

// The potential and current under client column x and row y, held at
// 6-byte-real precision as the stored points are.
long double ClickPotential(const PlotTransform& t, int x);
long double ClickCurrent(const PlotTransform& t, int y);

// Index of the point a click at (x, y) selects: among the points whose
// potential lies strictly within one potential step of the click, the one
// nearest in current (lowest index on ties); the last point when none
// qualifies; -1 for an empty collection.
int NearestPoint(const PointCollection& points, const PlotTransform& t,
                 long double potentialStep, int x, int y);


// What a double-click at (x, y) does: the commands it performs, in order,
// and then, for a double-click inside the plot, the repaint of the graph.
struct DoubleClick {
  std::vector<Command> commands;
  bool repaint = false;
  bool operator==(const DoubleClick&) const = default;
};
DoubleClick DoubleClickActions(const PlotRect& r, int x, int y);

}  // namespace kavro

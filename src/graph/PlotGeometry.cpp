// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/PlotGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/Real48.h"

namespace kavro {

namespace {

int16_t Narrow(int v) {
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(v);
}

// Pixels of one axis per unit of its value; 0 for an axis of no width.
long double ScaleOf(int pixels, long double low, long double high) {
  long double width = high - low;
  if (width == 0 || !std::isfinite(width)) return 0;
  return RoundToReal48(pixels / width);
}

}  // namespace

PlotRect PlotRectAtSetUp(int clientWidth, int clientHeight) {
  return {60, 40, Narrow(clientWidth - 20), Narrow(clientHeight - 25)};
}

PlotRect PlotRectOnSize(int clientWidth, int clientHeight) {
  PlotRect r{70, 70, Narrow(clientWidth - 100), Narrow(clientHeight - 25)};
  if (r.bottom < 80) r.bottom = 80;
  if (r.right < 100) r.right = 100;
  return r;
}

int32_t RoundHalfEven(long double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  // The default rounding mode rounds to nearest, halves to even.
  return static_cast<int32_t>(std::nearbyint(v));
}

AxisLimits AxisLimits::Of(const AxisScale& potential, const AxisScale& current,
                          const AxisScale& frequency) {
  return {potential.min, potential.max, current.min, current.max, frequency.min, frequency.max};
}

PlotScales ComputeScales(const PlotRect& r, const AxisLimits& a) {
  PlotScales s;
  s.xScale = ScaleOf(r.right - r.left, a.emin, a.emax);
  s.currentScale = ScaleOf(r.bottom - r.top, a.imin, a.imax);
  s.frequencyScale = ScaleOf(r.bottom - r.top, a.fmin, a.fmax);
  return s;
}

int32_t PlotTransform::XZero() const {
  return ClampCoordinate(int64_t{rect.left} - RoundHalfEven(axes.emin * scales.xScale));
}

int32_t PlotTransform::YZero() const {
  return ClampCoordinate(int64_t{rect.bottom} + RoundHalfEven(axes.imin * scales.currentScale));
}

bool PlotTransform::StrictlyInside(int x, int y) const {
  return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

std::vector<GridLine> GridLines(int low, int high, int32_t anchor, int n) {
  // A partition count below 1 (a damaged settings file) or an axis of no
  // width draws no grid; otherwise at most n lines lie on each side of the
  // anchor.
  std::vector<GridLine> out;
  if (n < 1 || high <= low) return out;
  long double step = static_cast<long double>(high - low) / n;
  for (int k = 1; k <= n; ++k) {
    int32_t p = anchor + RoundHalfEven(k * step);
    if (p >= high) break;
    out.push_back({p, k});
  }
  for (int k = 1; k <= n; ++k) {
    int32_t p = anchor - RoundHalfEven(k * step);
    if (p <= low) break;
    out.push_back({p, -k});
  }
  return out;
}

namespace {

std::vector<int32_t> Positions(const std::vector<GridLine>& lines) {
  std::vector<int32_t> out;
  out.reserve(lines.size());
  for (const GridLine& line : lines) out.push_back(line.position);
  return out;
}

}  // namespace

int32_t ColumnAnchor(const PlotTransform& t) {
  int32_t zero = t.XZero();
  return (t.rect.left <= zero && zero <= t.rect.right) ? zero : t.rect.left;
}

int32_t RowAnchor(const PlotTransform& t) {
  int32_t zero = t.YZero();
  return (t.rect.top <= zero && zero <= t.rect.bottom) ? zero : t.rect.top;
}

std::vector<int32_t> GridColumns(const PlotTransform& t, int n) {
  return Positions(GridLines(t.rect.left, t.rect.right, ColumnAnchor(t), n));
}

std::vector<int32_t> GridRows(const PlotTransform& t, int n) {
  return Positions(GridLines(t.rect.top, t.rect.bottom, RowAnchor(t), n));
}

long double ClickPotential(const PlotTransform& t, int x) {
  const PlotRect& r = t.rect;
  const AxisLimits& a = t.axes;
  if (r.right == r.left) return a.emin;
  return RoundToReal48(a.emin + static_cast<long double>(x - r.left) * (a.emax - a.emin) / (r.right - r.left));
}

long double ClickCurrent(const PlotTransform& t, int y) {
  const PlotRect& r = t.rect;
  const AxisLimits& a = t.axes;
  if (r.bottom == r.top) return a.imin;
  return RoundToReal48(a.imin + static_cast<long double>(r.bottom - y) * (a.imax - a.imin) / (r.bottom - r.top));
}

int NearestPoint(const PointCollection& points, const PlotTransform& t,
                 long double potentialStep, int x, int y) {
  std::size_t count = points.size();
  if (count == 0) return -1;
  const long double ec = ClickPotential(t, x);
  const long double ic = ClickCurrent(t, y);
  long double best = 10000000.0L;
  int result = static_cast<int>(count) - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const MeasurePoint& p = points[k];
    long double di = std::fabs(p.current - ic);
    if (std::fabs(p.potential - ec) < potentialStep && di < best) {
      best = di;
      result = static_cast<int>(k);
    }
  }
  return result;
}

DoubleClick DoubleClickActions(const PlotRect& r, int x, int y) {
  DoubleClick out;
  bool besidePlot = r.top <= y && y <= r.bottom;
  bool underPlot = r.left <= x && x <= r.right;
  if (x < r.left && besidePlot) out.commands.push_back(Command::CurrentRange);      // current labels
  if (underPlot && y >= r.bottom) out.commands.push_back(Command::PotentialRange);  // potential labels
  if (x >= r.right && besidePlot) out.commands.push_back(Command::FrequencyRange);  // frequency labels
  if (90 <= x && x <= 170 && y <= 24) out.commands.push_back(Command::SweepSpeed);  // sweep-speed field
  out.repaint = underPlot && besidePlot;  // inside
  return out;
}

}  // namespace kavro

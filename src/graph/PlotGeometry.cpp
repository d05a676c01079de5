#include "graph/PlotGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
  // Adding and taking away 1.5 * 2^63 leaves no fraction bits in the 64-bit
  // mantissa, so the sum rounds to an integer in the default rounding mode:
  // to nearest, halves to even. Much cheaper per point than nearbyintl, and
  // the integer converts exactly through a double.
  constexpr long double kMagic = 0x1.8p63L;
  volatile long double sum = v + kMagic;
  long double r = sum - kMagic;
  return static_cast<int32_t>(static_cast<double>(r));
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
  return ClampCoordinate(rect.left - RoundHalfEven(axes.emin * scales.xScale));
}

int32_t PlotTransform::YZero() const {
  return ClampCoordinate(rect.bottom + RoundHalfEven(axes.imin * scales.currentScale));
}

bool PlotTransform::StrictlyInside(int x, int y) const {
  return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

namespace {

// The x87 extended value as a double with its mantissa cut to 53 bits
// (off by less than 2^-52 relative), from its bytes: much cheaper than an
// x87 load and store per value. Values beyond the double range become
// infinite and a not-a-number stays one, so the callers' range test sends
// them to the exact path; extended subnormals become 0.
inline double ToDoubleFast(const long double& x) {
  static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended precision");
  uint64_t mantissa;
  uint16_t top;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&top, reinterpret_cast<const char*>(&x) + 8, 2);
  const uint64_t sign = uint64_t{top & 0x8000u} << 48;
  const int exponent = top & 0x7FFF;
  uint64_t bits;
  if (exponent == 0 || (mantissa >> 63) == 0) {
    bits = sign;  // zero, subnormal or unnormal: 0
  } else if (exponent == 0x7FFF) {
    bits = sign | (uint64_t{0x7FF} << 52) | ((mantissa << 1) >> 12);  // inf or nan
  } else {
    const int e = exponent - 16383 + 1023;
    if (e >= 0x7FF) bits = sign | (uint64_t{0x7FF} << 52);
    else if (e <= 0) bits = sign;
    else bits = sign | (uint64_t(e) << 52) | ((mantissa << 1) >> 12);
  }
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// rounded((value - offset - low) * scale) as in extended precision: the
// double shortcut with the constants converted once, and the exact
// computation for results whose double is too close to a half (within the
// bound of its roundings: a few times 2^-53 of the magnitudes involved)
// or out of range.
struct AxisRound {
  long double low, scale;
  double lowD, scaleD, absScale, absLow;
  AxisRound(long double l, long double s)
      : low(l), scale(s), lowD(static_cast<double>(l)), scaleD(static_cast<double>(s)),
        absScale(std::fabs(static_cast<double>(s))), absLow(std::fabs(static_cast<double>(l))) {}
  int32_t operator()(const long double& value, const long double& offset, double offsetD) const {
    const double a = ToDoubleFast(value);
    const double v = ((a - offsetD) - lowD) * scaleD;
    if (v > -1e9 && v < 1e9) {
      // Adding and taking away 1.5 * 2^52 rounds a double to an integer,
      // halves to even, without a branch on the fraction.
      constexpr double kMagic = 6755399441055744.0;
      const double r = (v + kMagic) - kMagic;
      const double bound = (std::fabs(a) + std::fabs(offsetD) + absLow) * absScale * 2e-15 + 1e-12;
      if (std::fabs(std::fabs(v - r) - 0.5) > bound) return static_cast<int32_t>(r);
    }
    return RoundHalfEven(((value - offset) - low) * scale);
  }
};

}  // namespace

void TransformPoints(const PlotTransform& t, const MeasurePoint* points, std::size_t count,
                     long double f0, PixelPoint* out) {
  const AxisRound x(t.axes.emin, t.scales.xScale);
  const AxisRound current(t.axes.imin, t.scales.currentScale);
  const AxisRound frequency(t.axes.fmin, t.scales.frequencyScale);
  const long double zero = 0;
  const double f0D = static_cast<double>(f0);
  const int64_t left = t.rect.left, bottom = t.rect.bottom;
  for (std::size_t k = 0; k < count; ++k) {
    const MeasurePoint& p = points[k];
    int64_t fy = bottom - frequency(p.frequency, f0, f0D);
    out[k] = {ClampCoordinate(static_cast<int32_t>(left + x(p.potential, zero, 0))),
              ClampCoordinate(static_cast<int32_t>(bottom - current(p.current, zero, 0))),
              static_cast<int32_t>(std::clamp<int64_t>(fy, -kCoordinateLimit, kCoordinateLimit))};
  }
}

namespace {

// Grid positions on one axis from low to high edge. A partition count
// below 1 (a damaged settings file) or an axis of no width draws no grid;
// otherwise at most n lines lie on each side of the anchor.
std::vector<int32_t> GridPositions(int low, int high, int32_t anchor, int n) {
  std::vector<int32_t> out;
  if (n < 1 || high <= low) return out;
  long double step = static_cast<long double>(high - low) / n;
  for (int k = 1; k <= n; ++k) {
    int32_t p = anchor + RoundHalfEven(k * step);
    if (p >= high) break;
    out.push_back(p);
  }
  for (int k = 1; k <= n; ++k) {
    int32_t p = anchor - RoundHalfEven(k * step);
    if (p <= low) break;
    out.push_back(p);
  }
  return out;
}

}  // namespace

std::vector<int32_t> GridColumns(const PlotTransform& t, int n) {
  int32_t zero = t.XZero();
  int32_t anchor = (t.rect.left <= zero && zero <= t.rect.right) ? zero : t.rect.left;
  return GridPositions(t.rect.left, t.rect.right, anchor, n);
}

std::vector<int32_t> GridRows(const PlotTransform& t, int n) {
  int32_t zero = t.YZero();
  int32_t anchor = (t.rect.top <= zero && zero <= t.rect.bottom) ? zero : t.rect.top;
  return GridPositions(t.rect.top, t.rect.bottom, anchor, n);
}

int NearestPoint(const PointCollection& points, const PlotTransform& t,
                 long double potentialStep, int x, int y) {
  std::size_t count = points.size();
  if (count == 0) return -1;
  const PlotRect& r = t.rect;
  const AxisLimits& a = t.axes;
  long double ec = a.emin;
  if (r.right != r.left)
    ec = RoundToReal48(a.emin + static_cast<long double>(x - r.left) * (a.emax - a.emin) /
                                    (r.right - r.left));
  long double ic = a.imin;
  if (r.bottom != r.top)
    ic = RoundToReal48(a.imin + static_cast<long double>(r.bottom - y) * (a.imax - a.imin) /
                                    (r.bottom - r.top));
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

std::string FixedText20(long double value, int decimals) {
  if (decimals < 0) decimals = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, value);
  std::string s(buffer);
  if (s.size() > 20) s.resize(20);
  return s;
}

std::string AxisReadOut(long double value, const AxisScale& axis, int extraDecimals) {
  long double divisor = axis.divisor != 0 ? axis.divisor : 1;
  return FixedText20(value / divisor, axis.decimals + extraDecimals) + " " + axis.unitText;
}

std::vector<int> DoubleClickActions(const PlotRect& r, int x, int y) {
  std::vector<int> out;
  bool besidePlot = r.top <= y && y <= r.bottom;
  bool underPlot = r.left <= x && x <= r.right;
  if (x < r.left && besidePlot) out.push_back(302);   // current labels
  if (underPlot && y >= r.bottom) out.push_back(301);  // potential labels
  if (x >= r.right && besidePlot) out.push_back(303);  // frequency labels
  if (90 <= x && x <= 170 && y <= 24) out.push_back(304);  // sweep-speed field
  if (underPlot && besidePlot) out.push_back(0);       // inside: repaint
  return out;
}

}  // namespace kavro

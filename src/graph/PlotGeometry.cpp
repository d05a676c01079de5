#include "graph/PlotGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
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
  return ClampCoordinate(int64_t{rect.left} - RoundHalfEven(axes.emin * scales.xScale));
}

int32_t PlotTransform::YZero() const {
  return ClampCoordinate(int64_t{rect.bottom} + RoundHalfEven(axes.imin * scales.currentScale));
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
  const int e = exponent - 16383 + 1023;
  const uint64_t fraction = (mantissa << 1) >> 12;
  // Selects rather than branches, the later ones taking precedence: a
  // normal value, then too large (infinite; inf or nan keep their
  // fraction), then zero, subnormal, unnormal or too small (0).
  uint64_t bits = sign | (static_cast<uint64_t>(e) << 52) | fraction;
  const uint64_t huge = sign | (uint64_t{0x7FF} << 52) | (exponent == 0x7FFF ? fraction : 0);
  bits = e >= 0x7FF ? huge : bits;
  bits = (e <= 0 || (mantissa >> 63) == 0) ? sign : bits;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// ToDoubleFast for a zero or a normal value within the double range, the
// usual cases; `odd` becomes non-zero for any other value, which
// ToDoubleFast must then convert instead. No branch, so a block of values
// converts at the speed of its loads.
inline double ToDoubleOrdinary(const long double& x, uint64_t& odd) {
  uint64_t mantissa;
  uint16_t top;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&top, reinterpret_cast<const char*>(&x) + 8, 2);
  const uint32_t exponent = top & 0x7FFFu;
  const uint32_t e = exponent - (16383u - 1023u);  // the double's exponent, 1..0x7FE when normal
  const uint64_t sign = uint64_t{top & 0x8000u} << 48;
  const uint64_t zero = 0 - static_cast<uint64_t>((mantissa | exponent) == 0);  // all ones for +-0
  odd |= ~zero & (static_cast<uint64_t>(e - 1u >= 0x7FEu) | ((mantissa >> 63) ^ 1u));
  const uint64_t bits =
      sign | ((static_cast<uint64_t>(e & 0x7FFu) << 52 | ((mantissa << 1) >> 12)) & ~zero);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// rounded((value - offset - low) * scale) as in extended precision, for a
// block of values already converted to double: the double shortcut with
// the constants converted once, in a loop without branches that the
// compiler vectorises, and a mark on every result whose double is too close
// to a half (within the bound of its roundings: a few times 2^-53 of the
// magnitudes involved) or out of range; Exact() does those again in
// extended precision.
struct AxisRound {
  long double low, scale;
  double lowD, scaleD, absScale, absLow;
  AxisRound(long double l, long double s)
      : low(l), scale(s), lowD(static_cast<double>(l)), scaleD(static_cast<double>(s)),
        absScale(std::fabs(static_cast<double>(s))), absLow(std::fabs(static_cast<double>(l))) {}
  // out[k] for k < n; redo[k] is all ones where out[k] must be done again.
  // Two values at a time in SSE2 (part of every x86-64): a and out hold an
  // even number of entries, the one past n when n is odd being ignored.
  void Block(const double* a, std::size_t n, double offsetD, int32_t* out, int64_t* redo) const {
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d offset = _mm_set1_pd(offsetD), lowV = _mm_set1_pd(lowD),
                  scaleV = _mm_set1_pd(scaleD), absScaleV = _mm_set1_pd(absScale),
                  absOffsetLow = _mm_set1_pd(std::fabs(offsetD)), absLowV = _mm_set1_pd(absLow);
    // Adding and taking away 1.5 * 2^52 rounds a double to an integer,
    // halves to even, without a branch on the fraction.
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d half = _mm_set1_pd(0.5), relative = _mm_set1_pd(2e-15),
                  absolute = _mm_set1_pd(1e-12), lo = _mm_set1_pd(-1e9), hi = _mm_set1_pd(1e9);
    for (std::size_t k = 0; k < n; k += 2) {
      const __m128d av = _mm_loadu_pd(a + k);
      // v = ((a - offset) - low) * scale, r = v rounded
      const __m128d v = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(av, offset), lowV), scaleV);
      const __m128d r = _mm_sub_pd(_mm_add_pd(v, magic), magic);
      // bound = ((|a| + |offset|) + |low|) |scale| 2e-15 + 1e-12
      const __m128d bound = _mm_add_pd(
          _mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_and_pd(av, absMask), absOffsetLow), absLowV),
                                absScaleV),
                     relative),
          absolute);
      const __m128d fromHalf =
          _mm_and_pd(_mm_sub_pd(_mm_and_pd(_mm_sub_pd(v, r), absMask), half), absMask);
      // All compares are false for a not-a-number: it is redone.
      const __m128d ok = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(v, lo), _mm_cmplt_pd(v, hi)),
                                    _mm_cmpgt_pd(fromHalf, bound));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_cvttpd_epi32(_mm_and_pd(r, ok)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(redo + k),
                       _mm_castpd_si128(_mm_andnot_pd(ok, _mm_castsi128_pd(_mm_set1_epi32(-1)))));
    }
  }
  int32_t Exact(const long double& value, const long double& offset) const {
    return RoundHalfEven(((value - offset) - low) * scale);
  }
};

// The values of n points into double columns: the branch-free conversion,
// or ToDoubleFast for all of them when one value is out of the ordinary.
void ConvertPoints(const MeasurePoint* p, std::size_t n, double* e, double* i, double* f) {
  uint64_t odd = 0;
  for (std::size_t k = 0; k < n; ++k) {
    e[k] = ToDoubleOrdinary(p[k].potential, odd);
    i[k] = ToDoubleOrdinary(p[k].current, odd);
    f[k] = ToDoubleOrdinary(p[k].frequency, odd);
  }
  if (odd != 0) {
    for (std::size_t k = 0; k < n; ++k) {
      e[k] = ToDoubleFast(p[k].potential);
      i[k] = ToDoubleFast(p[k].current);
      f[k] = ToDoubleFast(p[k].frequency);
    }
  }
}

constexpr std::size_t kChunk = 256;
static_assert(kChunk % 2 == 0, "AxisRound::Block works on pairs");

// The three rounding constants of a transform, made once per call.
struct PointRounding {
  AxisRound x, current, frequency;
  long double f0;
  double f0D;
  int32_t left, bottom;
  PointRounding(const PlotTransform& t, long double f0_)
      : x(t.axes.emin, t.scales.xScale), current(t.axes.imin, t.scales.currentScale),
        frequency(t.axes.fmin, t.scales.frequencyScale), f0(f0_), f0D(static_cast<double>(f0_)),
        left(t.rect.left), bottom(t.rect.bottom) {}

  // Pixel positions of n <= kChunk points from their double columns (with
  // entry n readable when n is odd), each column rounded in one pass and
  // the few marked results redone exactly from the points.
  void Chunk(const MeasurePoint* p, const double* e, const double* i, const double* f, std::size_t n,
             PixelPoint* o) const {
    int32_t xr[kChunk], cr[kChunk], fr[kChunk];
    int64_t xRedo[kChunk], cRedo[kChunk], fRedo[kChunk];
    x.Block(e, n, 0, xr, xRedo);
    current.Block(i, n, 0, cr, cRedo);
    frequency.Block(f, n, f0D, fr, fRedo);
    int64_t anyRedo = 0;
    for (std::size_t k = 0; k < n; ++k) anyRedo |= xRedo[k] | cRedo[k] | fRedo[k];
    if (anyRedo != 0) {
      for (std::size_t k = 0; k < n; ++k) {
        if (xRedo[k]) xr[k] = x.Exact(p[k].potential, 0);
        if (cRedo[k]) cr[k] = current.Exact(p[k].current, 0);
        if (fRedo[k]) fr[k] = frequency.Exact(p[k].frequency, f0);
      }
    }
    // The pixel positions as X, CurrentY and FrequencyY give them: limiting
    // each rounded value to +-70000 first gives the same clamped pixel
    // (|left|, |bottom| < 32768) and keeps the sums in 32 bits.
    for (std::size_t k = 0; k < n; ++k) {
      o[k] = {ClampCoordinate(left + std::clamp<int32_t>(xr[k], -70000, 70000)),
              ClampCoordinate(bottom - std::clamp<int32_t>(cr[k], -70000, 70000)),
              ClampCoordinate(bottom - std::clamp<int32_t>(fr[k], -70000, 70000))};
    }
  }
};

}  // namespace

void TransformPoints(const PlotTransform& t, const MeasurePoint* points, std::size_t count,
                     long double f0, PixelPoint* out) {
  const PointRounding rounding(t, f0);
  double e[kChunk], i[kChunk], f[kChunk];
  for (std::size_t base = 0; base < count; base += kChunk) {
    const std::size_t n = std::min(kChunk, count - base);
    ConvertPoints(points + base, n, e, i, f);
    if (n % 2 != 0) e[n] = i[n] = f[n] = 0;  // the ignored partner of the last pair
    rounding.Chunk(points + base, e, i, f, n, out + base);
  }
}

void TransformPoints(const PlotTransform& t, const MeasurePoint* points, const PointColumns& columns,
                     std::size_t first, std::size_t last, long double f0, PixelPoint* out) {
  const PointRounding rounding(t, f0);
  for (std::size_t base = first; base < last; base += kChunk) {
    const std::size_t n = std::min(kChunk, last - base);
    rounding.Chunk(points + base, columns.potential() + base, columns.current() + base,
                   columns.frequency() + base, n, out + (base - first));
  }
}

std::size_t PointColumns::Update(const PointCollection& points) {
  if (source_ != &points || generation_ != points.generation()) {
    source_ = &points;
    generation_ = points.generation();
    count_ = 0;
  }
  const std::size_t n = points.size();
  if (n <= count_) return count_;
  // One entry more than the points: the partner of an odd last pair.
  e_.resize(n + 1);
  i_.resize(n + 1);
  f_.resize(n + 1);
  ConvertPoints(points.begin() + count_, n - count_, e_.data() + count_, i_.data() + count_,
                f_.data() + count_);
  e_[n] = i_[n] = f_[n] = 0;
  count_ = n;
  return count_;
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

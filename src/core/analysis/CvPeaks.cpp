// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/CvPeaks.h"

#include <algorithm>
#include <cmath>

#include "analysis/LeastSquares.h"

namespace kavro {

namespace {

constexpr long double kGasConstant = 8.314462618L;  // J/(mol K)
constexpr long double kFaraday = 96485.33212L;      // C/mol

// Windows of the search, in the wave's half-peak width |Ep - Ep/2|, which
// is 2.218 RT/nF for a Nernstian wave and wider for a slow one, so that the
// windows widen with the wave.
constexpr long double kNernstianWidth = 2.218L;  // RT/nF
constexpr long double kFootBeforePeak = 3.2L;    // fit ends 6 RT/nF before E1/2 of a Nernstian wave
constexpr long double kShortFootBeforePeak = 2.3L;  // at least 4 RT/nF before E1/2
constexpr long double kTailAfterPeak = 1.35L;    // the tail fit starts 3 RT/nF past Ep
constexpr long double kTailAfterPeakNearVertex = 0.45L;  // 1 RT/nF, where the vertex is close
constexpr std::size_t kTailPoints = 5;           // the fewest a tail is fitted to
constexpr long double kTailOriginBefore = 6.8L;  // t0 searched from 15 RT/nF before Ep
constexpr int kWidthPasses = 3;
constexpr long double kInsideTail = 0.1L;        // of the wave's net peak current, at the vertex                  // foot found again from the width above the new line
constexpr int kSkippedAfterVertex = 3;            // points left out after a vertex or the start
constexpr int kLeastFitPoints = 5;
constexpr long double kEpSpreadWanted = 0.02L;    // RT/F: 0.5 mV, Ep's error the fit aims at

using Line = FittedLine;

// The branch's points as the search sees them: potential, the current
// less the background, and the current turned so that the branch's peak is
// a maximum (anodic +i, cathodic -i).
struct BranchData {
  SweepBranch branch;
  long double sign = 1;
  long double step = 0;  // V per point, signed
  std::vector<long double> e, i;
  int n() const { return int(e.size()); }
};

BranchData Gather(const PointCollection& points, const SweepBranch& b, long double background) {
  BranchData d;
  d.branch = b;
  d.sign = b.direction == SweepDirection::Anodic ? 1 : -1;
  for (int k = b.lo; k <= b.hi; ++k) {
    d.e.push_back(points[k].potential);
    d.i.push_back(points[k].current - background);
  }
  if (b.hi > b.lo) d.step = (d.e.back() - d.e.front()) / (b.hi - b.lo);
  return d;
}

// Point-to-point noise of a current: the spread of the second differences
// (robust: 1.4826 times their median absolute value), which the smooth
// curve hardly feeds, is sqrt(6) sigma; a difference of two points spreads
// sqrt(2) sigma.
long double DifferenceNoise(const std::vector<long double>& i) {
  if (i.size() < 3) return 0;
  std::vector<long double> d2;
  for (std::size_t k = 1; k + 1 < i.size(); ++k) d2.push_back(std::fabs(i[k + 1] - 2 * i[k] + i[k - 1]));
  std::nth_element(d2.begin(), d2.begin() + d2.size() / 2, d2.end());
  const long double sigma = 1.4826L * d2[d2.size() / 2] / std::sqrt(6.0L);
  return std::sqrt(2.0L) * sigma;
}

// Interior maxima of z (smoothed) that it rises to and falls from by more than
// `threshold` (walking each way to a higher point or the branch's end),
// the first `skip` points left out as candidates. In the order of z.
std::vector<int> ProminentMaxima(const std::vector<long double>& raw, int skip, long double threshold,
                                 int half) {
  // Searched on the running mean over the fit's window (about RT/F), so
  // that single noisy points rise and fall by a fifth of their noise while
  // a wave, some 4 RT/F wide, keeps its height.
  std::vector<long double> z(raw.size());
  for (int k = 0; k < int(raw.size()); ++k) {
    const int from = std::max(0, k - half), to = std::min(int(raw.size()) - 1, k + half);
    long double sum = 0;
    for (int j = from; j <= to; ++j) sum += raw[j];
    z[k] = sum / (to - from + 1);
  }
  std::vector<int> found;
  const int n = int(z.size());
  for (int k = std::max(1, skip); k < n - 1; ++k) {
    if (!(z[k] >= z[k - 1] && z[k] > z[k + 1])) continue;
    long double leftMin = z[k], rightMin = z[k];
    int j = k - 1;
    for (; j >= 0 && z[j] <= z[k]; --j) leftMin = std::min(leftMin, z[j]);
    for (j = k + 1; j < n && z[j] <= z[k]; ++j) rightMin = std::min(rightMin, z[j]);
    if (z[k] - leftMin > threshold && z[k] - rightMin > threshold) found.push_back(k);
  }
  return found;
}

// The tail of a wave after its peak, a + b / sqrt(t - t0), t in points.
struct Tail {
  long double a = 0, b = 0, t0 = 0;
  long double residual = 0;  // sum of squares of the fit
  long double operator()(long double t) const { return a + b / std::sqrt(t - t0); }
};

// Least squares in a and b for each t0 of a search over t0 (two grids,
// the second around the best of the first).
bool FitTail(const std::vector<long double>& t, const std::vector<long double>& y,
             long double t0Low, long double t0High, Tail& best) {
  if (t.size() < std::size_t(kLeastFitPoints) || !(t0High > t0Low)) return false;
  long double bestResidual = -1;
  auto evaluate = [&](long double t0) {
    std::vector<long double> g(t.size());
    for (std::size_t k = 0; k < t.size(); ++k) g[k] = 1 / std::sqrt(t[k] - t0);
    const Line line = FitLine(g, y);
    long double r = 0;
    for (std::size_t k = 0; k < t.size(); ++k) r += std::pow(y[k] - line(g[k]), 2);
    if (bestResidual < 0 || r < bestResidual) {
      bestResidual = r;
      best = {line.intercept, line.slope, t0, r};
    }
  };
  constexpr int kGrid = 80;
  long double lo = t0Low, hi = t0High;
  for (int pass = 0; pass < 2; ++pass) {
    const long double width = (hi - lo) / kGrid;
    for (int k = 0; k <= kGrid; ++k) evaluate(lo + width * k);
    lo = std::max(t0Low, best.t0 - width);
    hi = std::min(t0High, best.t0 + width);
  }
  return true;
}



struct Baseline {
  BaselineKind kind = BaselineKind::None;
  Line line;      // in potential, for the straight baselines
  Tail tail;      // in points from the branch's first point, for the tail
  long double jump = 0;  // the tail's step at the vertex (the double layer turning)
  long double rms = 0;   // the fit's residual (A rms): a peak stands out by more than it
  // The previous wave continued as though the potential were held at the
  // vertex, at each point of the branch (Tail, when not empty): between
  // points, on the line joining them.
  std::vector<long double> held;
  long double At(long double potential, long double pointsFromStart) const {
    switch (kind) {
      case BaselineKind::BeforeFoot:
      case BaselineKind::UserRegion:
        return line(potential);
      case BaselineKind::Tail:
        if (!held.empty()) {
          const long double t = std::clamp<long double>(pointsFromStart, 0, held.size() - 1);
          const std::size_t k = std::min(std::size_t(t), held.size() - 1);
          const long double next = k + 1 < held.size() ? held[k + 1] : held[k];
          return held[k] + (t - k) * (next - held[k]);
        }
        return tail(pointsFromStart) + jump;
      case BaselineKind::None:
        break;
    }
    return 0;
  }
};

// What a branch hands on to the next across its vertex.
struct Handed {
  bool valid = false;
  BranchData data;
  std::vector<CvPeak> peaks;
  Baseline base;
};

bool LineOver(const BranchData& d, int from, int to, Line& line) {
  std::vector<long double> e, i;
  for (int k = std::max(0, from); k <= std::min(to, d.n() - 1); ++k) {
    e.push_back(d.e[k]);
    i.push_back(d.i[k]);
  }
  line = FitLine(e, i);
  return int(e.size()) >= kLeastFitPoints && line.valid;
}

// The points of the branch before `peakPotential` by `before` (in V, along
// the sweep), after the first points.
// The last point of the branch before `peakPotential` by `before` (in V,
// along the sweep); -1 with fewer than kLeastFitPoints after the first points.
int FootEnd(const BranchData& d, long double peakPotential, long double before) {
  int last = -1;
  for (int k = kSkippedAfterVertex; k < d.n(); ++k)
    if (d.sign * (peakPotential - d.e[k]) >= before) last = k;
  return last - kSkippedAfterVertex + 1 >= kLeastFitPoints ? last : -1;
}

// Before the first wave the current may still decay from the start's step
// (a start where the solution is not at rest): that region is fitted both
// as a straight line and as a t^-1/2 decay from the start, and the decay
// is taken where it fits much better.
void BaselineBeforeFoot(const BranchData& d, int last, bool fromStart, Baseline& out) {
  if (!LineOver(d, kSkippedAfterVertex, last, out.line)) return;
  out.kind = BaselineKind::BeforeFoot;
  if (!fromStart) return;
  std::vector<long double> t, y;
  long double lineResidual = 0;
  for (int k = kSkippedAfterVertex; k <= last; ++k) {
    t.push_back(k);
    y.push_back(d.i[k]);
    lineResidual += std::pow(d.i[k] - out.line(d.e[k]), 2);
  }
  Tail tail;
  out.rms = std::sqrt(lineResidual / t.size());
  // The start's step began a point's time before the first point's end.
  if (FitTail(t, y, -3, kSkippedAfterVertex - 0.5L, tail) && tail.residual < 0.5L * lineResidual) {
    out.kind = BaselineKind::Tail;
    out.tail = tail;
    out.jump = 0;
    out.rms = std::sqrt(tail.residual / t.size());
  }
}

bool UserLine(const BranchData& d, long double a, long double b, Line& line) {
  const long double low = std::min(a, b), high = std::max(a, b);
  const auto [mn, mx] = std::minmax_element(d.e.begin(), d.e.end());
  const long double half = std::fabs(d.step) / 2;
  if (low < *mn - half || high > *mx + half) return false;
  std::vector<long double> e, i;
  for (int k = 0; k < d.n(); ++k)
    if (d.e[k] >= low - half && d.e[k] <= high + half) {
      e.push_back(d.e[k]);
      i.push_back(d.i[k]);
    }
  line = FitLine(e, i);
  return e.size() >= 2 && line.valid;
}

// Planar diffusion's memory of the whole run, for the current a wave would
// give had the potential been held at a vertex. The mean current of step k
// of a staircase is the sum over earlier steps j of the change d_j the
// step made to the surface's concentrations, times the Cottrell share
// w(k - j) = 2/sqrt(pi) (sqrt(k - j + 1) - sqrt(k - j)) (in units that
// cancel: no sweep speed, area or concentration is needed). The measured
// currents give the d_j one after another; holding the potential from the
// vertex v on adds no more of them, so the held current at k > v is the
// sum over j <= v. The double layer's current, +c on anodic and -c on
// cathodic steps, goes through the same sums as a second series, and c
// is what makes the branch's first points (where the reversal has not
// yet changed the faradaic current) meet the continuation.
class DiffusionMemory {
 public:
  DiffusionMemory(const PointCollection& points, long double background) : points_(points), background_(background) {}

  // The held current less the double layer's share (A) at each point of
  // [lo, hi], the vertex being lo - 1, and the double-layer current c (A,
  // anodic positive) the branch's points 1..4 give.
  std::vector<long double> Held(int lo, int hi, long double sign, long double& c) {
    const int v = lo - 1;
    Extend(v);
    Kernel(hi);
    std::vector<long double> faradaic(std::size_t(hi - lo + 1)), layer(faradaic.size());
    for (int k = lo; k <= hi; ++k) {
      // Double sums: the memory is a sum of many small smooth terms, and
      // its cost grows with the square of the run's length.
      double f = 0, l = 0;
      const double* w = w_.data() + k;
      for (int j = 0; j <= v; ++j) {
        f += changeF_[j] * w[-j];
        l += changeS_[j] * w[-j];
      }
      faradaic[k - lo] = f;
      layer[k - lo] = l;
    }
    long double measured = 0, per = 0;
    for (int k = 1; k <= 4 && k < int(faradaic.size()); ++k) {
      measured += points_[lo + k].current - background_ - faradaic[k];
      per += sign - layer[k];
    }
    c = per != 0 ? measured / per : 0;
    std::vector<long double> out(faradaic.size());
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = faradaic[k] + c * (sign - layer[k]);
    return out;
  }

 private:
  void Kernel(int last) {
    for (int d = int(w_.size()); d <= last; ++d)
      w_.push_back(2 / std::sqrt(3.14159265358979323846) * (std::sqrt(d + 1.0) - std::sqrt(double(d))));
  }
  // The changes of the steps up to `last`, from the currents (less the
  // background) and from the double layer's signs.
  void Extend(int last) {
    if (signs_.empty()) {
      for (const SweepBranch& b : SweepBranches(points_, false))
        for (int k = b.lo; k <= b.hi; ++k) signs_.push_back(b.direction == SweepDirection::Anodic ? 1 : -1);
    }
    Kernel(last);
    for (int k = int(changeF_.size()); k <= last; ++k) {
      // The first points are left out as the analyses leave them out: they
      // hold the double layer's charging from the potential before the
      // run, which no diffusion remembers.
      if (k < kSkippedAfterVertex) {
        changeF_.push_back(0);
        changeS_.push_back(0);
        continue;
      }
      double f = 0, l = 0;
      const double* w = w_.data() + k;
      for (int j = 0; j < k; ++j) {
        f += changeF_[j] * w[-j];
        l += changeS_[j] * w[-j];
      }
      changeF_.push_back((double(points_[k].current - background_) - f) / w_[0]);
      changeS_.push_back((signs_[k] - l) / w_[0]);
    }
  }

  const PointCollection& points_;
  long double background_;
  std::vector<double> signs_, changeF_, changeS_, w_;
};

// A branch starts inside the previous wave's tail where that wave's
// current at the vertex is still above a tenth of its peak (a diffusing
// couple); a wave that has died away by then (an adsorbed layer, a vertex
// far past the wave) leaves a branch whose own foot gives its line.
bool InsideTail(const Handed& prev) {
  if (prev.peaks.empty()) return false;
  const BranchData& q = prev.data;
  const int last = q.n() - 1;
  const long double atVertex = q.sign * (q.i[last] - prev.base.At(q.e[last], last));
  return atVertex > kInsideTail * std::fabs(prev.peaks.back().netCurrent);
}

// The tail of the previous branch's last peak, carried over the vertex as
// the diffusion memory holds it. A t^-1/2 decay is fitted from
// kTailAfterPeak RT/nF past that peak to the vertex too (t counted in points
// from this branch's first point, the previous branch's at negative t):
// a tail too short for it is no tail to carry, and its scatter is the
// baseline's misfit a peak must stand out from.
bool TailFromPrevious(const Handed& prev, const BranchData& d, DiffusionMemory& memory, Baseline& out) {
  const CvPeak& p = prev.peaks.back();
  const BranchData& q = prev.data;
  std::vector<long double> t, y;
  int first = -1;
  // A vertex close behind the peak (the default method turns 74 mV past
  // it) leaves few points that far out: the fit then starts nearer the peak,
  // where the decay is already t^-1/2 within the fit's freedom in t0.
  for (long double past : {kTailAfterPeak, kTailAfterPeakNearVertex}) {
    t.clear();
    y.clear();
    first = -1;
    for (int k = 0; k < q.n(); ++k) {
      if (q.sign * (q.e[k] - p.potential) < past * p.halfPeakWidth) continue;
      if (first < 0) first = k;
      t.push_back(k - q.n());
      y.push_back(q.i[k]);
    }
    if (t.size() >= kTailPoints) break;
  }
  if (t.size() < kTailPoints || d.n() < 6) return false;
  const long double peakT = (p.index - q.branch.lo) - q.n();
  const long double before = kTailOriginBefore * p.halfPeakWidth / std::fabs(q.step);
  Tail tail;
  if (!FitTail(t, y, peakT - before, t.front() - 0.5L, tail)) return false;
  out.kind = BaselineKind::Tail;
  out.tail = tail;
  out.rms = std::sqrt(tail.residual / t.size());
  // The tail itself: the wave continued as though the potential were held
  // at the vertex. A t^-1/2 decay fitted to the points before the vertex
  // is that only far past the peak: where the vertex follows the peak
  // closely (the default method's 74 mV) the points it is fitted to still
  // fall with the wave, and the decay it extrapolates fell 40 % too fast
  // at the return peak. The fit stays as the measure of the tail's scatter.
  long double layer = 0;
  out.held = memory.Held(d.branch.lo, d.branch.hi, d.sign, layer);
  // The step the double layer makes at the vertex, from -c to +c or back.
  out.jump = 2 * layer * d.sign;
  return true;
}

// |Ep - Ep/2| (V): from the point k back along the branch to where z has
// fallen to half of z[k], between points; `otherwise` when it never does.
long double HalfPeakWidth(const BranchData& d, const std::vector<long double>& z, int k,
                          long double otherwise) {
  const long double half = z[k] / 2;
  for (int j = k - 1; j >= 0; --j)
    if (z[j] <= half) {
      const long double x = j + (half - z[j]) / (z[j + 1] - z[j]);
      return std::fabs(d.step) * (k - x);
    }
  return otherwise;
}

// Ep and the net current from a quadratic fit of z (the turned net
// current) over about RT/F around the point k, at least 5 points.
struct Fitted {
  long double offset = 0;  // points from k (fractional)
  long double z = 0;
  bool raw = false;
  long double spread = 0;  // standard error of the offset (points) from the residual
};

Fitted QuadraticPeak(const std::vector<long double>& z, int k, int half) {
  const int from = std::max(0, k - half), to = std::min(int(z.size()) - 1, k + half);
  Fitted f{0, z[k], true};
  if (to - from + 1 < kLeastFitPoints) return f;
  // Normal equations of z = c0 + c1 x + c2 x^2, x in points from k.
  long double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
  for (int j = from; j <= to; ++j) {
    const long double x = j - k;
    long double p = 1;
    for (int m = 0; m < 5; ++m) {
      s[m] += p;
      if (m < 3) r[m] += p * z[j];
      p *= x;
    }
  }
  long double m[3][4] = {{s[0], s[1], s[2], r[0]}, {s[1], s[2], s[3], r[1]}, {s[2], s[3], s[4], r[2]}};
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int row = c + 1; row < 3; ++row)
      if (std::fabs(m[row][c]) > std::fabs(m[pivot][c])) pivot = row;
    if (m[pivot][c] == 0) return f;
    std::swap(m[pivot], m[c]);
    for (int row = 0; row < 3; ++row) {
      if (row == c) continue;
      const long double factor = m[row][c] / m[c][c];
      for (int col = c; col < 4; ++col) m[row][col] -= factor * m[c][col];
    }
  }
  const long double c0 = m[0][3] / m[0][0], c1 = m[1][3] / m[1][1], c2 = m[2][3] / m[2][2];
  if (!(c2 < 0)) return f;
  const long double x = -c1 / (2 * c2);
  if (std::fabs(x) > half) return f;
  // The vertex's error from the scatter about the parabola: that of c1
  // (residual over sqrt(sum x^2), the window being nearly symmetric) over 2 |c2|.
  long double squares = 0;
  for (int j = from; j <= to; ++j) {
    const long double u = j - k;
    squares += std::pow(z[j] - (c0 + c1 * u + c2 * u * u), 2);
  }
  const int count = to - from + 1;
  const long double spread =
      count > 3 ? std::sqrt(squares / (count - 3)) / std::sqrt(s[2]) / (2 * std::fabs(c2)) : 0;
  return {x, c0 + c1 * x + c2 * x * x, false, spread};
}

// The window widens from `narrow` towards `wide` points either side while
// the noise leaves Ep less certain than `spreadWanted` points: the least
// skew of the wave's asymmetric top where the points allow it, the least
// scatter where noise needs the wider window.
Fitted AdaptiveQuadraticPeak(const std::vector<long double>& z, int k, int narrow, int wide,
                             long double spreadWanted) {
  int half = narrow;
  for (;;) {
    const Fitted f = QuadraticPeak(z, k, half);
    if (f.raw || f.spread <= spreadWanted || half >= wide) {
      if (!f.raw || half == narrow) return f;
      return QuadraticPeak(z, k, narrow);
    }
    half = std::min(wide, std::max(half + 1, int(std::lround(half * 1.3))));
  }
}

}  // namespace

const char* DirectionName(SweepDirection d) {
  return d == SweepDirection::Anodic ? "anodic" : "cathodic";
}

const char* BaselineName(BaselineKind k) {
  switch (k) {
    case BaselineKind::BeforeFoot:
      return "before the foot";
    case BaselineKind::Tail:
      return "t^-1/2 tail";
    case BaselineKind::UserRegion:
      return "user region";
    case BaselineKind::None:
      break;
  }
  return "none";
}

std::vector<SweepBranch> SweepBranches(const PointCollection& points, bool atCycles) {
  const int n = int(points.size());
  std::vector<SweepBranch> out;
  if (n == 0) return out;
  // The way the potential went to reach each point; the first point (and
  // points before any change) take the direction that follows.
  std::vector<int> dir(std::size_t(n), 0);
  for (int k = 1; k < n; ++k) {
    const long double d = points[k].potential - points[k - 1].potential;
    dir[k] = d > 0 ? 1 : d < 0 ? -1 : dir[k - 1];
  }
  int firstKnown = 1;
  while (firstKnown < n && dir[firstKnown] == 0) ++firstKnown;
  const int initial = firstKnown < n ? dir[firstKnown] : 1;
  for (int k = 0; k < n && dir[k] == 0; ++k) dir[k] = initial;
  int start = 0;
  for (int k = 1; k <= n; ++k) {
    if (k == n || dir[k] != dir[start] || (atCycles && points[k].cycle != points[k - 1].cycle)) {
      out.push_back({int(points[start].cycle),
                     dir[start] > 0 ? SweepDirection::Anodic : SweepDirection::Cathodic, start, k - 1});
      start = k;
    }
  }
  return out;
}

std::vector<BranchPeaks> FindCvPeaks(const PointCollection& points, const PeakMethod& method) {
  std::vector<BranchPeaks> out;
  const long double rtnf =
      kGasConstant * method.temperature / (kFaraday * std::max(1, method.electrons));
  const long double rtf = kGasConstant * method.temperature / kFaraday;
  const std::vector<SweepBranch> branches = SweepBranches(points, false);
  // The span of the currents, each branch's first points left out.
  long double low = 0, high = 0;
  bool any = false;
  for (const SweepBranch& b : branches)
    for (int k = b.lo + kSkippedAfterVertex; k <= b.hi; ++k) {
      const long double i = points[k].current;
      low = any ? std::min(low, i) : i;
      high = any ? std::max(high, i) : i;
      any = true;
    }
  const long double span = high - low;
  DiffusionMemory memory(points, method.backgroundCurrent);
  Handed prev;
  for (const SweepBranch& b : branches) {
    BranchPeaks result{b, BaselineKind::None, {}};
    BranchData d = Gather(points, b, method.backgroundCurrent);
    const bool contiguous = prev.valid && prev.data.branch.hi + 1 == b.lo;
    Handed handed;
    handed.data = d;
    handed.valid = true;
    if (d.n() < 3 || d.step == 0) {
      out.push_back(result);
      prev = std::move(handed);
      continue;
    }
    const long double threshold = 3 * DifferenceNoise(d.i);
    // Half the quadratic fit's window: RT/2F either side of the extremum
    // (RT/F in all), widened up to RT/F each side for noise; at least 5
    // points in all.
    const int half = std::max(2, int(std::lround(rtf / std::fabs(d.step) / 2)));
    const int wideHalf = std::max(2, int(std::lround(rtf / std::fabs(d.step))));
    const long double spreadWanted = kEpSpreadWanted * rtf / std::fabs(d.step);
    auto turned = [&](const Baseline& base) {
      std::vector<long double> z(std::size_t(d.n()));
      for (int k = 0; k < d.n(); ++k) z[k] = d.sign * (d.i[k] - base.At(d.e[k], k));
      return z;
    };

    // The baseline: the user's region, the previous wave's tail, or a line
    // before this wave's foot (found first on the current from zero).
    Baseline base;
    int searchFrom = kSkippedAfterVertex;  // no peak inside the region its baseline is fitted to
    if (method.baselineFrom && method.baselineTo &&
        UserLine(d, *method.baselineFrom, *method.baselineTo, base.line))
      base.kind = BaselineKind::UserRegion;
    if (base.kind == BaselineKind::None && contiguous && InsideTail(prev))
      TailFromPrevious(prev, d, memory, base);
    if (base.kind == BaselineKind::None) {
      // The first wave on the current from zero, then again above each
      // new line: its width places the foot.
      Baseline trial;
      for (int pass = 0; pass < kWidthPasses; ++pass) {
        const std::vector<long double> z = turned(trial);
        const std::vector<int> first =
            ProminentMaxima(z, pass ? searchFrom : kSkippedAfterVertex, threshold, half);
        if (first.empty()) break;
        const long double ep = d.e[first.front()];
        const long double w = HalfPeakWidth(d, z, first.front(), kNernstianWidth * rtnf);
        int last = FootEnd(d, ep, kFootBeforePeak * w);
        if (last < 0) last = FootEnd(d, ep, kShortFootBeforePeak * w);
        if (last < 0) break;
        Baseline fitted;
        BaselineBeforeFoot(d, last, b.lo == 0, fitted);
        if (fitted.kind == BaselineKind::None) break;
        trial = fitted;
        base = fitted;
        searchFrom = last + 1;
      }
    }
    result.baseline = base.kind;

    const std::vector<long double> z = turned(base);
    // A peak stands out by more than the noise, than its baseline's misfit,
    // and than 1 % of the measurement's span of currents (no wiggle of a
    // baseline near a vertex, no trace of the start's step is a wave).
    const long double standOut = std::max({threshold, 3 * base.rms, 0.01L * span});
    for (int k : ProminentMaxima(z, searchFrom, standOut, half)) {
      const Fitted f = AdaptiveQuadraticPeak(z, k, half, wideHalf, spreadWanted);
      const long double at = k + f.offset;
      CvPeak p;
      p.branch = b.direction;
      p.index = b.lo + int(std::lround(at));
      p.cycle = points[p.index].cycle;
      p.potential = d.e.front() + d.step * at;
      p.baselineCurrent = base.At(p.potential, at);
      p.netCurrent = d.sign * f.z;
      p.current = p.baselineCurrent + p.netCurrent;
      p.baseline = base.kind;
      p.halfPeakWidth = HalfPeakWidth(d, z, k, kNernstianWidth * rtnf);
      if (base.kind == BaselineKind::None) p.flags.push_back(kFlagNoBaselineRegion);
      if (f.raw) p.flags.push_back(kFlagRawPoint);
      if (method.currentLimit > 0)
        for (int j = std::max(0, k - half); j <= std::min(d.n() - 1, k + half); ++j)
          if (std::fabs(points[b.lo + j].current) >= method.currentLimit * (1 - 1e-6L)) {
            p.flags.push_back(kFlagAtConverterLimit);
            break;
          }
      // Nicholson's ratio needs the first wave measured from its line: the
      // currents from that line (and, after the vertex, from the line
      // stepped as the double layer turned).
      if (base.kind == BaselineKind::Tail && prev.base.kind == BaselineKind::BeforeFoot &&
          !prev.peaks.empty()) {
        const CvPeak& first = prev.peaks.back();
        const long double ipc = std::fabs(first.netCurrent);
        const long double vertexE = prev.data.e.back();
        const long double isp0 = std::fabs(prev.data.i.back() - prev.base.line(vertexE));
        const long double ipa0 = std::fabs(p.current - (prev.base.line(p.potential) + base.jump));
        if (ipc > 0) {
          p.nicholsonNetCurrent = d.sign * (ipa0 + 0.485L * isp0 + 0.086L * ipc);
          if (std::fabs(p.netCurrent - *p.nicholsonNetCurrent) >
              kNicholsonTolerance * std::fabs(*p.nicholsonNetCurrent))
            p.flags.push_back(kFlagNicholsonDisagrees);
        }
      }
      result.peaks.push_back(p);
    }
    handed.peaks = result.peaks;
    handed.base = base;
    out.push_back(result);
    prev = std::move(handed);
  }

  // Pairs: each cathodic peak with the first anodic peak after it not yet
  // taken, whatever their cycles; an anodic peak below the cathodic one is
  // no partner.
  std::vector<CvPeak*> all;
  for (BranchPeaks& bp : out)
    for (CvPeak& p : bp.peaks) all.push_back(&p);
  std::vector<bool> taken(all.size(), false);
  const long double reversibleLimit =
      0.0565L * method.temperature / 298.15L / std::max(1, method.electrons) - 0.003L;
  for (std::size_t c = 0; c < all.size(); ++c) {
    if (all[c]->branch != SweepDirection::Cathodic) continue;
    for (std::size_t a = c + 1; a < all.size(); ++a) {
      if (all[a]->branch != SweepDirection::Anodic || taken[a]) continue;
      const long double separation = all[a]->potential - all[c]->potential;
      if (separation >= 0) {
        taken[a] = true;
        for (CvPeak* p : {all[c], all[a]}) {
          p->halfWavePotential = (all[a]->potential + all[c]->potential) / 2;
          p->separation = separation;
          if (separation < reversibleLimit) p->flags.push_back(kFlagBelowReversibleLimit);
        }
      }
      break;
    }
  }
  return out;
}

std::vector<CvPeak> AllPeaks(const std::vector<BranchPeaks>& branches) {
  std::vector<CvPeak> all;
  for (const BranchPeaks& b : branches) all.insert(all.end(), b.peaks.begin(), b.peaks.end());
  return all;
}

}  // namespace kavro

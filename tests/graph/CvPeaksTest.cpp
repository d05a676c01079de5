// SPDX-License-Identifier: GPL-3.0-or-later
// The peak finder on voltammograms of the simulated station's cell, against
// peak potentials and currents this test computes itself by other methods:
// the exact staircase sum of a Nernstian couple, and the semi-integral
// (convolution) equation with Butler-Volmer kinetics for a slower one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Cell.h"
#include "analysis/CvPeaks.h"

namespace kavro {
namespace {

constexpr double kF = 96485.33212, kR = 8.314462618, kT = 298.15;
constexpr double kRtF = kR * kT / kF;
constexpr double kE0 = -0.1, kD = 1e-9, kC = 0.07, kArea = 1e-5;

// A method's staircase: the potential of each step (1 mV steps) and the
// cycle it belongs to.
struct Staircase {
  std::vector<double> volts;
  std::vector<int> cycle;
};

enum class Shape { BeginAtMin, BeginAtMax, BeginInMiddle };
const char* ShapeName(Shape s) {
  return s == Shape::BeginAtMin ? "begin at min" : s == Shape::BeginAtMax ? "begin at max" : "begin in the middle";
}

constexpr double kMin = -0.40, kMax = 0.20, kMiddle = 0.05, kStep = 0.001;

Staircase Method(Shape shape, int cycles) {
  std::vector<double> corners;  // begin, the vertices of every cycle, the end
  const double begin = shape == Shape::BeginAtMin ? kMin : shape == Shape::BeginAtMax ? kMax : kMiddle;
  Staircase s;
  s.volts.push_back(begin);
  s.cycle.push_back(1);
  auto sweepTo = [&](double to, int cycle) {
    const int n = int(std::lround(std::fabs(to - s.volts.back()) / kStep));
    const double from = s.volts.back(), dir = to > from ? 1 : -1;
    for (int k = 1; k <= n; ++k) {
      s.volts.push_back(from + dir * kStep * k);
      s.cycle.push_back(cycle);
    }
  };
  for (int c = 1; c <= cycles; ++c) {
    if (shape == Shape::BeginAtMin) {
      sweepTo(kMax, c);
      sweepTo(kMin, c);
    } else if (shape == Shape::BeginAtMax) {
      sweepTo(kMin, c);
      sweepTo(kMax, c);
    } else {
      sweepTo(kMax, c);
      sweepTo(kMin, c);
      sweepTo(kMiddle, c);
    }
  }
  return s;
}

// The reduced fraction at the surface of a Nernstian couple at E.
double Reduced(double e) { return 1 / (1 + std::exp((e - kE0) / kRtF)); }

// Mean flux of each step in units of C sqrt(D / tau) (tau the step's
// duration), positive for reduction, from the exact superposition of
// Cottrell responses: each change of the surface's reduced fraction by
// d at step j adds d * 2 / sqrt(pi) * (sqrt(k + 1 - j) - sqrt(k - j)) to
// the charge of step k.
std::vector<double> NernstianSum(const std::vector<double>& volts) {
  const std::size_t n = volts.size();
  std::vector<double> change(n), flux(n, 0);
  for (std::size_t j = 0; j < n; ++j) change[j] = Reduced(volts[j]) - (j ? Reduced(volts[j - 1]) : 0);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j <= k; ++j)
      flux[k] += change[j] * 2 / std::sqrt(M_PI) * (std::sqrt(double(k + 1 - j)) - std::sqrt(double(k - j)));
  return flux;
}

// The same for a rate constant `kappa` = k0 sqrt(tau / D), by the
// semi-integral equation c_R/C = (semi-integral of the flux)/(C sqrt D)
// with the flux constant over `sub` equal sub-steps of each step and the
// Butler-Volmer rate at each sub-step's end.
std::vector<double> ButlerVolmerConvolution(const std::vector<double>& volts, double kappa, int sub,
                                            double alpha = 0.5) {
  const std::size_t m = volts.size() * std::size_t(sub);
  const double h = 1.0 / sub;
  std::vector<double> w(m + 1), j(m, 0), flux(volts.size(), 0);
  for (std::size_t d = 0; d <= m; ++d)
    w[d] = 2 / std::sqrt(M_PI) * std::sqrt(h) * (std::sqrt(double(d + 1)) - std::sqrt(double(d)));
  for (std::size_t s = 0; s < m; ++s) {
    double sigma = 0;  // the earlier sub-steps' share of c_R/C now
    for (std::size_t l = 0; l < s; ++l) sigma += j[l] * w[s - l];
    const double eta = (volts[s / sub] - kE0) / kRtF;
    const double kf = std::exp(-alpha * eta), kb = std::exp((1 - alpha) * eta);
    j[s] = kappa * (kf - (kf + kb) * sigma) / (1 + kappa * (kf + kb) * w[0]);
    flux[s / sub] += j[s] * h;
  }
  return flux;
}

struct RefPeak {
  double potential, net;
};

// The reference's peaks: on each branch, the extremum of the current less
// the current the cell gives with the potential held from the branch's
// first point on (the earlier wave's tail, or the start's), by a parabola
// through its three points.
template <typename Solve>
std::vector<RefPeak> ReferencePeaks(const Staircase& s, Solve solve, double toAmperes) {
  const std::vector<double> flux = solve(s.volts);
  std::vector<RefPeak> out;
  std::size_t lo = 0;
  while (lo + 1 < s.volts.size()) {
    const double dir = s.volts[lo + 1] > s.volts[lo] ? 1 : -1;
    std::size_t hi = lo + 1;
    while (hi + 1 < s.volts.size() && (s.volts[hi + 1] - s.volts[hi]) * dir > 0) ++hi;
    std::vector<double> held(s.volts.begin(), s.volts.begin() + long(hi) + 1);
    for (std::size_t k = lo + 1; k <= hi; ++k) held[k] = s.volts[lo];
    const std::vector<double> heldFlux = solve(held);
    std::vector<double> z;  // anodic current turned to the branch's sense
    for (std::size_t k = lo; k <= hi; ++k) z.push_back(-dir * (flux[k] - heldFlux[k]) * toAmperes);
    std::size_t best = 0;
    for (std::size_t k = 1; k < z.size(); ++k)
      if (z[k] > z[best]) best = k;
    // A wave, not the start's small step (Randles-Sevcik: 0.088 units).
    if (best > 3 && best + 3 < z.size() && z[best] > 0.01) {
      const double a = z[best - 1], b = z[best], c = z[best + 1];
      const double x = 0.5 * (a - c) / (a - 2 * b + c);
      out.push_back({s.volts[lo + best] + dir * kStep * x, dir * (b - 0.25 * (a - c) * x)});
    }
    lo = hi;
  }
  return out;
}

PointCollection CellPoints(const Staircase& s, double speed, double k0, double cdl,
                           double noise = 0, unsigned seed = 0) {
  sim::CellSettings cs;
  cs.Cdl = cdl;
  cs.couple.k0 = k0;
  std::unique_ptr<sim::Cell> cell = sim::MakeCell(cs);
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
  PointCollection pc;
  for (std::size_t k = 0; k < s.volts.size(); ++k) {
    double i = cell->Preview(s.volts[k], kStep / speed, true);
    cell->Commit();
    if (noise > 0) i += gauss(random);
    pc.Append(MeasurePoint{uint8_t(s.cycle[k]), s.volts[k], i, 5e6});
  }
  return pc;
}

// The reference's unit of current at a sweep speed: n F A C sqrt(D / tau).
double CurrentUnit(double speed) { return kF * kArea * kC * std::sqrt(kD / (kStep / speed)); }

TEST(CvPeaksReference, ConvolutionMatchesTheExactSumForAFastCouple) {
  // The two methods of the reference agree where both apply, so the slow
  // couple's reference is as good as the fast one's.
  const Staircase s = Method(Shape::BeginAtMax, 1);
  const auto exact = ReferencePeaks(s, NernstianSum, 1.0);
  const auto conv = ReferencePeaks(s, [](const std::vector<double>& v) { return ButlerVolmerConvolution(v, 1e4, 3); }, 1.0);
  ASSERT_EQ(exact.size(), 2u);
  ASSERT_EQ(conv.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(conv[k].potential, exact[k].potential, 0.2e-3);
    EXPECT_NEAR(conv[k].net / exact[k].net, 1, 0.003);
  }
  // Randles-Sevcik for the cathodic peak: 0.4463 sqrt(F/RT) in units of
  // C sqrt(D v) with tau = 1 mV / v.
  EXPECT_NEAR(-exact[0].net / (0.4463 * std::sqrt(kStep / kRtF)), 1, 0.005);
  EXPECT_NEAR(exact[0].potential, kE0 - 1.109 * kRtF, 0.5e-3);
}

TEST(CvPeaks, MethodShapesAndCellsAgainstTheIndependentSolution) {
  struct Kinetics {
    const char* name;
    double psi;  // Nicholson's kinetic parameter; 0: Nernstian
  };
  const Kinetics kinetics[] = {{"reversible", 0}, {"quasi-reversible", 0.3}};
  for (Shape shape : {Shape::BeginAtMin, Shape::BeginAtMax, Shape::BeginInMiddle}) {
    const Staircase three = Method(shape, 3);
    for (const Kinetics& kin : kinetics) {
      // With psi held, the staircase's currents in units of C sqrt(D/tau)
      // are the same at every speed: one reference for all three.
      // psi = k0 / sqrt(pi D F v / RT), and kappa = k0 sqrt(tau / D).
      const double kappa = kin.psi * std::sqrt(M_PI * kStep / kRtF);
      const auto reference = ReferencePeaks(
          three,
          [&](const std::vector<double>& v) {
            return kin.psi == 0 ? NernstianSum(v) : ButlerVolmerConvolution(v, kappa, 3);
          },
          1.0);
      for (int cycles : {1, 3}) {
        const Staircase s = cycles == 3 ? three : Method(shape, 1);
        for (double cdl : {0.0, 0.2}) {
          for (double speed : {0.01, 0.1, 1.0}) {
            const double k0 = kin.psi == 0 ? 1.0 : kin.psi * std::sqrt(M_PI * kD * speed / kRtF);
            const std::vector<CvPeak> peaks =
                AllPeaks(FindCvPeaks(CellPoints(s, speed, k0, cdl), PeakMethod{}));
            std::string where = std::string(ShapeName(shape)) + ", " + std::to_string(cycles) +
                                " cycles, " + kin.name + ", Cdl " + std::to_string(cdl) + ", " +
                                std::to_string(speed) + " V/s; found:";
            for (const CvPeak& p : peaks)
              where += " " + std::to_string(double(p.potential) * 1000) + " mV " +
                       std::to_string(double(p.netCurrent) * 1e6) + " uA (" + BaselineName(p.baseline) + ")";
            where += "; expected:";
            for (const RefPeak& r : reference)
              where += " " + std::to_string(r.potential * 1000) + " mV " +
                       std::to_string(r.net * CurrentUnit(speed) * 1e6) + " uA";
            const std::size_t expected = cycles == 3 ? reference.size() : 2;
            ASSERT_EQ(peaks.size(), expected) << where;
            for (std::size_t k = 0; k < expected; ++k) {
              const double ip = reference[k].net * CurrentUnit(speed);
              EXPECT_NEAR(double(peaks[k].potential), reference[k].potential, 2e-3) << where << " peak " << k;
              EXPECT_NEAR(double(peaks[k].netCurrent) / ip, 1, 0.02) << where << " peak " << k;
              // Every tail here is the couple's own decay: it agrees with
              // Nicholson's ratio (within 2.3 % at psi 0.3).
              EXPECT_EQ(std::count(peaks[k].flags.begin(), peaks[k].flags.end(),
                                   std::string(kFlagNicholsonDisagrees)), 0)
                  << where << " peak " << k;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// The program's default method turns 100 mV past E0, only some 74 mV past
// the cathodic peak: the return branch starts deep in the wave's tail, and
// the points before the vertex still fall with the wave. The return wave's
// baseline is the current the couple would give with the potential held
// at the vertex: measured from it, both peaks hold the reference's
// potentials and currents as the far-vertex shapes do. (A t^-1/2 decay
// fitted to those points fell 40 % too fast there: Epa 4.6 mV early, the
// net current 19 % low, the separation 4 mV short and flagged.)
TEST(CvPeaks, TheDefaultMethodsCloseVertexKeepsBothPeaks) {
  Staircase s;
  s.volts.push_back(0);
  s.cycle.push_back(1);
  for (double to : {0.2, -0.2, 0.0}) {
    const double from = s.volts.back(), dir = to > from ? 1 : -1;
    const int n = int(std::lround(std::fabs(to - from) / kStep));
    for (int k = 1; k <= n; ++k) {
      s.volts.push_back(from + dir * kStep * k);
      s.cycle.push_back(1);
    }
  }
  const auto reference = ReferencePeaks(s, NernstianSum, 1.0);
  ASSERT_EQ(reference.size(), 2u);
  for (double speed : {0.01, 0.1}) {
    for (double cdl : {0.0, 0.2}) {
      const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(CellPoints(s, speed, 1.0, cdl), PeakMethod{}));
      ASSERT_EQ(peaks.size(), 2u) << speed;
      for (std::size_t k = 0; k < 2; ++k) {
        const double ip = reference[k].net * CurrentUnit(speed);
        EXPECT_NEAR(double(peaks[k].potential), reference[k].potential, 2e-3) << speed << " V/s, Cdl " << cdl << ", peak " << k;
        EXPECT_NEAR(double(peaks[k].netCurrent) / ip, 1, 0.02) << speed << " V/s, Cdl " << cdl << ", peak " << k;
      }
      EXPECT_EQ(peaks[1].baseline, BaselineKind::Tail);
      EXPECT_NEAR(double(*peaks[1].separation), reference[1].potential - reference[0].potential, 2e-3) << speed;
      EXPECT_FALSE(std::count(peaks[1].flags.begin(), peaks[1].flags.end(), std::string(kFlagBelowReversibleLimit)))
          << speed;
    }
  }
}

TEST(CvPeaks, NoiseMovesThePotentialsLessThanTwoMillivolts) {
  // 1.7 % of the peak current as white noise on the current, eight seeds:
  // the quadratic fit keeps the spread of both peak potentials within 2 mV
  // (one raw point scatters by 4-6 mV).
  const Staircase s = Method(Shape::BeginAtMax, 1);
  const double speed = 0.1;
  const auto reference = ReferencePeaks(s, NernstianSum, 1.0);
  ASSERT_EQ(reference.size(), 2u);
  const double ip = std::fabs(reference[0].net) * CurrentUnit(speed);
  std::vector<double> ep[2];
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const std::vector<CvPeak> peaks =
        AllPeaks(FindCvPeaks(CellPoints(s, speed, 1.0, 0.2, 0.017 * ip, seed), PeakMethod{}));
    std::string found;
    for (const CvPeak& p : peaks)
      found += " " + std::to_string(double(p.potential) * 1000) + " mV " + std::to_string(double(p.netCurrent) * 1e6) + " uA";
    ASSERT_EQ(peaks.size(), 2u) << "seed " << seed << ":" << found;
    for (int k = 0; k < 2; ++k) {
      ep[k].push_back(double(peaks[k].potential));
      EXPECT_NEAR(double(peaks[k].netCurrent) / (reference[k].net * CurrentUnit(speed)), 1, 0.05)
          << "seed " << seed;
    }
  }
  for (int k = 0; k < 2; ++k) {
    double mean = 0, square = 0;
    for (double e : ep[k]) mean += e / 8;
    for (double e : ep[k]) square += (e - mean) * (e - mean) / 7;
    EXPECT_LE(std::sqrt(square), 2e-3) << (k ? "anodic" : "cathodic");
    // The window this noise needs (RT/F each side) leans the parabola's
    // vertex about 2 mV towards the wave's slower side.
    EXPECT_NEAR(mean, reference[k].potential, 3e-3) << (k ? "anodic" : "cathodic");
  }
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Sweeps in 1 mV steps through the given corners with a Gaussian wave
// (30 mV wide, `height` A, turned to the branch's sense) at the anodic
// and the cathodic potential of each branch, on a sloped line, one cycle
// per two corners after the first: an adsorbed layer's voltammogram.
PointCollection Layer(const std::vector<double>& corners, double epa, double epc, double slope,
                      double height = 1e-6) {
  PointCollection pc;
  auto wave = [](double e, double at) { return std::exp(-std::pow((e - at) / 0.03, 2)); };
  auto add = [&](int cycle, double e, double dir) {
    pc.Append(MeasurePoint{uint8_t(cycle), e,
                           slope * e + (dir > 0 ? height * wave(e, epa) : -height * wave(e, epc)), 5e6});
  };
  add(1, corners[0], corners[1] > corners[0] ? 1 : -1);
  for (std::size_t c = 1; c < corners.size(); ++c) {
    const double from = corners[c - 1], to = corners[c], dir = to > from ? 1 : -1;
    const int n = int(std::lround(std::fabs(to - from) / 0.001));
    for (int k = 1; k <= n; ++k) add(int(c + 1) / 2, from + dir * 0.001 * k, dir);
  }
  return pc;
}

bool HasFlag(const CvPeak& p, const char* flag) {
  return std::find(p.flags.begin(), p.flags.end(), std::string(flag)) != p.flags.end();
}

TEST(CvPeaks, EveryBranchItsPeakPairedWithTheFirstAnodicAfterTheCathodic) {
  struct Case {
    const char* name;
    std::vector<double> corners;
    double epa, epc;
    std::vector<SweepDirection> order;  // of the peaks found
    std::vector<bool> paired;
    bool belowLimit;
  };
  using D = SweepDirection;
  const Case cases[] = {
      // Anodic first, two cycles: four branches, four peaks; the cathodic
      // peak of cycle 1 pairs with the anodic one of cycle 2, the first
      // anodic and the last cathodic peak have no partner.
      {"begin at min", {-0.4, 0.2, -0.4, 0.2, -0.4}, 0.05, -0.01,
       {D::Anodic, D::Cathodic, D::Anodic, D::Cathodic}, {false, true, true, false}, false},
      // Cathodic first (begin = max): the cathodic peak pairs with the
      // anodic one after it, a separation of +60 mV, never -272.
      {"begin at max", {0.2, -0.4, 0.2}, 0.05, -0.01, {D::Cathodic, D::Anodic}, {true, true}, false},
      // The default method's shape: the first branch holds no wave.
      {"begin in the middle", {0.0, 0.2, -0.2, 0.0}, -0.07, -0.13, {D::Cathodic, D::Anodic}, {true, true}, false},
      // 20 mV apart: below 56.5 - 3 mV, flagged.
      {"close pair", {0.2, -0.4, 0.2}, 0.0, -0.02, {D::Cathodic, D::Anodic}, {true, true}, true},
  };
  for (const Case& c : cases) {
    const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(Layer(c.corners, c.epa, c.epc, 2e-6), PeakMethod{}));
    ASSERT_EQ(peaks.size(), c.order.size()) << c.name;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      const CvPeak& p = peaks[k];
      const bool anodic = c.order[k] == D::Anodic;
      EXPECT_EQ(p.branch, c.order[k]) << c.name << " " << k;
      EXPECT_NEAR(double(p.potential), anodic ? c.epa : c.epc, 1e-4) << c.name << " " << k;
      // The sloped line taken off by the line before the foot; the
      // parabola over +-13 mV of a 30 mV Gaussian reads its top 0.4 % low.
      EXPECT_NEAR(double(p.netCurrent), anodic ? 1e-6 : -1e-6, 1e-8) << c.name << " " << k;
      // (The middle start's short foot holds 0.1 % of its wave.)
      EXPECT_NEAR(double(p.baselineCurrent), 2e-6 * double(p.potential), 2e-9) << c.name << " " << k;
      EXPECT_NEAR(double(p.current), double(p.baselineCurrent + p.netCurrent), 1e-15);
      EXPECT_EQ(p.baseline, BaselineKind::BeforeFoot) << c.name << " " << k;
      ASSERT_EQ(p.separation.has_value(), c.paired[k]) << c.name << " " << k;
      if (!c.paired[k]) continue;
      ASSERT_TRUE(p.halfWavePotential);
      EXPECT_NEAR(double(*p.separation), c.epa - c.epc, 2e-4) << c.name;
      EXPECT_NEAR(double(*p.halfWavePotential), (c.epa + c.epc) / 2, 1e-4) << c.name;
      EXPECT_EQ(HasFlag(p, kFlagBelowReversibleLimit), c.belowLimit) << c.name;
    }
  }
}

TEST(CvPeaks, FlagsAtTheConverterLimitAndWhereTheTailDisagreesWithNicholson) {
  // Cathodic first, so the anodic peak stands on the cathodic wave's tail.
  const Staircase s = Method(Shape::BeginAtMax, 1);
  const PointCollection measured = CellPoints(s, 0.1, 1.0, 0);
  double largest = 0, cathodicTop = 0;
  for (const MeasurePoint& p : measured) {
    largest = std::max(largest, std::fabs(double(p.current)));
    cathodicTop = std::min(cathodicTop, double(p.current));
  }
  struct Case {
    const char* name;
    double clipAt;  // A, the converter's end: currents beyond read it; 0: none
    double limit;   // A, handed to the finder; 0: unknown
    double bend;    // A, a second process setting in over the 60 mV before the vertex
    bool cathodicAtLimit, anodicDisagrees;
  };
  const Case cases[] = {
      {"as measured, the limit above every point", 0, 1.05 * largest, 0, false, false},
      {"the cathodic top clipped, the limit given", 0.97 * -cathodicTop, 0.97 * -cathodicTop, 0, true, false},
      {"the cathodic top clipped, the limit unknown", 0.97 * -cathodicTop, 0, 0, false, false},
      // The tail fitted before the vertex is no decay of the couple's
      // wave: it and Nicholson's ratio part by 18 %.
      {"a process before the vertex", 0, 0, 1e-6, false, true},
  };
  for (const Case& c : cases) {
    PointCollection pc;
    for (std::size_t k = 0; k < measured.size(); ++k) {
      MeasurePoint p = measured[k];
      const bool first = k <= 600;  // 0.2 V down to -0.4 V
      if (first && p.potential < kMin + 0.06) p.current -= c.bend * (kMin + 0.06 - p.potential) / 0.06;
      if (c.clipAt > 0) p.current = std::clamp<long double>(p.current, -c.clipAt, c.clipAt);
      pc.Append(p);
    }
    PeakMethod method;
    method.currentLimit = c.limit;
    const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(pc, method));
    ASSERT_EQ(peaks.size(), 2u) << c.name;
    ASSERT_EQ(peaks[0].branch, SweepDirection::Cathodic) << c.name;
    ASSERT_TRUE(peaks[1].nicholsonNetCurrent) << c.name;
    EXPECT_EQ(HasFlag(peaks[0], kFlagAtConverterLimit), c.cathodicAtLimit) << c.name;
    EXPECT_FALSE(HasFlag(peaks[1], kFlagAtConverterLimit)) << c.name;
    EXPECT_FALSE(HasFlag(peaks[0], kFlagNicholsonDisagrees)) << c.name;
    EXPECT_EQ(HasFlag(peaks[1], kFlagNicholsonDisagrees), c.anodicDisagrees)
        << c.name << ": net " << double(peaks[1].netCurrent) << ", Nicholson " << double(*peaks[1].nicholsonNetCurrent);
  }
}

TEST(CvPeaks, NoPeakOnAFlatOrMonotonicBranchNorAtAVertex) {
  // A resistor's straight line and an exponential rise to the vertex:
  // currents that are largest at a vertex or an end have no peak.
  PointCollection line, rise;
  for (int k = 0; k <= 800; ++k) {
    const double e = k <= 400 ? -0.2 + 0.001 * k : 0.2 - 0.001 * (k - 400);
    line.Append(MeasurePoint{1, e, e / 1e5, 5e6});
    rise.Append(MeasurePoint{1, e, 1e-6 * std::exp(e / 0.05), 5e6});
  }
  for (const PointCollection* pc : {&line, &rise}) {
    const std::vector<BranchPeaks> branches = FindCvPeaks(*pc, PeakMethod{});
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(branches[0].branch.hi, 400);  // the vertex ends the branch it closes
    EXPECT_TRUE(AllPeaks(branches).empty());
  }
  // Too short for anything, and empty.
  PointCollection two;
  two.Append(MeasurePoint{1, 0, 0, 5e6});
  two.Append(MeasurePoint{1, 0.001, 1e-6, 5e6});
  EXPECT_TRUE(AllPeaks(FindCvPeaks(two, PeakMethod{})).empty());
  EXPECT_TRUE(FindCvPeaks(PointCollection{}, PeakMethod{}).empty());
}

TEST(CvPeaks, AUserRegionGivesTheBaselineOnTheBranchesThatHoldIt) {
  // A line of a different slope under the wave than before it: the user's
  // region right under the wave's sides gives that line.
  PointCollection pc = Layer({-0.4, 0.2}, 0.0, 0.0, 0);
  PointCollection tilted;
  for (const MeasurePoint& p : pc)
    tilted.Append(MeasurePoint{p.cycle, p.potential, p.current + (p.potential > -0.15 ? 3e-6 * (p.potential + 0.15) : 0), 5e6});
  PeakMethod method;
  method.baselineFrom = -0.1;
  method.baselineTo = -0.14;
  std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(tilted, method));
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].baseline, BaselineKind::UserRegion);
  EXPECT_NEAR(double(peaks[0].baselineCurrent), 3e-6 * 0.15, 1e-9);
  EXPECT_NEAR(double(peaks[0].netCurrent), 1e-6, 1e-8);
  // A region outside the branch's potentials leaves the automatic choice.
  method.baselineFrom = 0.3;
  peaks = AllPeaks(FindCvPeaks(tilted, method));
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].baseline, BaselineKind::BeforeFoot);
}

}  // namespace
}  // namespace kavro

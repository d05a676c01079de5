// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/EqcmAnalysis.h"

#include <algorithm>
#include <cmath>

#include "data/QuantityParser.h"
#include "data/Real48.h"
#include "graph/LeastSquares.h"

namespace kavro {


std::vector<long double> CumulativeCharge(const PointCollection& points, int first, int second,
                                          long double dt) {
  auto [lo, hi] = std::minmax(first, second);
  std::vector<long double> q;
  q.reserve(std::size_t(hi - lo + 1));
  long double sum = 0;
  q.push_back(sum);
  for (int k = lo; k < hi; ++k) {
    sum = RoundToReal48(sum + 0.5L * (points[k].current + points[k + 1].current) * dt);
    q.push_back(sum);
  }
  return q;
}

MassChargeFit FitMassPerElectron(const PointCollection& points, int first, int second,
                                 long double dt, long double baseFrequency,
                                 const CrystalSettings& crystal) {
  auto [lo, hi] = std::minmax(first, second);
  const std::vector<long double> q = CumulativeCharge(points, lo, hi, dt);
  std::vector<long double> mass;
  mass.reserve(q.size());
  for (int k = lo; k <= hi; ++k)
    mass.push_back(crystal.MassPerArea(double(points[k].frequency - baseFrequency)) *
                   crystal.area);
  MassChargeFit fit;
  const FittedLine line = FitLine(q, mass);
  fit.chargePassed = line.valid;
  fit.slope = line.slope;
  fit.intercept = line.intercept;
  if (fit.chargePassed) fit.massPerElectron = -kFaradayConstant * fit.slope * 1000;
  return fit;
}

std::string MassPerElectronText(const MassChargeFit& fit) {
  if (!fit.chargePassed) return "Mass per electron: no charge passed";
  return "Mass per electron: " + FormatFixed(fit.massPerElectron, 1) + " g/mol";
}

long double FittedFrequency(const MassChargeFit& fit, long double q, long double baseFrequency,
                            const CrystalSettings& crystal) {
  const long double massPerArea = (fit.intercept + fit.slope * q) / crystal.area;
  return baseFrequency - massPerArea * crystal.Sensitivity();
}

std::string MassReadOut(long double frequencyChange, const CrystalSettings& crystal) {
  long double shown = crystal.MassPerArea(double(frequencyChange)) * kNanogramsPerSquareCentimetre;
  // Films of a few nanograms per square centimetre up to thick deposits:
  // the larger prefixes keep the text inside the axis label and the field.
  const char* unit = " ng/cm2";
  if (std::fabs(shown) >= 1e8L) {
    shown /= 1e6L;
    unit = " mg/cm2";
  } else if (std::fabs(shown) >= 1e5L) {
    shown /= 1e3L;
    unit = " ug/cm2";
  }
  return FormatFixed(shown, 1) + unit;
}

const char* BranchName(Branch b) { return b == Branch::Forward ? "forward" : "reverse"; }

std::vector<BranchRange> Branches(const PointCollection& points) {
  const int n = int(points.size());
  std::vector<BranchRange> runs;
  if (n == 0) return runs;
  // Direction of each point: the way the potential went to reach it; the
  // first point and a point at the potential before it take the direction
  // that follows (or precedes) them.
  std::vector<int> dir(std::size_t(n), 0);
  for (int k = 1; k < n; ++k) {
    const long double d = points[k].potential - points[k - 1].potential;
    dir[k] = d > 0 ? 1 : d < 0 ? -1 : dir[k - 1];
  }
  if (n > 1) dir[0] = dir[1];
  for (int k = 0; k < n; ++k)
    if (dir[k] == 0) dir[k] = 1;
  int start = 0;
  for (int k = 1; k <= n; ++k) {
    if (k == n || dir[k] != dir[start] || points[k].cycle != points[start].cycle) {
      runs.push_back({int(points[start].cycle), dir[start] > 0 ? Branch::Forward : Branch::Reverse,
                      start, k - 1});
      start = k;
    }
  }
  // Per cycle and direction the longest run (the first of equals).
  std::vector<BranchRange> out;
  for (const BranchRange& r : runs) {
    auto same = std::find_if(out.begin(), out.end(), [&](const BranchRange& o) {
      return o.cycle == r.cycle && o.branch == r.branch;
    });
    if (same == out.end())
      out.push_back(r);
    else if (r.size() > same->size())
      *same = r;
  }
  std::stable_sort(out.begin(), out.end(), [](const BranchRange& a, const BranchRange& b) {
    return a.cycle != b.cycle ? a.cycle < b.cycle : a.branch < b.branch;
  });
  return out;
}

std::optional<BranchRange> FindBranch(const PointCollection& points, int cycle, Branch branch) {
  for (const BranchRange& r : Branches(points))
    if (r.cycle == cycle && r.branch == branch) return r;
  return std::nullopt;
}

int NearestOnBranch(const PointCollection& points, int cycle, Branch branch,
                    long double potential) {
  const std::optional<BranchRange> r = FindBranch(points, cycle, branch);
  if (!r) return -1;
  int best = r->lo;
  for (int k = r->lo + 1; k <= r->hi; ++k)
    if (std::fabs(points[k].potential - potential) < std::fabs(points[best].potential - potential))
      best = k;
  return best;
}

}  // namespace kavro

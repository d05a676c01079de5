// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "data/QuantityParser.h"
#include "analysis/LeastSquares.h"

namespace kavro {

namespace {

std::string Millivolts(long double volts) { return FormatFixed(volts * 1000, 1) + " mV"; }

// The point of the branch nearest to `potential` (the first of equals),
// -1 when none lies within `step` of it.
int NearestWithin(const PointCollection& points, const SweepBranch& b, long double potential,
                  long double step) {
  // A negative index means nothing is held yet, so the first point is taken whatever its distance;
  // the strict comparison after it keeps the earlier of two equally near points.
  int best = -1;
  long double distance = 0;
  for (int k = b.lo; k <= b.hi; ++k) {
    const long double d = std::fabs(points[k].potential - potential);
    if (best < 0 || d < distance) {
      best = k;
      distance = d;
    }
  }
  // A potential step's rounding in the stored reals is no step further.
  return best >= 0 && distance <= step * (1 + 1e-9L) ? best : -1;
}

}  // namespace

// Works in two passes, since the smallest current distance is known only once every branch has
// made its offer. The first pass collects one point per branch, the second drops those off the
// clicked trace and ranks the rest by branch and time.
int MarkerPoint(const PointCollection& points, long double step, long double e, long double i,
                long double tolerance, int cursor) {
  struct Offer {
    int index;
    bool cursorsBranch;
  };
  std::vector<Offer> offers;
  long double nearest = 0;
  for (const SweepBranch& branch : SweepBranches(points, true)) {
    // The branch's point nearest in potential; of points at one potential
    // (a hold) the one nearest in current.
    const long double same = std::fabs(step) * 1e-6L;
    int k = -1;
    for (int j = branch.lo; j <= branch.hi; ++j) {
      const long double dj = std::fabs(points[j].potential - e);
      if (dj > std::fabs(step) * (1 + 1e-9L)) continue;
      // The 0 is only a placeholder: with no point held yet, the test below accepts the candidate
      // before it reads this distance.
      const long double dk = k < 0 ? 0 : std::fabs(points[k].potential - e);
      // Potentials within a millionth of a step count as equal, so rounding cannot decide between
      // the points of a hold. With a 1 mV step, two points 0.1 nV apart are told apart by current
      // alone.
      if (k < 0 || dj < dk - same ||
          (dj <= dk + same && std::fabs(points[j].current - i) < std::fabs(points[k].current - i)))
        k = j;
    }
    if (k < 0) continue;
    const long double d = std::fabs(points[k].current - i);
    if (offers.empty() || d < nearest) nearest = d;
    offers.push_back({k, branch.lo <= cursor && cursor <= branch.hi});
  }
  int best = -1;
  bool bestOnCursors = false;
  for (const Offer& o : offers) {
    // With a tolerance of 0 or more the offer that set the smallest distance passes, so the result
    // is -1 only when there were no offers.
    if (std::fabs(points[o.index].current - i) > nearest + tolerance) continue;
    // The cursor's branch first, then the nearest in time (the earlier of equals).
    const bool better = best < 0 || (o.cursorsBranch && !bestOnCursors) ||
                        (o.cursorsBranch == bestOnCursors && std::abs(o.index - cursor) < std::abs(best - cursor));
    if (better) {
      best = o.index;
      bestOnCursors = o.cursorsBranch;
    }
  }
  return best;
}

std::string BranchText(const SweepBranch& b) {
  return std::string(DirectionName(b.direction)) + " branch of cycle " + std::to_string(b.cycle);
}

// The output stretch is written only on success, and the error only on failure.
bool StretchByPotentials(const PointCollection& points, long double step, long double a,
                         long double b, const BranchChoice& choice, Stretch& out, std::string& error) {
  const long double within = std::fabs(step);
  bool holdsA = false, holdsB = false;
  for (const SweepBranch& branch : SweepBranches(points, true)) {
    if (choice.cycle && branch.cycle != *choice.cycle) continue;
    if (choice.direction && branch.direction != *choice.direction) continue;
    const int ka = NearestWithin(points, branch, a, within);
    const int kb = NearestWithin(points, branch, b, within);
    // Gathered over all admitted branches, so both can end up true though no single branch holds
    // the pair; the message at the end depends on that difference.
    holdsA |= ka >= 0;
    holdsB |= kb >= 0;
    if (ka < 0 || kb < 0) continue;
    // A cathodic branch meets the higher potential first: for -0.2 V and 0.3 V the first one has
    // the larger index. Ordering them here keeps lo <= hi whichever way the sweep runs.
    out.lo = std::min(ka, kb);
    out.hi = std::max(ka, kb);
    out.branch = branch;
    return true;
  }
  std::string which = choice.direction ? std::string(DirectionName(*choice.direction)) + " branch" : "branch";
  if (choice.cycle) which += " in cycle " + std::to_string(*choice.cycle);
  const std::string reach = " comes within " + Millivolts(within) + " of ";
  if (!holdsA || !holdsB) {
    error = "no " + which + reach + Millivolts(!holdsA ? a : b);
    if (!holdsA && !holdsB) error += " or of " + Millivolts(b);
  } else {
    error = "no " + which + " holds both " + Millivolts(a) + " and " + Millivolts(b);
  }
  return false;
}

// The stretch must hold at least one point, with lo <= hi and both inside the collection, as the
// mean divides by the point count.
Background FitBackground(const PointCollection& points, const Stretch& stretch, long double dt) {
  Background bg;
  bg.lo = stretch.lo;
  bg.hi = stretch.hi;
  bg.branch = stretch.branch;
  std::vector<long double> t, f;
  long double sum = 0;
  for (int k = stretch.lo; k <= stretch.hi; ++k) {
    // Time counts from point 0 of the run, not from the stretch; the shift moves only the line's
    // intercept and leaves the slope, the drift, unchanged.
    t.push_back(k * dt);
    f.push_back(points[k].frequency);
    sum += points[k].current;
  }
  bg.meanCurrent = sum / (stretch.hi - stretch.lo + 1);
  if (dt > 0) bg.drift = FitLine(t, f).slope;
  return bg;
}

std::optional<SweepBranch> BranchHolding(const PointCollection& points, int lo, int hi) {
  for (const SweepBranch& b : SweepBranches(points, true))
    if (b.lo <= lo && hi <= b.hi) return b;
  return std::nullopt;
}

Background BackgroundAlong(const PointCollection& points, long double step, long double dt,
                           const Background& picked, std::optional<SweepDirection> direction) {
  if (!direction || !picked.branch || picked.branch->direction == *direction) return picked;
  Stretch stretch;
  std::string unused;
  // Only the direction is prescribed, so the replacement may come from another cycle than the
  // picked stretch.
  if (!StretchByPotentials(points, step, points[picked.lo].potential, points[picked.hi].potential,
                           BranchChoice{std::nullopt, direction}, stretch, unused))
    return picked;
  return FitBackground(points, stretch, dt);
}

std::string BackgroundFigures(const Background& b) {
  return "drift " + FormatFixed(b.drift, 4) + " Hz/s, mean current " + FormatFixed(b.meanCurrent * 1e6, 4) + " uA";
}

std::string FrequencyReference::Text() const {
  // Plain decimals, as many as the value holds up to microhertz.
  std::string shown = FormatFixed(frequency, 6);
  // Without a decimal point the trailing zeros belong to the number and must stay. Otherwise
  // "5000000.000000" shrinks to "5000000." and then loses the point.
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  return std::string(fromBase ? "base frequency " : "first point ") + shown + " Hz";
}

FrequencyReference ReferenceFrequency(const PointCollection& points, long double baseFrequency) {
  // An empty collection with no base frequency gives 0 Hz, not marked as a base, and keeps
  // points[0] from being read.
  if (baseFrequency != 0 || points.empty()) return {baseFrequency, baseFrequency != 0};
  return {points[0].frequency, false};
}

}  // namespace kavro

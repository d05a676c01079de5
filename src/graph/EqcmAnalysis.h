// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the microbalance adds to a voltammogram: the mass moved per charge
// passed (mass per electron, M/n). Pure arithmetic on the points, shared by
// the window and the command line.

#include <optional>
#include <string>
#include <vector>

#include "data/CrystalSettings.h"
#include "data/PointCollection.h"

namespace kavro {

// Charge passed from the lower index to each point of the stretch, the
// same trapezoid sums (held at 6-byte-real precision) as TotalCharge:
// element k is the charge from lo to lo + k (coulombs), element 0 is 0.
std::vector<long double> CumulativeCharge(const PointCollection& points, int first, int second,
                                          long double dt);

// Least-squares line of the mass change (kg: mass per area from the
// frequency change against the base frequency, times the area) against
// the cumulative charge (C) over the stretch.
struct MassChargeFit {
  bool chargePassed = false;  // false: every point of the stretch has the same charge
  long double slope = 0;      // kg/C
  long double intercept = 0;  // kg, at the stretch's first (lower) point
  // M/n in g/mol. A cathodic (negative) charge deposits: mass gained per
  // negative coulomb counts positive, so M/n = -F * slope.
  long double massPerElectron = 0;
};
MassChargeFit FitMassPerElectron(const PointCollection& points, int first, int second,
                                 long double dt, long double baseFrequency,
                                 const CrystalSettings& crystal);
// "Mass per electron: 31.8 g/mol", or "Mass per electron: no charge passed".
std::string MassPerElectronText(const MassChargeFit& fit);

// The frequency (Hz, absolute) the fitted line gives at the charge `q`
// passed since the stretch's first point: for drawing the fit over the
// frequency trace.
long double FittedFrequency(const MassChargeFit& fit, long double q, long double baseFrequency,
                            const CrystalSettings& crystal);

// Mass change per area in ng/cm^2 for a frequency change, as the window
// shows it ("-176.7 ng/cm2"), in ug/cm^2 from 1e5 ng/cm^2 and mg/cm^2 from
// 1e8 ng/cm^2; never "-0.0".
std::string MassReadOut(long double frequencyChange, const CrystalSettings& crystal);

// A branch of a cycle: forward while the potential rises, reverse while it
// falls.
enum class Branch { Forward, Reverse };
const char* BranchName(Branch b);  // "forward", "reverse"

// The points [lo, hi] of the longest stretch of `cycle` swept in one
// direction; the turning point belongs to the branch it ends.
struct BranchRange {
  int cycle = 0;
  Branch branch = Branch::Forward;
  int lo = 0, hi = -1;
  int size() const { return hi - lo + 1; }
};
std::vector<BranchRange> Branches(const PointCollection& points);
std::optional<BranchRange> FindBranch(const PointCollection& points, int cycle, Branch branch);
// The point of the branch whose potential lies nearest to `potential` (the
// first of equals); -1 when there is no such branch.
int NearestOnBranch(const PointCollection& points, int cycle, Branch branch,
                    long double potential);

}  // namespace kavro

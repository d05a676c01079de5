// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The peaks of a cyclic voltammogram as an electrochemist reads them: every
// monotonic branch of the sweep is searched, each peak is measured above a
// baseline chosen for its branch (a straight line before the wave's foot,
// the previous wave's decaying tail, or a region the user names), Ep and
// ip come from a quadratic fit around the extremum, and the cathodic and
// anodic peaks that belong together are paired for E1/2 and the
// separation. Pure arithmetic on the points, shared by the window, the
// command line and the scan-rate series.
//
// Point indices here are 0-based positions in the collection; what the
// user reads is index + 1.

#include <optional>
#include <string>
#include <vector>

#include "data/PointCollection.h"

namespace kavro {

// Anodic: the potential rises; cathodic: it falls.
enum class SweepDirection { Anodic, Cathodic };
const char* DirectionName(SweepDirection d);  // "anodic", "cathodic"

// A monotonic stretch of the sweep [lo, hi]. The point at a vertex ends the
// branch it closes (a vertex potential recorded twice stays with it); a
// point at the potential of the one before keeps that point's direction.
struct SweepBranch {
  int cycle = 0;  // of the branch's first point
  SweepDirection direction = SweepDirection::Anodic;
  int lo = 0, hi = -1;
  int size() const { return hi - lo + 1; }
};
// Split at every vertex; with `atCycles` also where the cycle number
// changes (a cycle's branches, as the analyses of one cycle take them).
std::vector<SweepBranch> SweepBranches(const PointCollection& points, bool atCycles);

// How a peak's baseline was chosen.
enum class BaselineKind {
  None,        // no region to fit: the peak is measured from zero current
  BeforeFoot,  // straight line I(E) fitted to the branch before the wave's foot
  Tail,        // the previous wave's tail carried over the vertex: the current held there
               // would give (t^-1/2 far out), from the diffusion sums of the run
               // before it; on the first branch the start step's a + b / sqrt(t - t0)
  UserRegion,  // straight line I(E) fitted to the region the user named
};
const char* BaselineName(BaselineKind k);  // "none", "before the foot", "t^-1/2 tail", "user region"

// The points are equally spaced in time (one potential step each), so the
// tail's time is counted in points and no sweep speed is needed.
struct PeakMethod {
  long double temperature = 298.15;  // K
  int electrons = 1;              // n of the couple: the windows in RT/nF and the reversible limit
  // A user's linear baseline region: two potentials (V) on the branch. It
  // is used on every branch that holds both; other branches choose their own.
  std::optional<long double> baselineFrom, baselineTo;
  // A current subtracted from every point before the analysis (A): the
  // mean current of a background stretch. 0: none.
  long double backgroundCurrent = 0;
  // The largest current the converter reads (A); a peak whose fit holds a
  // point at it is flagged. 0: unknown.
  long double currentLimit = 0;
};

// Texts of the flags a peak may carry.
inline constexpr const char* kFlagBelowReversibleLimit = "below the reversible limit";
inline constexpr const char* kFlagAtConverterLimit = "at the converter's limit";
inline constexpr const char* kFlagNoBaselineRegion = "no baseline region";
inline constexpr const char* kFlagRawPoint = "no quadratic fit: the raw point";
inline constexpr const char* kFlagNicholsonDisagrees = "the tail and Nicholson's ratio disagree";
// How far the tail's net current may lie from Nicholson's before the flag:
// the ratio's own fit is good to a few percent, a tail bent by a wave that
// had not decayed, by drift or by a baseline's misfit is off by more.
inline constexpr long double kNicholsonTolerance = 0.10;

struct CvPeak {
  int cycle = 0;  // the cycle of the point nearest to Ep
  SweepDirection branch = SweepDirection::Anodic;
  int index = 0;                   // the point nearest to Ep
  long double potential = 0;       // V, Ep from the quadratic fit
  long double current = 0;         // A, the fitted current at Ep (background taken off)
  long double baselineCurrent = 0; // A, the baseline's current at Ep
  long double netCurrent = 0;      // A, current - baselineCurrent (negative for a cathodic peak)
  BaselineKind baseline = BaselineKind::None;
  // |Ep - Ep/2| (V), from the raw point of the peak to where the net
  // current is half of it: 2.218 RT/nF (57 mV / n) for a Nernstian wave.
  long double halfPeakWidth = 0;
  // For the paired peaks: (Epa + Epc) / 2 and Epa - Epc (V, never negative).
  std::optional<long double> halfWavePotential, separation;
  // A tail baseline after a branch measured before its foot: the net
  // current Nicholson's ratio gives from the currents measured from the
  // first branch's line, (ipa)0/ipc + 0.485 (isp)0/ipc + 0.086, the
  // cross-check of the tail's extrapolation.
  std::optional<long double> nicholsonNetCurrent;
  std::vector<std::string> flags;
};

struct BranchPeaks {
  SweepBranch branch;
  BaselineKind baseline = BaselineKind::None;
  std::vector<CvPeak> peaks;  // in the order of the sweep
};

// Every branch of the measurement (split at vertices only: a wave across
// a cycle's end stays whole) with the peaks found on it; a branch without a
// peak has an empty list. The pairing fields are filled across branches.
std::vector<BranchPeaks> FindCvPeaks(const PointCollection& points, const PeakMethod& method);

// The same peaks as one list in the order of the sweep.
std::vector<CvPeak> AllPeaks(const std::vector<BranchPeaks>& branches);

}  // namespace kavro

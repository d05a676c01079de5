// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stretch of points an analysis takes, named by two potentials on one
// branch of the sweep, and a background stretch's frequency drift and mean
// current. Pure arithmetic on the points, shared by the window and the
// command line. Indices are 0-based; users read index + 1.

#include <optional>
#include <string>

#include "data/PointCollection.h"
#include "analysis/CvPeaks.h"

namespace kavro {

// Which branch a pair of potentials is looked for on: the first in time
// that holds both, or the first of the given cycle and/or direction.
struct BranchChoice {
  std::optional<int> cycle;
  std::optional<SweepDirection> direction;
};

struct Stretch {
  int lo = 0, hi = 0;  // first <= last point
  std::optional<SweepBranch> branch;  // the branch the potentials were found on
};

// The nearest points to `a` and `b` on the first branch (split at vertices
// and cycles) that the choice admits and that holds both: a point within
// one potential step (`step`, V) of each. False with a message naming what
// is missing: "no cathodic branch in cycle 2 comes within 1.0 mV of
// -150.0 mV".
bool StretchByPotentials(const PointCollection& points, long double step, long double a,
                         long double b, const BranchChoice& choice, Stretch& out, std::string& error);

// The point a marker click picks, `e` and `i` the click's potential (V)
// and current (A). Every branch (split at vertices and cycles) holding a
// point within one potential step of `e` offers the nearest in potential
// (of points at one potential, the nearest in current); the clicked trace is the offered points whose current lies
// within `tolerance` (A) of the one nearest the click in current (the
// branches of several cycles drawn over one another are one trace to the
// eye). Of them the one on the branch of point `cursor`, else the one
// nearest to it in time. -1 when no branch holds `e`.
int MarkerPoint(const PointCollection& points, long double step, long double e, long double i,
                long double tolerance, int cursor);

// A branch's description for messages and read-outs: "cathodic branch of
// cycle 1".
std::string BranchText(const SweepBranch& b);

// A background stretch: the frequency's drift (Hz/s, least squares over
// the stretch against the time of each reading) and the mean current (A,
// the double layer and any offset) over it.
struct Background {
  int lo = 0, hi = 0;
  std::optional<SweepBranch> branch;
  long double drift = 0;        // Hz/s
  long double meanCurrent = 0;  // A
};
// dt: seconds per point; with dt = 0 the drift is 0.
Background FitBackground(const PointCollection& points, const Stretch& stretch, long double dt);
// The branch (split at vertices and cycles) holding points lo..hi; none
// when the stretch crosses a vertex or a cycle's end.
std::optional<SweepBranch> BranchHolding(const PointCollection& points, int lo, int hi);
// The background an analysis on a branch running `direction` takes:
// `picked` where its branch runs that way (or either is not one branch),
// else its two end potentials on the first branch in time that runs that
// way and holds both (within `step`), fitted anew (dt s per point); the
// double-layer current changes its sign with the sweep, so a background
// from the other direction would add it twice. `picked` where no such
// branch holds them.
Background BackgroundAlong(const PointCollection& points, long double step, long double dt,
                           const Background& picked, std::optional<SweepDirection> direction);
// "drift -0.0500 Hz/s, mean current 0.1234 uA"
std::string BackgroundFigures(const Background& b);

// The frequency Δf and Δm are taken from: the base frequency when one is
// set (not 0), else the first point's frequency.
struct FrequencyReference {
  long double frequency = 0;  // Hz
  bool fromBase = false;
  std::string Text() const;   // "base frequency 5000000 Hz", "first point 4999998.3 Hz"
};
FrequencyReference ReferenceFrequency(const PointCollection& points, long double baseFrequency);

}  // namespace kavro

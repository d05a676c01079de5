// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Charge and resistance over a stretch of points between two picked
// indices. Pure arithmetic; the graph draws the marker and writes the texts.

#include <string>
#include <string_view>

#include "data/PointCollection.h"

namespace kavro {

// Seconds per point: potential step (V) over sweep speed (V/s); 0 when the
// sweep speed is 0.
long double TimePerPoint(long double potentialStep, long double sweepSpeed);

// Why the time base of a measurement cannot carry an analysis: its stored
// potential step or sweep speed (its text, as stored) is not positive and
// finite (a step of -1 mV gives a charge of the wrong sign; the file's
// overflow value 1.7e38 counts as not finite, a speed text that does not
// read as 0); empty when both are.
std::string TimeBaseFault(long double potentialStep, std::string_view sweepSpeedText);

// Trapezoid sum of the currents from the lower to the higher index, times
// dt (coulombs). The running sum is held at 6-byte-real precision.
long double TotalCharge(const PointCollection& points, int first, int second, long double dt);
// The total charge less the area under the straight baseline joining the
// two end points of the stretch.
long double PeakCharge(const PointCollection& points, int first, int second, long double dt);

// Least-squares line I = a * E + b over the stretch, solved by Gauss-Jordan
// elimination with partial pivoting. False (slope untouched) for a stretch
// of one point and for singular equations: a zero pivot, or a stretch whose
// points all share one potential (its sums only look regular because of
// rounding). A slope whose change across the stretch's potentials is below
// the resolution of its currents (the smallest step between two of them;
// identical currents have none) is 0.
bool FitSlope(const PointCollection& points, int first, int second, long double& slope);

// "2.000 mC", "-250.0 uC", "0.000 pC".
std::string ChargeText(long double coulombs);
// "500.0 \u03a9", "2.000 k\u03a9" (UTF-8), or with `unicode` false, for
// a path that carries Latin-1 only, "500.0 Ohm", "2.000 kOhm". A slope of
// exactly 0 gives "infinite resistance" without dividing.
std::string ResistanceText(long double slope, bool unicode = true);

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of looking around in the graph: zooming an axis about a
// value, fitting it to data with readable ends, the numbers at the grid
// lines. No Qt here.
//
// An axis is given by the values at its two edges, low (left or bottom)
// and high (right or top); low may lie above high (an axis that runs
// backwards), and every rule here keeps that direction.

#include <string>
#include <vector>

#include "data/PointCollection.h"
#include "graph/PlotGeometry.h"

namespace kavro {

struct AxisRange {
  long double low = 0, high = 1;
  bool operator==(const AxisRange&) const = default;
};

// The range scaled by `factor` about `at` (the value under the mouse):
// factor < 1 zooms in. Refused (false, `range` untouched) when the result
// would be narrower than 1e-9 of its own size or than 1e-15 of a unit,
// or not finite.
bool ZoomRange(AxisRange& range, long double at, long double factor);

// The step of readable numbers for about `divisions` intervals over
// `span`: 1, 2, 2.5 or 5 times a power of ten.
long double ReadableStep(long double span, int divisions);

// The range [lo, hi] of data widened by 5 % of its width on each side and
// rounded outwards to an axis of `divisions` readable steps (ReadableStep)
// from a multiple of the step, the steps to spare shared on both sides.
// Data of no width are widened by `minimumSpan` first (half each side).
// `backwards`: the result runs from high to low.
AxisRange FitRange(long double lo, long double hi, long double minimumSpan, int divisions,
                   bool backwards = false);

// The value of an axis at pixel `p` between `edgeLow` (the low value's
// pixel) and `edgeHigh`.
long double ValueAtPixel(const AxisRange& range, int edgeLow, int edgeHigh, int p);

// Decimals that show numbers `step` apart without lost or idle digits: 0
// for 40, 1 for 0.2, 2 for 0.25; at most 6.
int DecimalsForStep(long double step);

// The decimals that show each of `shown` (numbers as written, already
// divided by their unit's divisor) within `within` of itself: `decimals`
// when they do, else the fewest more that do, at most 6. A grid line's
// number is the value at that line: where a second axis shares the grid
// of the first, its values need not fall on its own steps (3.33 MHz at a
// line a third of a step off), and rounded to the step's decimals they
// would name another line's value.
int DecimalsToShow(const std::vector<long double>& shown, int decimals, long double within);

// A number at a grid line: `value` / `divisor` with `decimals`; one that
// rounds to zero has no minus sign.
std::string TickText(long double value, long double divisor, int decimals);

// The SI prefix that shows values up to |largest| (in base units) with 1
// to 3 digits before the point: the divisor and its prefix ("n", "µ",
// "m", "", "k", "M"); `unit` is appended ("µA", "kHz").
struct ShownUnit {
  long double divisor = 1;
  std::string text;
};
ShownUnit UnitFor(long double largest, const std::string& unit);

}  // namespace kavro

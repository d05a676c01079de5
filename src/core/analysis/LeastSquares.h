// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least-squares straight line the analyses share, with the figures
// that tell how well it holds.

#include <vector>

namespace kavro {

struct FittedLine {
  bool valid = false;     // false: fewer than two distinct x (a flat line at the mean y)
  long double intercept = 0, slope = 0;  // y = intercept + slope * x
  long double residual = 0;  // standard deviation of y about the line (n - 2 degrees of freedom)
  long double slopeError = 0;  // standard error of the slope
  long double rSquared = 0;  // 1 - residual sum of squares / total sum of squares (0 for flat y)
  long double operator()(long double x) const { return intercept + slope * x; }
};

FittedLine FitLine(const std::vector<long double>& x, const std::vector<long double>& y);

}  // namespace kavro

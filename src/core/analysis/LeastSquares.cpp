// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/LeastSquares.h"

#include <cmath>

namespace kavro {

// Fits a straight line by taking the means, then the sums about them, then the residuals; y must
// be at least as long as x, and empty input returns the default line with valid false.
FittedLine FitLine(const std::vector<long double>& x, const std::vector<long double>& y) {
  FittedLine line;
  const std::size_t n = x.size();
  if (n == 0) return line;
  long double mx = 0, my = 0;
  for (std::size_t k = 0; k < n; ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= n;
  my /= n;
  long double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sxx += (x[k] - mx) * (x[k] - mx);
    sxy += (x[k] - mx) * (y[k] - my);
    syy += (y[k] - my) * (y[k] - my);
  }
  line.valid = sxx > 0;
  line.slope = line.valid ? sxy / sxx : 0;
  line.intercept = my - line.slope * mx;
  long double squares = 0;
  for (std::size_t k = 0; k < n; ++k) squares += std::pow(y[k] - line(x[k]), 2);
  // One or two points leave no degrees of freedom to divide by, so both error figures stay 0.
  if (n > 2) {
    line.residual = std::sqrt(squares / (n - 2));
    if (line.valid) line.slopeError = line.residual / std::sqrt(sxx);
  }
  line.rSquared = syy > 0 ? 1 - squares / syy : 0;
  return line;
}

}  // namespace kavro

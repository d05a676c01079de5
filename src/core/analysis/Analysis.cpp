// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "data/QuantityParser.h"
#include "data/Real48.h"

namespace kavro {

namespace {

struct Unit {
  long double scale;
  const char* text;
};

// Prefix tables; their scales are held at 6-byte-real precision. Made on
// first use, so that no other file's static data is read before it exists.
struct ChargePrefixes {
  Unit units[5] = {{RoundToReal48(1.0L), " C"},
                   {RoundToReal48(1e-3L), " mC"},
                   {RoundToReal48(1e-6L), " uC"},
                   {RoundToReal48(1e-9L), " nC"},
                   {RoundToReal48(1e-12L), " pC"}};
};
struct ResistancePrefixes {
  Unit units[4] = {{RoundToReal48(1e9L), " G\u03a9"},
                   {RoundToReal48(1e6L), " M\u03a9"},
                   {RoundToReal48(1e3L), " k\u03a9"},
                   {RoundToReal48(1.0L), " \u03a9"}};
};
struct ResistancePrefixesLatin1 {
  Unit units[4] = {{RoundToReal48(1e9L), " GOhm"},
                   {RoundToReal48(1e6L), " MOhm"},
                   {RoundToReal48(1e3L), " kOhm"},
                   {RoundToReal48(1.0L), " Ohm"}};
};

// Walks down the table while the magnitude is below the entry's scale and
// writes value/scale with 3 decimals, 2 above 10, 1 above 100.
template <std::size_t N>
std::string Prefixed(long double value, const Unit (&units)[N]) {
  std::size_t k = 0;
  while (k < N - 1 && std::fabs(value) < units[k].scale) ++k;
  long double shown = value / units[k].scale;
  int decimals = 3;
  if (std::fabs(shown) > 10) decimals = 2;
  if (std::fabs(shown) > 100) decimals = 1;
  return FormatFixed(shown, decimals) + units[k].text;
}

}  // namespace

long double TimePerPoint(long double potentialStep, long double sweepSpeed) {
  if (sweepSpeed == 0) return 0;
  return potentialStep / sweepSpeed;
}

std::string TimeBaseFault(long double potentialStep, std::string_view sweepSpeedText) {
  long double sweepSpeed = 0;
  if (!ParseSweepSpeed(sweepSpeedText, sweepSpeed)) sweepSpeed = 0;
  // The file's 6-byte real holds an overflow as its largest magnitude
  // (1.7e38): that is no measured value either.
  const auto bad = [](long double v) { return !(v > 0) || !std::isfinite(double(v)) || v >= kReal48Max; };
  const auto shown = [](long double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6Lg", v);
    return std::string(text);
  };
  if (bad(potentialStep))
    return "The measurement cannot be analysed: its stored potential step (" + shown(potentialStep * 1000) +
           " mV) is not positive and finite.";
  if (bad(sweepSpeed))
    return "The measurement cannot be analysed: its stored sweep speed (" + shown(sweepSpeed * 1000) +
           " mV/s) is not positive and finite.";
  return {};
}

long double TotalCharge(const PointCollection& points, int first, int second, long double dt) {
  auto [lo, hi] = std::minmax(first, second);
  long double sum = 0;
  for (int k = lo; k < hi; ++k)
    sum = RoundToReal48(sum + 0.5L * (points[k].current + points[k + 1].current) * dt);
  return sum;
}

long double PeakCharge(const PointCollection& points, int first, int second, long double dt) {
  auto [lo, hi] = std::minmax(first, second);
  long double q = TotalCharge(points, lo, hi, dt);
  return q - 0.5L * (points[lo].current + points[hi].current) * dt * (hi - lo);
}

bool FitSlope(const PointCollection& points, int first, int second, long double& slope) {
  auto [lo, hi] = std::minmax(first, second);
  if (lo == hi) return false;
  long double se2 = 0, se = 0, sei = 0, si = 0;
  bool onePotential = true;
  for (int k = lo; k <= hi; ++k) {
    long double e = points[k].potential, i = points[k].current;
    if (e != points[lo].potential) onePotential = false;
    se2 = RoundToReal48(se2 + e * e);
    se = RoundToReal48(se + e);
    sei = RoundToReal48(sei + e * i);
    si = RoundToReal48(si + i);
  }
  if (onePotential) return false;
  long double m[2][3] = {{se2, se, sei}, {se, static_cast<long double>(hi - lo + 1), si}};
  for (int c = 0; c < 2; ++c) {
    int pivotRow = c;
    for (int r = c + 1; r < 2; ++r)
      if (std::fabs(m[r][c]) >= std::fabs(m[pivotRow][c])) pivotRow = r;
    long double pivot = m[pivotRow][c];
    if (pivot == 0) return false;
    if (pivotRow != c) std::swap(m[pivotRow], m[c]);
    for (int j = 0; j < 3; ++j) m[c][j] /= pivot;
    int other = 1 - c;
    long double factor = m[other][c];
    for (int j = 0; j < 3; ++j) m[other][j] -= factor * m[c][j];
  }
  slope = m[0][2];
  // The fitted line's change across the stretch is only known to the
  // resolution of its currents, the smallest step between two of them: a
  // change below it is rounding noise of the sums (identical currents give
  // slopes near 1e-15 A/V, "742287.7 G"), and the slope is 0.
  std::vector<long double> currents;
  currents.reserve(static_cast<std::size_t>(hi - lo + 1));
  long double low = points[lo].potential, high = low;
  for (int k = lo; k <= hi; ++k) {
    currents.push_back(points[k].current);
    low = std::min<long double>(low, points[k].potential);
    high = std::max<long double>(high, points[k].potential);
  }
  std::sort(currents.begin(), currents.end());
  long double resolution = 0;
  for (std::size_t k = 1; k < currents.size(); ++k) {
    const long double step = currents[k] - currents[k - 1];
    if (step > 0 && (resolution == 0 || step < resolution)) resolution = step;
  }
  if (std::fabs(slope) * (high - low) < resolution || resolution == 0) slope = 0;
  return true;
}

std::string ChargeText(long double coulombs) {
  static const ChargePrefixes table;
  return Prefixed(coulombs, table.units);
}

std::string ResistanceText(long double slope, bool unicode) {
  if (slope == 0) return "infinite resistance";
  static const ResistancePrefixes table;
  static const ResistancePrefixesLatin1 latin1;
  return Prefixed(1.0L / slope, unicode ? table.units : latin1.units);
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/ViewAxes.h"

#include <algorithm>
#include <cmath>

#include "data/QuantityParser.h"

namespace kavro {

bool ZoomRange(AxisRange& range, long double at, long double factor) {
  if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(at)) return false;
  const long double low = at + (range.low - at) * factor;
  const long double high = at + (range.high - at) * factor;
  const long double width = std::fabs(high - low);
  const long double size = std::max(std::fabs(low), std::fabs(high));
  if (!std::isfinite(low) || !std::isfinite(high) || !(width > 1e-15L) || width < size * 1e-9L)
    return false;
  range = {low, high};
  return true;
}

long double ReadableStep(long double span, int divisions) {
  span = std::fabs(span);
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const long double raw = span / std::max(divisions, 1);
  const long double power = std::pow(10.0L, std::floor(std::log10(raw)));
  for (long double mantissa : {1.0L, 2.0L, 2.5L, 5.0L})
    if (raw <= mantissa * power * (1 + 1e-9L)) return mantissa * power;
  return 10 * power;
}

AxisRange FitRange(long double lo, long double hi, long double minimumSpan, int divisions,
                   bool backwards) {
  if (lo > hi) std::swap(lo, hi);
  if (hi - lo <= 0) {
    lo -= minimumSpan / 2;
    hi += minimumSpan / 2;
  }
  const long double margin = (hi - lo) * 0.05L;
  lo -= margin;
  hi += margin;
  // The axis is `n` readable steps wide, so that its grid lines (n parts)
  // fall on readable numbers too; the smallest step that holds the data
  // from a multiple of it. A bound already on a multiple stays there
  // (within rounding).
  const int n = std::max(divisions, 1);
  long double step = ReadableStep(hi - lo, n);
  long double low = 0;
  for (int tries = 0; tries < 8; ++tries) {
    low = std::floor(lo / step + 1e-9L) * step;
    if (low + n * step >= hi - 1e-9L * step) break;
    step = ReadableStep(step * n * 1.0001L, n);
  }
  // The steps left over are shared out on both sides of the data.
  const long double top = std::ceil(hi / step - 1e-9L) * step;
  const long double spare = std::round((low + n * step - top) / step);
  low -= std::floor(spare / 2) * step;
  const long double high = low + n * step;
  return backwards ? AxisRange{high, low} : AxisRange{low, high};
}

long double ValueAtPixel(const AxisRange& range, int edgeLow, int edgeHigh, int p) {
  if (edgeHigh == edgeLow) return range.low;
  return range.low + (range.high - range.low) * static_cast<long double>(p - edgeLow) /
                         static_cast<long double>(edgeHigh - edgeLow);
}

int DecimalsForStep(long double step) {
  step = std::fabs(step);
  if (!(step > 0) || !std::isfinite(step)) return 0;
  int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(step))), 0, 6);
  // Drop a last digit that every number would show as 0.
  while (decimals > 0) {
    const long double shifted = step * std::pow(10.0L, decimals - 1);
    if (std::fabs(shifted - std::round(shifted)) > 1e-6L * std::max(shifted, 1.0L)) break;
    --decimals;
  }
  return decimals;
}

int DecimalsToShow(const std::vector<long double>& shown, int decimals, long double within) {
  constexpr int kMostDecimals = 6;
  within = std::fabs(within);
  if (!(within > 0) || !std::isfinite(within)) return decimals;
  for (int d = decimals; d < kMostDecimals; ++d) {
    const long double scale = std::pow(10.0L, d);
    bool close = true;
    for (long double v : shown)
      if (std::isfinite(v) && std::fabs(std::round(v * scale) / scale - v) > within) close = false;
    if (close) return d;
  }
  return std::max(decimals, kMostDecimals);
}

std::string TickText(long double value, long double divisor, int decimals) {
  std::string text = FormatFixed(value / divisor, decimals);
  // A number rounded to nothing has no sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}

ShownUnit UnitFor(long double largest, const std::string& unit) {
  struct Prefix {
    long double divisor;
    const char* text;
  };
  static constexpr Prefix kPrefixes[] = {{1e-9L, "n"}, {1e-6L, "\u00b5"}, {1e-3L, "m"},
                                         {1, ""},      {1e3L, "k"},       {1e6L, "M"}};
  largest = std::fabs(largest);
  const Prefix* chosen = &kPrefixes[0];
  for (const Prefix& p : kPrefixes)
    if (largest >= p.divisor * (1 - 1e-9L)) chosen = &p;
  return {chosen->divisor, std::string(chosen->text) + unit};
}

}  // namespace kavro

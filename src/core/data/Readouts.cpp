// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Readouts.h"

#include "data/QuantityParser.h"

namespace kavro {

// Scales a value to its axis unit for display, and derives a frequency's decimals from its axis.
std::string ReadoutText(long double value, const AxisScale& axis, int decimals) {
  constexpr std::size_t kMaxNumber = 20;
  // A zero divisor leaves the value unscaled.
  const long double divisor = axis.divisor != 0 ? axis.divisor : 1;
  std::string text = FormatFixed(value / divisor, decimals);
  if (text.size() > kMaxNumber) text.resize(kMaxNumber);
  return text + " " + axis.unitText;
}

int FrequencyReadoutDecimals(const AxisScale& frequencyAxis, FrequencySource frequencySource) {
  // An axis of 0 to 5 kHz has 3 decimals, giving 5 or 7.
  return frequencyAxis.decimals + (frequencySource == FrequencySource::Difference ? 2 : 4);
}

}  // namespace kavro

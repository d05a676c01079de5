// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

namespace kavro {

// An axis range as parsed from its two texts. Displayed values are
// value / divisor with `decimals` decimals, followed by unitText.
struct AxisScale {
  long double min = 0;       // base units (V, A, Hz)
  long double max = 0;
  long double extent = 0;    // max(|min|, |max|)
  uint8_t decimals = 0;      // 0..4
  long double divisor = 1;   // factor of the high text's unit
  std::string unitText;      // at most 10 characters
  bool operator==(const AxisScale&) const = default;
};

}  // namespace kavro

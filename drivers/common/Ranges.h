// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbering every station shares: the analog inputs 0..7 with the
// potentiostat's current signal on input 2, the output ranges 0..3 of
// +-1, +-2, +-5 and +-10 V, the timer channels 1..4 and the microbalance
// on frequency input 4.

#include <cmath>
#include <cstdint>

namespace kavro::driver {

constexpr uint8_t kFirstAnalogInput = 0, kLastAnalogInput = 7, kCurrentSignalInput = 2;
constexpr uint8_t kOutputRanges = 4;
constexpr int kTimerChannels = 4;
constexpr uint8_t kMicrobalanceInput = 4;

// V; 0 for a range that does not exist.
inline double OutputRangeFullScale(uint8_t range) {
  constexpr double kFullScale[kOutputRanges] = {1.0, 2.0, 5.0, 10.0};
  return range < kOutputRanges ? kFullScale[range] : 0.0;
}

// As the list boxes show it; the empty text for a range that does not
// exist.
inline const char* OutputRangeName(uint8_t range) {
  constexpr const char* kNames[kOutputRanges] = {"+/-1 V", "+/-2 V", "+/-5 V", "+/-10 V"};
  return range < kOutputRanges ? kNames[range] : "";
}

// The smallest of `count` ranges whose full scale covers |value|; the
// largest when none does.
template <typename FullScale>
uint8_t SmallestCovering(uint8_t count, FullScale fullScale, double value) {
  double magnitude = std::fabs(value);
  uint8_t r = 0;
  while (r + 1 < count && !(fullScale(r) >= magnitude)) ++r;
  return r;
}

}  // namespace kavro::driver

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The uncalibrated errors of the simulated station, one offset and one gain
// per range, as a real station has them: the analog output puts
// (1 + gain error) x commanded + offset on the cell, and the current
// follower gives (1 + gain error) x I / full scale + offset at the analog
// input. They are drawn from the station's seed on a stream of their own,
// so the same seed gives the same station, and the noise drawn during a
// run does not move them.

#include <cstdint>

namespace kavro::sim {

constexpr int kMaxErrorRanges = 8;

struct RangeErrors {
  double outputOffset[kMaxErrorRanges] = {};  // V at the cell, 1..5 mV either sign
  double outputGain[kMaxErrorRanges] = {};    // relative, 0.1 .. 0.5 % either sign
  double signalOffset[kMaxErrorRanges] = {};  // V at the analog input, 1..5 mV either sign
  double signalGain[kMaxErrorRanges] = {};    // relative, 0.1 .. 0.5 % either sign

  // All zero: an ideal station.
  static RangeErrors None() { return {}; }
  static RangeErrors FromSeed(uint64_t seed);

  // Potential at the cell for `commanded` volts on output range `range`.
  double CellPotential(uint8_t range, double commanded) const;
  // Volts at the analog input for the fraction `ofFullScale` of the
  // current range's full scale.
  double Signal(uint8_t range, double ofFullScale) const;
};

}  // namespace kavro::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

#include "data/Real48.h"

namespace kavro {

// One acquired point; stream type 630, stored as 19 bytes after its type.
//
// Its reals are the 6-byte reals of the point record: a point made from
// computed values holds them rounded as a file stores them, so what is
// shown, analysed and exported while a run is on is exactly what the saved
// file gives back. Every 6-byte real is exactly a double (39 fraction bits,
// exponents 2^-128..2^126), which keeps a point at 32 bytes; computation
// with the values goes on in extended precision.
struct MeasurePoint {
  static constexpr uint16_t kStreamType = 630;
  MeasurePoint() = default;
  MeasurePoint(uint8_t cycle_, long double potential_, long double current_, long double frequency_)
      : cycle(cycle_),
        potential(RoundToReal48Double(potential_)),
        current(RoundToReal48Double(current_)),
        frequency(RoundToReal48Double(frequency_)) {}
  uint8_t cycle = 0;
  double potential = 0;  // volts
  double current = 0;    // amperes
  double frequency = 0;  // hertz, absolute
  bool operator==(const MeasurePoint&) const = default;
};

}  // namespace kavro

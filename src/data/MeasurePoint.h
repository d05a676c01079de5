#pragma once
#include <cstdint>

namespace kavro {

// One acquired point; stream type 630, stored as 19 bytes after its type.
struct MeasurePoint {
  static constexpr uint16_t kStreamType = 630;
  uint8_t cycle = 0;
  long double potential = 0;  // volts
  long double current = 0;    // amperes
  long double frequency = 0;  // hertz, absolute
  bool operator==(const MeasurePoint&) const = default;
};

}  // namespace kavro

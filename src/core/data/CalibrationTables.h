// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Calibration constants, posta.cal: eight tables of eight 6-byte reals,
// 384 bytes, entry k of table t at byte 48*t + 6*k.
//   0 potential offset (V) per VOUT range     1 potential gain per VOUT range
//   2 current offset (V at the analog input)  3 current gain per POSTA range
//   4..7 not used by this program, carried through unchanged

#include <array>
#include <cstdint>

namespace kavro {

struct CalibrationTables {
  static constexpr std::size_t kSize = 384;
  enum Table { kPotentialOffset = 0, kPotentialGain = 1, kCurrentOffset = 2, kCurrentGain = 3 };

  std::array<std::array<long double, 8>, 8> tables{};

  // Offsets 0, gains 1 (tables 0, 2, 4, 6 zero; 1, 3, 5, 7 one).
  static CalibrationTables Neutral();
  void Encode(uint8_t* out) const;  // writes kSize bytes
  static CalibrationTables Decode(const uint8_t* in);

  long double& potentialOffset(int r) { return tables[kPotentialOffset][r & 7]; }
  long double& potentialGain(int r) { return tables[kPotentialGain][r & 7]; }
  long double& currentOffset(int r) { return tables[kCurrentOffset][r & 7]; }
  long double& currentGain(int r) { return tables[kCurrentGain][r & 7]; }
  bool operator==(const CalibrationTables&) const = default;
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CalibrationTables.h"

#include "data/ByteCodec.h"

namespace kavro {

// Builds the neutral tables and converts them to and from the stored record; Encode and Decode
// share one offset formula, so they must change together.
CalibrationTables CalibrationTables::Neutral() {
  CalibrationTables c;
  for (std::size_t t = 0; t < c.tables.size(); ++t) c.tables[t].fill(t % 2 == 0 ? 0.0L : 1.0L);
  return c;
}

void CalibrationTables::Encode(uint8_t* out) const {
  // Entry 3 of table 2 starts at 48*2 + 6*3 = 114.
  for (std::size_t t = 0; t < 8; ++t)
    for (std::size_t k = 0; k < 8; ++k) le::PutReal(out + 48 * t + 6 * k, tables[t][k]);
}

CalibrationTables CalibrationTables::Decode(const uint8_t* in) {
  CalibrationTables c;
  for (std::size_t t = 0; t < 8; ++t)
    for (std::size_t k = 0; k < 8; ++k) c.tables[t][k] = le::GetReal(in + 48 * t + 6 * k);
  return c;
}

}  // namespace kavro

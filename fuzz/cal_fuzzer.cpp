// SPDX-License-Identifier: GPL-3.0-or-later
// posta.cal as the start reads it: tables always set, refused files named;
// what is loaded keeps its gains within 0.5..2 once the start has replaced
// any out of range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "data/CalibrationFile.h"
#include "data/SettingsRanges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  fuzz::PutFile(kCalibrationFileName, data, size);
  CalibrationTables tables;
  std::string error;
  LoadResult r = LoadCalibrationFile(fuzz::ScratchDirectory(), tables, error);
  if (r != LoadResult::Loaded) {
    KAVRO_FUZZ_CHECK(r == LoadResult::Refused && !error.empty());
    KAVRO_FUZZ_CHECK(tables == CalibrationTables::Neutral());
    return 0;
  }
  std::array<uint8_t, CalibrationTables::kSize> bytes{};
  tables.Encode(bytes.data());
  KAVRO_FUZZ_CHECK(CalibrationTables::Decode(bytes.data()) == tables);
  const bool inRange = DefaultOutOfRange(tables).empty();
  for (int r = 0; r < 4; ++r) KAVRO_FUZZ_CHECK(tables.potentialGain(r) >= 0.5L && tables.potentialGain(r) <= 2);
  for (int r = 0; r < 8; ++r) KAVRO_FUZZ_CHECK(tables.currentGain(r) >= 0.5L && tables.currentGain(r) <= 2);
  KAVRO_FUZZ_CHECK(inRange == (CalibrationTables::Decode(bytes.data()) == tables));
  KAVRO_FUZZ_CHECK(DefaultOutOfRange(tables).empty());
  return 0;
}

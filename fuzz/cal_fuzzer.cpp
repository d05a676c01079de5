// posta.cal as the start reads it: tables always set, refused files named.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "data/CalibrationFile.h"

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
  return 0;
}

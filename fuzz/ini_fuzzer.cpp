// kavro.ini as the start reads it: refused with the record untouched, or
// loaded inside the limits the program relies on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "data/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  fuzz::PutFile(kSettingsFileName, data, size);
  SettingsRecord record = SettingsRecord::Defaults();
  std::string error;
  LoadResult r = LoadSettingsFile(fuzz::ScratchDirectory(), record, error);
  if (r != LoadResult::Loaded) {
    KAVRO_FUZZ_CHECK(r == LoadResult::Refused && !error.empty());
    KAVRO_FUZZ_CHECK(record == SettingsRecord::Defaults());
    return 0;
  }
  KAVRO_FUZZ_CHECK(record.lastMethodIndex < SettingsRecord::kMaxMethods);
  KAVRO_FUZZ_CHECK(record.currentMethod <= record.lastMethodIndex);
  KAVRO_FUZZ_CHECK(record.WithinLimits());
  // What was read survives a write and a read back.
  KAVRO_FUZZ_CHECK(SettingsRecord::Decode(record.Encode().data()) == record);
  return 0;
}

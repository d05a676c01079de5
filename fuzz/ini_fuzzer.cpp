// SPDX-License-Identifier: GPL-3.0-or-later
// kavro.ini as the start reads it: refused with the record untouched, or
// loaded inside the limits the program relies on, and inside every field's
// range once the start has replaced the fields out of range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "data/SettingsFile.h"
#include "data/SettingsRanges.h"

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
  const ModuleNumbering modules{0, 7, 1, 4, 0, 7};
  const SettingsRecord read = record;
  const bool inRange = DefaultOutOfRange(record, modules).empty();
  KAVRO_FUZZ_CHECK(inRange == (record == read));
  KAVRO_FUZZ_CHECK(DefaultOutOfRange(record, modules).empty());
  const DisplaySettings& d = record.displaySettings;
  KAVRO_FUZZ_CHECK(d.dampingPercent >= 0 && d.dampingPercent <= 100 && d.currentInput <= 7);
  // What a switch on them sees is one of the named values.
  KAVRO_FUZZ_CHECK(IsNamed(d.analysisMode) && IsNamed(d.frequencySource));
  for (int i = 0; i <= record.lastMethodIndex; ++i)
    KAVRO_FUZZ_CHECK(record.methods[i].electrodes >= 2 && record.methods[i].electrodes <= 4 &&
                     record.methods[i].potentialStep > 0);
  return 0;
}

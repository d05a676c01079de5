// SPDX-License-Identifier: GPL-3.0-or-later
// kavro-crystal.json as every command reads it: refused with a message
// that names the file and the settings untouched, or read to values
// within their ranges whose text reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "data/CrystalSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CrystalSettings settings;
  settings.f0 = 6e6;  // a mark: a refusal must leave it
  std::string error;
  if (!ParseCrystalSettings(text, "c.json", settings, error)) {
    KAVRO_FUZZ_CHECK(error.rfind("c.json: ", 0) == 0);
    KAVRO_FUZZ_CHECK(settings.f0 == 6e6);
    return 0;
  }
  KAVRO_FUZZ_CHECK(std::isfinite(settings.f0) && settings.f0 >= kCrystalF0Min && settings.f0 <= kCrystalF0Max);
  KAVRO_FUZZ_CHECK(std::isfinite(settings.area) && settings.area >= kCrystalAreaMin &&
                   settings.area <= kCrystalAreaMax);
  CrystalSettings back;
  KAVRO_FUZZ_CHECK(ParseCrystalSettings(CrystalSettingsText(settings), "c.json", back, error));
  KAVRO_FUZZ_CHECK(back == settings);
  return 0;
}

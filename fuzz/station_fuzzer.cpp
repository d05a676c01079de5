// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated station's settings reader (kavro-station.json): refused
// with the settings untouched, or read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "SimSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro::sim;
  const std::string json(reinterpret_cast<const char*>(data), size);
  SimSettings settings;
  settings.seed = 12345;  // a mark: a refusal must leave it
  std::string error;
  if (!ParseSimSettings(json, &settings, &error)) {
    KAVRO_FUZZ_CHECK(!error.empty());
    KAVRO_FUZZ_CHECK(settings.seed == 12345);
  }
  return 0;
}

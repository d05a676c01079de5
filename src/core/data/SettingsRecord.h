// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kavro.ini: exactly one record of 12857 bytes, the methods table and the
// display settings.
//   0      10 x MethodParameters (1240 each)
//   12400  10 x method name (21 each)
//   12610  lastMethodIndex
//   12611  currentMethod
//   12612  DisplaySettings (245)

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"

namespace kavro {

struct SettingsRecord {
  static constexpr std::size_t kSize = 12857;
  static constexpr int kMaxMethods = 10;

  std::array<MethodParameters, kMaxMethods> methods;
  std::array<ParamText, kMaxMethods> methodNames;
  uint8_t lastMethodIndex = 0;
  uint8_t currentMethod = 0;
  DisplaySettings displaySettings;

  // Ten default methods, the first named "Standard".
  static SettingsRecord Defaults();
  std::vector<uint8_t> Encode() const;
  // Decodes kSize bytes; no check of the values.
  static SettingsRecord Decode(const uint8_t* in);
  // The limits the program relies on: lastMethodIndex <= 9,
  // currentMethod <= lastMethodIndex, every text terminated in its field.
  bool WithinLimits() const;
  bool operator==(const SettingsRecord&) const = default;
};

}  // namespace kavro

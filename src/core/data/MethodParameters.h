// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameters of one method, 1240 bytes when stored (kavro.ini holds ten
// of them, every .kvr file one). Texts are the user's input as typed.

#include <cstdint>
#include <string>

#include "data/FixedText.h"

namespace kavro {

struct MethodParameters {
  static constexpr std::size_t kSize = 1240;

  uint8_t electrodes = 2;          // offset 0
  ParamText currentMinText;        // 1
  ParamText currentMaxText;        // 22
  ParamText beginPotentialText;    // 43
  ParamText minPotentialText;      // 64
  ParamText maxPotentialText;      // 85
  ParamText endPotentialText;      // 106
  ParamText potentialUnitText;     // 127
  ParamText frequencyMinText;      // 148
  ParamText frequencyMaxText;      // 169
  ParamText sweepSpeedText;        // 190
  uint8_t cycles = 1;              // 211
  long double potentialStep = 0;   // 212, 6-byte real, volts
  ParamText baseFrequencyText;     // 218
  FixedText<1001> description;     // 239, lines separated by CR LF

  // potentialStep holds exactly the stored value (39 fraction bits fit in
  // a long double), so decode and encode give the same bytes back.
  static MethodParameters Defaults();
  void Encode(uint8_t* out) const;               // writes kSize bytes
  static MethodParameters Decode(const uint8_t* in);
  // Every text field carries its terminator within the field.
  bool TextsTerminated() const;
  bool operator==(const MethodParameters&) const = default;
};

// "Date & time: " CR LF "Name: " CR LF "Operator: " CR LF
extern const char* const kDefaultDescription;

}  // namespace kavro

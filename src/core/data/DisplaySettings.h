// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Display and module settings, 245 bytes when stored in kavro.ini.

#include <array>
#include <cstdint>

#include "data/DisplayModes.h"
#include "data/FixedText.h"

namespace kavro {

// A colour as stored: red, green, blue, then a zero byte.
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0, zero = 0;
  bool operator==(const Rgb&) const = default;
};

// Graph look, 80 bytes.
struct GraphSettings {
  int16_t markStyle = 2;        // pen style of grid: 0 solid, 1 dash, 2 dot, 5 none
  int16_t partitionCount = 10;  // 2..255 grid intervals per axis
  Rgb traceColour{255, 0, 0, 0};
  Rgb markColour{128, 128, 128, 0};
  Rgb backgroundColour{255, 255, 255, 0};
  std::array<Rgb, 16> customColours;  // all white by default
  GraphSettings() { customColours.fill(Rgb{255, 255, 255, 0}); }
  bool operator==(const GraphSettings&) const = default;
};

// The platform logical-font record, 50 bytes.
struct LogFont {
  int16_t height = 12, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 3, clipPrecision = 2, quality = 2, pitchAndFamily = 0;
  FixedText<32> faceName{"Times New Roman"};
  bool operator==(const LogFont&) const = default;
};

// Report page setup, 82 bytes. Lengths in centimetres.
struct PageSetup {
  long double frameWidth = 16.0L;
  long double frameHeight = 24.0L;
  long double leftMargin = 2.0L;
  long double topMargin = 1.0L;
  LogFont reportFont;
  Rgb textColour{0, 0, 0, 0};
  Rgb lineColour{0, 0, 0, 0};
  bool operator==(const PageSetup&) const = default;
};

struct DisplaySettings {
  static constexpr std::size_t kSize = 245;

  GraphSettings graphSettings;            // 0
  std::array<uint8_t, 4> unused80{};      // 80, carried through
  FixedText<68> dataDirectory;            // 84
  PageSetup pageSetup;                    // 152
  uint8_t currentInput = 2;               // 234
  uint8_t microbalanceInput = 4;          // 235
  uint8_t referenceInput = 3;             // 236
  uint8_t differenceInput = 1;            // 237
  uint8_t frequencyMeterRange = 7;        // 238
  AnalysisMode analysisMode = AnalysisMode::Resistance;             // 239, int16
  FrequencySource frequencySource = FrequencySource::Microbalance;  // 241, int16
  int16_t dampingPercent = 0;             // 243

  static DisplaySettings Defaults() { return DisplaySettings{}; }
  void Encode(uint8_t* out) const;        // writes kSize bytes
  static DisplaySettings Decode(const uint8_t* in);
  bool TextsTerminated() const;
  bool operator==(const DisplaySettings&) const = default;
};

}  // namespace kavro

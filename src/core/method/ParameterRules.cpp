// SPDX-License-Identifier: GPL-3.0-or-later
#include "method/ParameterRules.h"

#include <cmath>

#include "data/QuantityParser.h"
#include "data/Real48.h"

namespace kavro {

namespace {

// A whole number within [low, high]; ConvertInteger fails on overflow too.
bool ReadWhole(std::string_view text, long low, long high, long& value) {
  long v = 0;
  if (!ConvertInteger(text, v) || v < low || v > high) return false;
  value = v;
  return true;
}

// Nearest whole number, halves to the even neighbour.
long double RoundHalfEven(long double v) {
  const long double down = std::floor(v);
  const long double diff = v - down;
  if (diff < 0.5L) return down;
  if (diff > 0.5L) return down + 1;
  return std::fmod(down, 2.0L) == 0 ? down : down + 1;
}

}  // namespace

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  return text.substr(0, std::min(text.size(), count));
}

bool ReadCycles(std::string_view text, uint8_t& cycles) {
  long v = 0;
  if (!ReadWhole(text, 1, 100, v)) return false;
  cycles = static_cast<uint8_t>(v);
  return true;
}

bool ReadPotentialStep(std::string_view text, long double& volts) {
  long double millivolts = 0;
  if (!ConvertNumber(text, millivolts)) millivolts = 0;
  if (!(millivolts > 0)) return false;
  const long double v = millivolts / 1000;
  const long double stored = RoundToReal48(v);
  // Too small for the 6-byte real (stored as 0) or clamped at its largest
  // magnitude: the stored step would not be the one typed.
  if (!(stored > 0) || !std::isfinite(v) || std::fabs(stored - v) > v * 1e-9L) return false;
  volts = stored;
  return true;
}

std::string PotentialStepText(long double volts) {
  // As few decimals as give the stored step back when the text is read
  // again (0.04 mV, not 0.0), at least one.
  for (int decimals = 1; decimals <= 12; ++decimals) {
    const std::string text = FormatFixed(volts * 1000, decimals);
    long double back = 0;
    if (ReadPotentialStep(text, back) && back == RoundToReal48(volts)) return text;
  }
  return FormatFixed(volts * 1000, 1);
}

std::optional<uint8_t> ElectrodeCountToAsk(std::string_view text) {
  long v = 0;
  if (!ConvertInteger(text, v)) v = 0;
  if (v < 0 || v > 255) return std::nullopt;
  return static_cast<uint8_t>(v);
}

bool ReadDampingRounded(std::string_view text, int16_t& percent) {
  long double v = 0;
  if (!ConvertNumber(text, v) || !(v >= 0 && v <= 100)) return false;
  percent = static_cast<int16_t>(RoundHalfEven(v));
  return true;
}

bool ReadDampingWhole(std::string_view text, int16_t& percent) {
  long v = 0;
  if (!ReadWhole(text, 0, 100, v)) return false;
  percent = static_cast<int16_t>(v);
  return true;
}

bool ReadModuleNumber(std::string_view text, uint8_t& number) {
  long v = 0;
  if (!ReadWhole(text, 0, 255, v)) return false;
  number = static_cast<uint8_t>(v);
  return true;
}

std::string RangeText(int first, int last) {
  return "(" + std::to_string(first) + ".." + std::to_string(last) + "):";
}

}  // namespace kavro

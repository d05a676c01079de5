// SPDX-License-Identifier: GPL-3.0-or-later
// The quantity and number parsers on arbitrary texts. The input is split at
// its first newline into the two texts of a range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "data/QuantityParser.h"

namespace {

using namespace kavro;

void CheckRange(bool ok, const AxisScale& scale) {
  if (!ok) return;
  KAVRO_FUZZ_CHECK(scale.divisor > 0);
  KAVRO_FUZZ_CHECK(std::isfinite(scale.min));
  KAVRO_FUZZ_CHECK(std::isfinite(scale.max));
  // Every read-out of the axis is written with its decimals.
  std::string text = FormatFixed(scale.min / scale.divisor, scale.decimals);
  KAVRO_FUZZ_CHECK(!text.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\n');
  const std::string_view low = all.substr(0, cut);
  const std::string_view high = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);

  long double value = 7;
  if (!ConvertNumber(all, value)) KAVRO_FUZZ_CHECK(value == 7 || value == 0);
  long whole = 7;
  if (ConvertInteger(all, whole)) {
    long double asNumber = 0;
    KAVRO_FUZZ_CHECK(ConvertNumber(all, asNumber));
  }

  AxisScale scale;
  CheckRange(ParsePotentialRange(low, high, scale), scale);
  CheckRange(ParseCurrentRange(low, high, scale), scale);
  CheckRange(ParseFrequencyRange(low, high, scale), scale);

  long double number = 0;
  if (ParseSweepSpeed(all, number)) (void)FormatFixed(number, 3);
  if (ParseFrequency(all, number)) (void)FormatFixed(number, 1);
  if (ParseResistance(all, number)) (void)FormatFixed(number, 2);
  return 0;
}

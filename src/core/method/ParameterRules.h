// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The accept rules of the parameter dialogs, without any widget: how the
// plain numbers (cycles, potential step, electrodes, damping, module
// inputs) are read back from their texts, and the texts they open with.
// Every reader writes its output only when it accepts the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// Edits of the parameter dialogs hold at most 20 characters; texts longer
// than that are cut before they are checked.
constexpr int kEditLength = 20;
std::string_view FirstCharacters(std::string_view text, std::size_t count = kEditLength);

// Number of cycles: a whole number from 1 to 100.
bool ReadCycles(std::string_view text, uint8_t& cycles);

// Potential step typed in millivolts; a text that is not a number reads as
// 0. Accepted when greater than 0; stored in volts as the 6-byte real reads
// back. A step whose stored form would become 0 or leave the range of the
// 6-byte real is refused as well, so a stored step is always the one typed.
bool ReadPotentialStep(std::string_view text, long double& volts);
// The step as it opens: millivolts, no leading blanks, with one decimal or
// as many more as the stored step needs to be read back unchanged (0.002 V
// opens as "2.0", 0.00004 V as "0.04").
std::string PotentialStepText(long double volts);

// Electrode count: a text that is not a whole number reads as 0. Counts
// outside 0..255 are refused before the potentiostat is asked; otherwise
// the count to ask about.
std::optional<uint8_t> ElectrodeCountToAsk(std::string_view text);

// Damping in the measurement-parameters dialog: a real number from 0 to 100
// as typed (tested before rounding, so 100.4 is refused), stored rounded to
// the nearest whole number with halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4).
bool ReadDampingRounded(std::string_view text, int16_t& percent);
// Damping in its own dialog: whole numbers from 0 to 100 only.
bool ReadDampingWhole(std::string_view text, int16_t& percent);

// A frequency-meter input or range: a whole number from 0 to 255.
bool ReadModuleNumber(std::string_view text, uint8_t& number);

// "(" first ".." last "):", e.g. "(1..4):".
std::string RangeText(int first, int last);

}  // namespace kavro

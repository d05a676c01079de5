// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversion of the typed quantity texts ("10 mV/s", "1 uA", "-200") into
// numbers in base units. Every function writes its output only on success.

#include <string>
#include <string_view>
#include <vector>

#include "data/AxisScale.h"

namespace kavro {

struct UnitEntry {
  const char* name;
  long double factor;
};
using UnitTable = std::vector<UnitEntry>;

// The unit tables, in their index order (searched from the last entry).
const UnitTable& PotentialUnits();
const UnitTable& CurrentUnits();
const UnitTable& FrequencyUnits();
const UnitTable& SweepSpeedUnits();
const UnitTable& ResistanceUnits();

// The standard decimal conversion: leading blanks skipped, then optional
// sign, digits, optional point and digits, optional exponent; the whole
// rest must be used. Fails (value 0) otherwise.
bool ConvertNumber(std::string_view text, long double& value);
// Whole numbers: leading blanks, optional sign, digits, nothing after.
bool ConvertInteger(std::string_view text, long& value);

bool ParseRange(std::string_view low, std::string_view high, const UnitTable& table, AxisScale& out);
bool ParsePotentialRange(std::string_view low, std::string_view high, AxisScale& out);
// One potential with its unit ("-150 mV", "0.2 V"), in volts.
bool ParsePotential(std::string_view text, long double& volts);
bool ParseCurrentRange(std::string_view low, std::string_view high, AxisScale& out);
// One current with its unit ("2 uA", "-1.5 mA"), in amperes.
bool ParseCurrent(std::string_view text, long double& amperes);
bool ParseFrequencyRange(std::string_view low, std::string_view high, AxisScale& out);
bool ParseSweepSpeed(std::string_view text, long double& voltsPerSecond);
bool ParseFrequency(std::string_view text, long double& hertz);
bool ParseResistance(std::string_view text, long double& ohms);

// The fewest digits that read back as the same double ("5000000",
// "1e-05", "0.125"): settings files and comma-separated values.
std::string ShortestText(double value);
// Fixed-point text of a value: `decimals` decimals, no leading blanks. The
// one rounding of every number the program shows or exports: to nearest,
// halfway cases away from zero, and no minus sign on a value that rounds to
// zero.
std::string FormatFixed(long double value, int decimals);
// `value` lies exactly halfway between two texts of `decimals` decimals,
// where the rounding rule above matters.
bool IsHalfway(long double value, int decimals);
}  // namespace kavro

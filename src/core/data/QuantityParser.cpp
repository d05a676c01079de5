// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/QuantityParser.h"

#include "data/Real48.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace kavro {

const UnitTable& PotentialUnits() {
  static const UnitTable t{{"V", 1}, {"mV", 0.001L}, {"uV", 0.000001L}, {"kV", 1000}};
  return t;
}
const UnitTable& CurrentUnits() {
  static const UnitTable t{{"A", 1}, {"mA", 1E-3L}, {"uA", 1E-6L}, {"nA", 1E-9L}, {"pA", 1E-12L}};
  return t;
}
const UnitTable& FrequencyUnits() {
  static const UnitTable t{{"Hz", 1}, {"mHz", 1E-3L}, {"kHz", 1E3L}, {"MHz", 1E6L}, {"GHz", 1E9L}};
  return t;
}
// The time factors are the rounded decimal constants of the instrument's
// tradition (1/3600 as 2.77778E-4), not exact fractions.
const UnitTable& SweepSpeedUnits() {
  static const UnitTable t{{"V/s", 1},          {"V/h", 2.77778E-4L}, {"V/ms", 1000},
                           {"V/us", 1E6L},      {"V/min", 1.66667E-2L}, {"mV/s", 1E-3L},
                           {"mV/h", 2.77778E-7L}, {"mV/ms", 1},       {"mV/us", 1000},
                           {"mV/min", 1.66667E-5L}};
  return t;
}
// Searched from "Gohm" down, so "kohm" is found before "k" and "ohm".
const UnitTable& ResistanceUnits() {
  static const UnitTable t{{"ohm", 1},  {"k", 1E3L}, {"kohm", 1E3L}, {"M", 1E6L},
                           {"Mohm", 1E6L}, {"G", 1E9L}, {"Gohm", 1E9L}};
  return t;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Without blanks, and with the micro sign read as the u it stands for: as
// the 8-bit text of a dialog (0xB5), or as UTF-8 from the command line,
// the micro sign U+00B5 or the Greek letter mu U+03BC that keyboards give.
std::string Folded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c == ' ') continue;
    if ((c == 0xC2 && next == 0xB5) || (c == 0xCE && next == 0xBC)) {
      out.push_back('u');
      ++i;
    } else {
      out.push_back(c == 0xB5 ? 'u' : static_cast<char>(c));
    }
  }
  return out;
}

struct UnitMatch {
  std::size_t index;
  std::size_t position;
};

// The last entry of the table whose name occurs in s, with its first
// occurrence.
std::optional<UnitMatch> FindUnit(const std::string& s, const UnitTable& table) {
  for (std::size_t i = table.size(); i-- > 0;) {
    std::string_view name = table[i].name;
    if (name.empty()) continue;
    std::size_t at = s.find(name);
    if (at != std::string::npos) return UnitMatch{i, at};
  }
  return std::nullopt;
}

// Converts s after removing the first occurrence of the matched unit.
bool ConvertWithoutUnit(std::string s, const UnitTable& table, const UnitMatch& m,
                        long double& number) {
  s.erase(m.position, std::string_view(table[m.index].name).size());
  return ConvertNumber(s, number);
}

uint8_t DecimalsFor(long double magnitude) {
  if (magnitude < 1) return 4;
  if (magnitude < 10) return 3;
  if (magnitude < 100) return 2;
  if (magnitude < 1000) return 1;
  return 0;
}

// A text carrying one unit of the table: number times factor.
bool ParseWithUnit(std::string_view text, const UnitTable& table, long double& value) {
  std::string s = Folded(text);
  auto m = FindUnit(s, table);
  if (!m) return false;
  long double number = 0;
  if (!ConvertWithoutUnit(s, table, *m, number)) return false;
  value = number * table[m->index].factor;
  return true;
}

}  // namespace

bool ConvertNumber(std::string_view text, long double& value) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::size_t start = i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t numberStart = i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n || start == n) return false;
  // from_chars is independent of the C locale (the GUI sets the user's one)
  // and takes no leading sign, so the sign is applied here.
  long double v = 0;
  auto r = std::from_chars(text.data() + numberStart, text.data() + n, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + n) return false;
  value = negative ? -v : v;
  return true;
}

bool ConvertInteger(std::string_view text, long& value) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == n) return false;
  long v = 0;
  auto r = std::from_chars(text.data() + i, text.data() + n, v);
  if (r.ec != std::errc() || r.ptr != text.data() + n || !IsDigit(text[i])) return false;
  value = negative ? -v : v;
  return true;
}

bool ParseRange(std::string_view low, std::string_view high, const UnitTable& table, AxisScale& out) {
  std::string s = Folded(low);
  long double lowNumber = 0;
  std::optional<std::size_t> lowIndex;
  if (!ConvertNumber(s, lowNumber)) {
    auto m = FindUnit(s, table);
    if (!m || !ConvertWithoutUnit(s, table, *m, lowNumber)) return false;
    lowIndex = m->index;
  }
  std::string t = Folded(high);
  auto hm = FindUnit(t, table);
  long double highNumber = 0;
  if (!hm || !ConvertWithoutUnit(t, table, *hm, highNumber)) return false;

  // Decimals follow the numbers as typed, before any unit factor.
  uint8_t decimals = DecimalsFor(std::max(std::fabs(lowNumber), std::fabs(highNumber)));
  long double highFactor = table[hm->index].factor;
  long double lowValue = lowNumber * (lowIndex ? table[*lowIndex].factor : highFactor);
  long double highValue = highNumber * highFactor;
  // Every quantity ends up in a 6-byte real; one it cannot hold is refused
  // here rather than clamped there.
  if (!FitsReal48(lowValue) || !FitsReal48(highValue)) return false;
  if (lowValue == highValue) return false;

  out.min = lowValue;
  out.max = highValue;
  out.extent = std::max(std::fabs(lowValue), std::fabs(highValue));
  out.decimals = decimals;
  out.divisor = highFactor;
  out.unitText = table[hm->index].name;
  return true;
}

std::string ShortestText(double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 32 characters hold every double
  return std::string(buffer, end);
}

bool ParsePotentialRange(std::string_view low, std::string_view high, AxisScale& out) {
  return ParseRange(low, high, PotentialUnits(), out);
}
bool ParsePotential(std::string_view text, long double& volts) {
  const std::string s = Folded(text);
  auto m = FindUnit(s, PotentialUnits());
  long double number = 0;
  if (!m || !ConvertWithoutUnit(s, PotentialUnits(), *m, number)) return false;
  volts = number * PotentialUnits()[m->index].factor;
  return true;
}
bool ParseCurrentRange(std::string_view low, std::string_view high, AxisScale& out) {
  return ParseRange(low, high, CurrentUnits(), out);
}
bool ParseCurrent(std::string_view text, long double& amperes) {
  long double v = 0;
  if (!ParseWithUnit(text, CurrentUnits(), v) || !FitsReal48(v)) return false;
  amperes = v;
  return true;
}
bool ParseFrequencyRange(std::string_view low, std::string_view high, AxisScale& out) {
  return ParseRange(low, high, FrequencyUnits(), out);
}

bool ParseSweepSpeed(std::string_view text, long double& voltsPerSecond) {
  const UnitTable& table = SweepSpeedUnits();
  std::string s = Folded(text);
  auto m = FindUnit(s, table);
  if (!m) return false;
  long double number = 0;
  if (!ConvertWithoutUnit(s, table, *m, number)) number = 0;
  if (!(number > 0)) return false;
  const long double v = number * table[m->index].factor;
  if (!FitsReal48(v)) return false;
  voltsPerSecond = v;
  return true;
}

bool ParseFrequency(std::string_view text, long double& hertz) {
  long double v = 0;
  if (!ParseWithUnit(text, FrequencyUnits(), v) || v < 0 || !FitsReal48(v)) return false;
  hertz = v;
  return true;
}

bool ParseResistance(std::string_view text, long double& ohms) {
  long double v = 0;
  if (!ParseWithUnit(text, ResistanceUnits(), v) || v < 0 || !FitsReal48(v)) return false;
  ohms = v;
  return true;
}

namespace {

std::string FixedChars(long double value, int decimals) {
  char buffer[128];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) return std::string(buffer, r.ptr);
  // Only huge magnitudes need more room than the buffer.
  std::string big(6000, '\0');
  r = std::to_chars(big.data(), big.data() + big.size(), value, std::chars_format::fixed, decimals);
  big.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - big.data()) : 0);
  return big;
}

// |value| * 10^decimals rounded away from zero when value lies exactly
// halfway between two results, else nothing. value = (2n + 1) / (2 * 10^d)
// is representable in binary only when z = |value| * 2^(d+1) is an odd
// integer (the 5^d must cancel); scaling by a power of two is exact, so the
// test is too.
std::optional<long double> HalfwayUnits(long double value, int decimals) {
  if (decimals > 27) return std::nullopt;  // 2n + 1 >= 5^d would pass 2^63
  long double z = std::fabs(value) * static_cast<long double>(uint64_t{2} << decimals);
  if (z >= 0x1p63L) return std::nullopt;  // beyond exact integers
  uint64_t whole = static_cast<uint64_t>(z);
  if (static_cast<long double>(whole) != z || whole % 2 != 1) return std::nullopt;
  long double five = 1;
  for (int i = 0; i < decimals; ++i) five *= 5;
  long double twice = static_cast<long double>(whole) * five;  // 2n + 1
  if (twice >= 0x1p63L) return std::nullopt;
  return (twice + 1) / 2;
}

}  // namespace

// Rounded to nearest, halfway cases away from zero; a value that rounds
// to zero has no sign ("0.000", never "-0.000").
bool IsHalfway(long double value, int decimals) { return HalfwayUnits(value, decimals).has_value(); }

std::string FormatFixed(long double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (value == 0) value = 0;  // no "-0"
  auto units = HalfwayUnits(value, decimals);
  if (!units) {
    std::string text = FixedChars(value, decimals);
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
  }
  std::string digits = FixedChars(*units, 0);
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  std::string out = value < 0 ? "-" : "";
  const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
  out.append(digits, 0, whole);
  if (decimals > 0) out.append(".").append(digits, whole, std::string::npos);
  return out;
}

}  // namespace kavro

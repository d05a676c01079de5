// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <charconv>
#include <random>

#include <cmath>
#include <optional>
#include <string>

#include "data/QuantityParser.h"

namespace kavro {
namespace {

bool Near(long double a, long double b) { return std::fabs(a - b) <= 1e-12L * std::max<long double>(1, std::fabs(b)); }

TEST(QuantityParser, UnitTablesInIndexOrder) {
  auto names = [](const UnitTable& t) {
    std::string s;
    for (const auto& e : t) s += std::string(e.name) + ",";
    return s;
  };
  EXPECT_EQ(names(PotentialUnits()), "V,mV,uV,kV,");
  EXPECT_EQ(names(CurrentUnits()), "A,mA,uA,nA,pA,");
  EXPECT_EQ(names(FrequencyUnits()), "Hz,mHz,kHz,MHz,GHz,");
  EXPECT_EQ(names(SweepSpeedUnits()), "V/s,V/h,V/ms,V/us,V/min,mV/s,mV/h,mV/ms,mV/us,mV/min,");
  EXPECT_EQ(names(ResistanceUnits()), "ohm,k,kohm,M,Mohm,G,Gohm,");
  EXPECT_EQ(SweepSpeedUnits()[1].factor, 2.77778E-4L);
  EXPECT_EQ(SweepSpeedUnits()[9].factor, 1.66667E-5L);
}

TEST(QuantityParser, NumberConversion) {
  struct Case {
    const char* text;
    std::optional<long double> value;
  };
  const Case cases[] = {
      {"0", 0},          {"-200", -200},   {"  +1.5", 1.5},  {"1e3", 1000},  {"2.5E-2", 0.025},
      {".5", 0.5},       {"5.", 5},        {"-0.001", -0.001},
      {"", {}},          {"   ", {}},       {"-", {}},        {".", {}},      {"1e", {}},
      {"1 ", {}},        {"1,5", {}},      {"abc", {}},      {"1x", {}},     {"--1", {}},
      {"e5", {}},        {"1e99999", {}},
  };
  for (const auto& c : cases) {
    long double v = 42;
    bool ok = ConvertNumber(c.text, v);
    EXPECT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
    if (c.value) EXPECT_TRUE(Near(v, *c.value)) << c.text;
    else EXPECT_EQ(v, 42) << "output written on failure: " << c.text;
  }
  long n = 7;
  EXPECT_TRUE(ConvertInteger(" -12", n));
  EXPECT_EQ(n, -12);
  for (const char* bad : {"", "1.0", "--1", "+-1", "12a", " "}) {
    n = 7;
    EXPECT_FALSE(ConvertInteger(bad, n)) << bad;
    EXPECT_EQ(n, 7);
  }
}

TEST(QuantityParser, SingleValues) {
  enum Kind { kSpeed, kFrequency, kResistance };
  struct Case {
    Kind kind;
    const char* text;
    std::optional<long double> value;
  };
  const Case cases[] = {
      {kSpeed, "10 mV/s", 0.01L},     {kSpeed, "10mV / s", 0.01L},   {kSpeed, "10 mV/ms", 10},
      {kSpeed, "10 V/min", 0.166667L}, {kSpeed, "1 V/h", 2.77778E-4L}, {kSpeed, "2 mV/us", 2000},
      {kSpeed, "0 mV/s", {}},         {kSpeed, "-5 mV/s", {}},       {kSpeed, "abc mV/s", {}},
      {kSpeed, "10", {}},             {kSpeed, "10 mv/s", {}},
      {kFrequency, "0 Hz", 0},        {kFrequency, "-1 Hz", {}},     {kFrequency, "10 mHz", 0.01L},
      {kFrequency, "10 MHz", 1e7L},   {kFrequency, "10", {}},        {kFrequency, "5 k Hz", 5000},
      {kFrequency, "x Hz", {}},       {kFrequency, "1 GHz", 1e9L},
      {kResistance, "100", {}},       {kResistance, "100 ohm", 100}, {kResistance, "2.2k", 2200},
      {kResistance, "1 Mohm", 1e6L},  {kResistance, "3 kohm", 3000}, {kResistance, "1 G", 1e9L},
      {kResistance, "-1 ohm", {}},    {kResistance, "ohm", {}},
      // Beyond what a 6-byte real holds (about 1.7014e38), after the unit.
      {kSpeed, "1.7e38 V/s", 1.7e38L}, {kSpeed, "1.8e38 V/s", {}},  {kSpeed, "1e36 V/us", {}},
      {kSpeed, "1e4931 mV/s", {}},
      {kFrequency, "1e29 GHz", 1e38L}, {kFrequency, "1e30 GHz", {}}, {kFrequency, "1e4931 Hz", {}},
      {kResistance, "1e38 ohm", 1e38L}, {kResistance, "2e38 ohm", {}},
  };
  for (const auto& c : cases) {
    long double v = 42;
    bool ok = c.kind == kSpeed       ? ParseSweepSpeed(c.text, v)
              : c.kind == kFrequency ? ParseFrequency(c.text, v)
                                     : ParseResistance(c.text, v);
    EXPECT_EQ(ok, c.value.has_value()) << c.text;
    if (c.value) EXPECT_TRUE(Near(v, *c.value)) << c.text << " gave " << static_cast<double>(v);
    else EXPECT_EQ(v, 42) << c.text;
  }
}

// The micro sign is u wherever u is taken: the 8-bit text of a dialog
// (0xB5), and UTF-8 from a terminal, the micro sign or the Greek mu.
TEST(QuantityParser, MicroSignReadsAsU) {
  for (const char* micro : {"\xB5", "\xC2\xB5", "\xCE\xBC"}) {
    SCOPED_TRACE(micro);
    const std::string m(micro);
    long double v = 0;
    ASSERT_TRUE(ParseSweepSpeed("2 mV/" + m + "s", v));
    EXPECT_TRUE(Near(v, 2000));
    AxisScale axis;
    ASSERT_TRUE(ParseCurrentRange("-20", "20 " + m + "A", axis));
    EXPECT_TRUE(Near(axis.max, 2e-5L));
    EXPECT_TRUE(Near(axis.min, -2e-5L));
    EXPECT_EQ(axis.unitText, "uA");
    EXPECT_FALSE(ParseCurrentRange("-20", "20 " + m, axis));
  }
}

TEST(QuantityParser, Ranges) {
  enum Table { kPotential, kCurrent, kFrequency };
  struct Case {
    Table table;
    const char* low;
    const char* high;
    bool ok;
    long double min, max;
    int decimals;
    long double divisor;
    const char* unit;
  };
  const Case cases[] = {
      {kCurrent, "-1", "1 uA", true, -1e-6L, 1e-6L, 3, 1e-6L, "uA"},
      {kPotential, "-500 mV", "1 V", true, -0.5L, 1, 1, 1, "V"},
      {kFrequency, "0", "10 MHz", true, 0, 1e7L, 2, 1e6L, "MHz"},
      {kPotential, "-200", "200 mV", true, -0.2L, 0.2L, 1, 0.001L, "mV"},
      {kPotential, "0", "1mV2", true, 0, 0.012L, 2, 0.001L, "mV"},       // unit inside the number
      {kPotential, "200", "-200 mV", true, 0.2L, -0.2L, 1, 0.001L, "mV"}, // downward axis
      {kPotential, "0.5", "0.2 V", true, 0.5L, 0.2L, 4, 1, "V"},
      {kPotential, "0", "1500 mV", true, 0, 1.5L, 0, 0.001L, "mV"},
      {kPotential, "-9.99", "1 V", true, -9.99L, 1, 3, 1, "V"},
      {kCurrent, "-1 mA", "1 nA", true, -1e-3L, 1e-9L, 3, 1e-9L, "nA"},
      {kPotential, "0", "2 kV", true, 0, 2000, 3, 1000, "kV"},
      {kPotential, "- 2 0 0", "2 0 0 m V", true, -0.2L, 0.2L, 1, 0.001L, "mV"},
      {kPotential, "5", "5 mV", false, 0, 0, 0, 0, ""},
      {kPotential, "5 mV", "0.005 V", false, 0, 0, 0, 0, ""},  // equal once scaled
      {kCurrent, "1 uA", "1", false, 0, 0, 0, 0, ""},          // high text without unit
      {kCurrent, "x", "1 uA", false, 0, 0, 0, 0, ""},
      {kCurrent, "1 Hz", "1 uA", false, 0, 0, 0, 0, ""},
      {kCurrent, "1", "x uA", false, 0, 0, 0, 0, ""},
      {kCurrent, "", "1 uA", false, 0, 0, 0, 0, ""},
      {kFrequency, "0", "1e38 Hz", true, 0, 1e38L, 0, 1, "Hz"},
      {kPotential, "-2e38", "1 V", false, 0, 0, 0, 0, ""},   // beyond a 6-byte real
      {kPotential, "0", "1e36 kV", false, 0, 0, 0, 0, ""},
      {kCurrent, "-1e4931", "1 A", false, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    AxisScale a;
    a.unitText = "untouched";
    bool ok = c.table == kPotential ? ParsePotentialRange(c.low, c.high, a)
              : c.table == kCurrent ? ParseCurrentRange(c.low, c.high, a)
                                    : ParseFrequencyRange(c.low, c.high, a);
    SCOPED_TRACE(std::string(c.low) + " / " + c.high);
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(a.unitText, "untouched");
      continue;
    }
    EXPECT_TRUE(Near(a.min, c.min)) << static_cast<double>(a.min);
    EXPECT_TRUE(Near(a.max, c.max)) << static_cast<double>(a.max);
    EXPECT_TRUE(Near(a.extent, std::max(std::fabs(c.min), std::fabs(c.max))));
    EXPECT_EQ(a.decimals, c.decimals);
    EXPECT_EQ(a.divisor, c.divisor);
    EXPECT_EQ(a.unitText, c.unit);
  }
}

TEST(QuantityParser, FormatFixed) {
  struct Case {
    long double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {-200, 1, "-200.0"},   {0.15L, 3, "0.150"},   {0.0001L, 6, "0.000100"}, {1.0L, 0, "1"},
      {-0.0L, 2, "0.00"},    {1.0049L, 2, "1.00"},  {123456789.0L, 1, "123456789.0"},
      {1e20L, 0, "100000000000000000000"},
      // Exact halves go away from zero.
      {2.5L, 0, "3"},        {-2.5L, 0, "-3"},      {0.125L, 2, "0.13"},      {-0.125L, 2, "-0.13"},
      {0.5L, 0, "1"},        {0.03125L, 4, "0.0313"}, {1.5L, 1, "1.5"},       {3.5L, 0, "4"},
      {-0.515625L, 5, "-0.51563"}, {-0.0625L, 3, "-0.063"},
      // What rounds to zero has no sign, on the fast path and the exact one.
      {-0.0004L, 3, "0.000"}, {-4e-6L, 5, "0.00000"}, {-0.4L, 0, "0"}, {-1e-30L, 12, "0.000000000000"},
      {-1e-30L, 20, "0.00000000000000000000"}, {-3e-13L, 2, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << static_cast<double>(c.value);
}

// Random values of every magnitude the program shows, against the exact
// decimal expansion of the library (which differs only at exact halves,
// and random values are not exact halves).
TEST(QuantityParser, FormatFixedAgreesWithTheExactExpansionOnRandomValues) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  for (int i = 0; i < 100000; ++i) {
    const int decimals = static_cast<int>(rng() % 9);
    const long double v = std::ldexp(static_cast<long double>(mantissa(rng)), static_cast<int>(rng() % 60) - 30);
    char buffer[200];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    std::string expected(buffer, r.ptr);
    if (expected.find_first_not_of("-0.") == std::string::npos && v < 0) expected.erase(0, 1);
    std::string got = FormatFixed(v, decimals);
    ASSERT_EQ(got, expected) << static_cast<double>(v) << " with " << decimals;
  }
}

}  // namespace
}  // namespace kavro

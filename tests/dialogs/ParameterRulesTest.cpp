// SPDX-License-Identifier: GPL-3.0-or-later
#include "method/ParameterRules.h"
#include "dialogs/TextFields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavro {
namespace {

TEST(ParameterRules, CyclesAreWholeNumbersFromOneToHundred) {
  struct Case { const char* text; std::optional<int> cycles; };
  const Case cases[] = {
      {"1", 1},     {"100", 100}, {"  42", 42}, {"+7", 7},   {"0", {}},
      {"101", {}},  {"-1", {}},   {"1.5", {}},  {"2.5", {}}, {"257", {}},
      {"", {}},     {"5 ", {}},   {"abc", {}},  {"99999999999999999999", {}},
  };
  for (const Case& c : cases) {
    uint8_t cycles = 77;
    const bool ok = ReadCycles(c.text, cycles);
    EXPECT_EQ(ok, c.cycles.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(cycles, c.cycles.value_or(77)) << '"' << c.text << '"';
  }
}

TEST(ParameterRules, PotentialStepIsReadInMillivoltsAndStoredInVolts) {
  struct Case { const char* text; long double volts; };
  const Case accepted[] = {{"0.1", 0.0001L}, {"2", 0.002L}, {"  2.5", 0.0025L},
                           {"1e3", 1.0L},    {"0.5", 0.0005L}};
  for (const Case& c : accepted) {
    long double volts = -1;
    ASSERT_TRUE(ReadPotentialStep(c.text, volts)) << c.text;
    // Stored as the 6-byte real reads back: 39 fraction bits.
    EXPECT_NEAR(static_cast<double>(volts), static_cast<double>(c.volts),
                static_cast<double>(c.volts) * 1e-11) << c.text;
  }
  // Not a number reads as 0 and is refused like 0; so is a step the 6-byte
  // real would store as 0 or clamp.
  for (const char* text : {"0", "-2", "abc", "", "2 ", "1e-40", "1e60"}) {
    long double volts = -1;
    EXPECT_FALSE(ReadPotentialStep(text, volts)) << '"' << text << '"';
    EXPECT_EQ(volts, -1) << text;
  }
}

// Millivolts with one decimal, or as many as the stored step needs: the
// text read back gives the step that was shown (0.04 mV showed as 0.0).
TEST(ParameterRules, PotentialStepOpensAsMillivoltsWithTheDecimalsItNeeds) {
  struct Case { const char* typed; const char* shown; };
  const Case cases[] = {{"0.1", "0.1"}, {"2", "2.0"}, {"12.5", "12.5"}, {"0.04", "0.04"},
                        {"0.27", "0.27"}, {"0.00125", "0.00125"}, {"1e-6", "0.000001"}};
  for (const Case& c : cases) {
    long double volts = 0, back = 0;
    ASSERT_TRUE(ReadPotentialStep(c.typed, volts)) << c.typed;
    const std::string shown = PotentialStepText(volts);
    EXPECT_EQ(shown, c.shown) << c.typed;
    ASSERT_TRUE(ReadPotentialStep(shown, back)) << shown;
    EXPECT_EQ(back, volts) << c.typed;
  }
}

TEST(ParameterRules, ElectrodeCountsOutsideAByteAreRefusedBeforeAsking) {
  struct Case { const char* text; std::optional<int> ask; };
  const Case cases[] = {{"3", 3},   {" 4", 4},     {"0", 0},    {"255", 255}, {"256", {}},
                        {"-1", {}}, {"abc", 0},    {"", 0},     {"2.0", 0},   {"3 ", 0},
                        {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    const std::optional<uint8_t> ask = ElectrodeCountToAsk(c.text);
    ASSERT_EQ(ask.has_value(), c.ask.has_value()) << '"' << c.text << '"';
    if (ask) {
      EXPECT_EQ(*ask, *c.ask) << '"' << c.text << '"';
    }
  }
}

TEST(ParameterRules, DampingOfTheParametersDialogRoundsHalvesToEven) {
  struct Case { const char* text; std::optional<int> percent; };
  const Case cases[] = {
      {"100", 100}, {"0", 0},     {"99.6", 100}, {"2.5", 2},   {"3.5", 4},  {"0.5", 0},
      {"1.5", 2},   {"2.4", 2},   {" 50", 50},   {"1e1", 10},  {"100.4", {}},
      {"-0.1", {}}, {"12a", {}},  {"", {}},      {"50 ", {}},  {"101", {}},
  };
  for (const Case& c : cases) {
    int16_t percent = -7;
    EXPECT_EQ(ReadDampingRounded(c.text, percent), c.percent.has_value()) << c.text;
    EXPECT_EQ(percent, c.percent.value_or(-7)) << c.text;
  }
}

TEST(ParameterRules, DampingDialogTakesWholeNumbersOnly) {
  struct Case { const char* text; std::optional<int> percent; };
  const Case cases[] = {{"0", 0},      {"100", 100}, {" 30", 30},   {"101", {}},
                        {"-1", {}},    {"65537", {}}, {"50.5", {}}, {"", {}}};
  for (const Case& c : cases) {
    int16_t percent = -7;
    EXPECT_EQ(ReadDampingWhole(c.text, percent), c.percent.has_value()) << c.text;
    EXPECT_EQ(percent, c.percent.value_or(-7)) << c.text;
  }
}

TEST(ParameterRules, ModuleNumbersAreWholeNumbersOfOneByte) {
  struct Case { const char* text; std::optional<int> number; };
  const Case cases[] = {{"0", 0},    {"9", 9},    {"255", 255}, {" 2", 2},
                        {"256", {}}, {"-1", {}},  {"abc", {}},  {"1.0", {}}, {"", {}}};
  for (const Case& c : cases) {
    uint8_t n = 77;
    EXPECT_EQ(ReadModuleNumber(c.text, n), c.number.has_value()) << c.text;
    EXPECT_EQ(n, c.number.value_or(77)) << c.text;
  }
}

TEST(ParameterRules, RangeTextsAndCutTexts) {
  EXPECT_EQ(RangeText(1, 4), "(1..4):");
  EXPECT_EQ(RangeText(0, 15), "(0..15):");
  EXPECT_EQ(FirstCharacters("123456789012345678901234"), "12345678901234567890");
  EXPECT_EQ(FirstCharacters("short"), "short");
}

// Stored texts are Latin-1 without the zero byte that ends them.
TEST(TextFields, UnstorableCharactersAreNamedOnceInTheirOrder) {
  struct Case { const char* text; const char* unstorable; };
  const Case cases[] = {
      {"10 mV/s", ""},
      {"2 \u00b5A \u00b1 \u00ff \u00e9", ""},          // Latin-1 letters and signs
      {"100 \u03a9", "\u03a9"},
      {"\u03a9 \u2713 \u03a9 \u20ac", "\u03a9\u2713\u20ac"},
      {"a\u0100", "\u0100"},                             // the first beyond Latin-1
      {"x \U0001F600 y \U0001F600", "\U0001F600"},        // a pair of surrogates, whole
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(UnstorableCharacters(text), QString::fromUtf8(c.unstorable)) << c.text;
    StorableTextValidator validator;
    QString input = text;
    int pos = 0;
    EXPECT_EQ(validator.validate(input, pos) == QValidator::Acceptable, *c.unstorable == 0) << c.text;
  }
  EXPECT_FALSE(IsStorableCharacter(QChar(0)));
  EXPECT_TRUE(IsStorableCharacter(QChar(0xFF)));
  EXPECT_FALSE(IsStorableCharacter(QChar(0x100)));
}

}  // namespace
}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "data/CrystalSettings.h"

namespace kavro {
namespace {

TEST(CrystalSettings, SauerbreySensitivityIs56Point6HzCm2PerUgAt5MHz) {
  // 1 Hz cm^2/ug = 1e5 Hz m^2/kg.
  EXPECT_NEAR(SauerbreySensitivity(5e6) / 1e5, 56.6, 0.05);
  // The square of the frequency: a 10 MHz crystal is four times as sensitive.
  EXPECT_DOUBLE_EQ(SauerbreySensitivity(10e6), 4 * SauerbreySensitivity(5e6));
  CrystalSettings s;
  // A film that lowers the frequency by Cf * 1e-5 Hz weighs 1e-5 kg/m^2.
  EXPECT_DOUBLE_EQ(s.MassPerArea(-SauerbreySensitivity(5e6) * 1e-5), 1e-5);
  s.sensitivity = 1e6;  // calibrated: overrides the computed one
  EXPECT_DOUBLE_EQ(s.MassPerArea(-2.0), 2e-6);
}

TEST(CrystalSettings, TextReadsBackExactly) {
  CrystalSettings s;
  s.f0 = 9.999999e6;
  s.area = 0.19634954084936207e-4;  // a 5 mm electrode
  s.showMass = true;
  // Both directions of the mass axis: the one a file without the key does
  // not give must be written too.
  for (bool calibrated : {false, true})
    for (bool upward : {true, false}) {
      if (calibrated) s.sensitivity = 5.123456789012345e6;
      s.massUpward = upward;
      // A name beyond ASCII and with the JSON's own quote and backslash.
      s.referenceElectrode = calibrated ? "Hg/Hg\u2082SO\u2084 \"K\\\"" : "";
      CrystalSettings back;
      std::string error;
      ASSERT_TRUE(ParseCrystalSettings(CrystalSettingsText(s), "c.json", back, error)) << error;
      EXPECT_EQ(back, s);
    }
}

TEST(CrystalSettings, RefusalsNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"f0": 5e6, "thickness": 1})", "c.json: unknown key \"thickness\""},
      {R"({"f0": 0})", "c.json: \"f0\" must be a number from 1000 to 1e+09 Hz"},
      {R"({"f0": "5 MHz"})", "\"f0\" must be a number"},
      {R"({"area": 0})", "c.json: \"area\" must be a number"},
      {R"({"area": 2})", "\"area\""},
      {R"({"sensitivity": -5})", "c.json: \"sensitivity\" must be a number"},
      {R"({"showMass": 1})", "c.json: \"showMass\" must be true or false"},
      {R"({"massUpward": "down"})", "c.json: \"massUpward\" must be true or false"},
      {R"({"massUpward": null})", "c.json: \"massUpward\" must be true or false"},
      {R"({"referenceElectrode": 1})", "c.json: \"referenceElectrode\" must be a text"},
      {R"({"referenceElectrode": "SCE\tsat."})", "\"referenceElectrode\" must not hold a control character"},
      {R"({"referenceElectrode": "SCE\u0085"})", "must not hold a control character"},  // C1
      {R"({"referenceElectrode": " SCE"})", "\"referenceElectrode\" must not begin or end with a blank"},
      {R"({"referenceElectrode": "Ag/AgCl in saturated KCl."})", "\"referenceElectrode\" must be at most 24 characters"},
      {R"({"f0": 5e6, "f0": 6e6})", "c.json: \"f0\" is given twice"},
      {"{\n  \"f0\": 5e6,\n  \"area\" 1\n}", "c.json: line 3, column 10"},
      {R"([5e6])", "c.json: the crystal settings must be one JSON object"},
      // Numbers beyond a double's range fail inside the JSON library.
      {R"({"f0": 1e400})", "c.json: \"f0\": number overflow"},
      {R"({"showMass": true, "area": -1e999})", "c.json: \"area\": number overflow"},
  };
  for (const Case& c : cases) {
    CrystalSettings s;
    s.f0 = 6e6;  // must survive a refusal
    std::string error;
    EXPECT_FALSE(ParseCrystalSettings(c.text, "c.json", s, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(s.f0, 6e6) << c.text;
  }
}

TEST(CrystalSettings, EveryKeyIsOptionalAndNullSensitivityIsComputed) {
  CrystalSettings s;
  std::string error;
  ASSERT_TRUE(ParseCrystalSettings(R"({"sensitivity": null, "area": 2e-5})", "c.json", s, error));
  EXPECT_EQ(s.f0, 5e6);
  EXPECT_EQ(s.area, 2e-5);
  EXPECT_FALSE(s.sensitivity);
  EXPECT_FALSE(s.showMass);
  EXPECT_TRUE(s.massUpward);  // a file from before the choice draws a gain upward
  ASSERT_TRUE(ParseCrystalSettings("{}", "c.json", s, error));
  EXPECT_EQ(s, CrystalSettings{});
}

}  // namespace
}  // namespace kavro

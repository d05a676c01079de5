// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "data/ViewSettings.h"

namespace kavro {
namespace {

TEST(ViewSettings, TextReadsBackAndMissingKeysKeepTheirDefaults) {
  ViewSettings s;
  s.numbersAtGridLines = false;
  s.followRun = true;
  s.cycleColours = false;
  ViewSettings back;
  std::string error;
  ASSERT_TRUE(ParseViewSettings(ViewSettingsText(s), "v.json", back, error)) << error;
  EXPECT_EQ(back, s);

  ViewSettings partial;
  ASSERT_TRUE(ParseViewSettings(R"({"legend": false})", "v.json", partial, error)) << error;
  ViewSettings expected;
  expected.legend = false;
  EXPECT_EQ(partial, expected);
  EXPECT_TRUE(partial.numbersAtGridLines);  // on for new settings
  EXPECT_FALSE(partial.followRun);          // off until asked for
}

TEST(ViewSettings, RefusalsNameTheFileAndTheKeyAndLeaveTheSettings) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"legend": 1})", "v.json: \"legend\" must be true or false"},
      {R"({"zoom": true})", "v.json: unknown key \"zoom\""},
      {R"({"legend": true, "legend": false})", "v.json: \"legend\" is given twice"},
      {R"([true])", "v.json: the view settings must be one JSON object"},
      {"{\n \"legend\": tru }", "v.json: line 2, column"},
  };
  for (const Case& c : cases) {
    ViewSettings s;
    s.cycleColours = false;
    std::string error;
    EXPECT_FALSE(ParseViewSettings(c.text, "v.json", s, error)) << c.text;
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_FALSE(s.cycleColours) << c.text;
  }
}

}  // namespace
}  // namespace kavro

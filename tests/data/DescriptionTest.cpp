// SPDX-License-Identifier: GPL-3.0-or-later
// The date-and-time stamp that every run writes into the first line of the
// description.
#include <gtest/gtest.h>

#include "data/Description.h"

namespace kavro {
namespace {

const StampTime kMay7{2024, 5, 7, 9, 5, 3};

TEST(StampText, PadsMonthDayMinuteSecondButNotTheHour) {
  EXPECT_EQ(StampText(kMay7), "Date & time:  2024.05.07  &  9:05:03");
  EXPECT_EQ(StampText({2024, 12, 31, 14, 30, 0}), "Date & time:  2024.12.31  &  14:30:00");
  EXPECT_LE(StampText({2024, 12, 31, 23, 59, 59}).size(), 37u);
}

TEST(StampDescription, ReplacesTheFirstLineAndKeepsTheRest) {
  struct Case {
    const char* before;
    const char* after;
  };
  const std::string stamp = StampText(kMay7);
  const Case cases[] = {
      {"", ""},                                                   // the stamp alone
      {"a line of my own", ""},                                   // replaced whole
      {"Date & time: \r\nName: \r\nOperator: ", "\r\nName: \r\nOperator: "},
      {"\r\nName: Ann", "\r\nName: Ann"},                         // nothing lost
      {"old stamp\r\n", "\r\n"},
  };
  for (const Case& c : cases) {
    FixedText<1001> d(c.before);
    StampDescription(d, kMay7);
    EXPECT_EQ(d.str(), stamp + c.after) << c.before;
  }
}

TEST(StampDescription, ASecondRunReplacesItsOwnStamp) {
  FixedText<1001> d("x\r\nName: Ann\r\nOperator: Bo");
  StampDescription(d, kMay7);
  StampDescription(d, {2025, 1, 2, 3, 4, 5});
  EXPECT_EQ(d.str(), "Date & time:  2025.01.02  &  3:04:05\r\nName: Ann\r\nOperator: Bo");
}

TEST(StampDescription, ALongerStampIsCutToTheField) {
  FixedText<1001> d("ab\r\n" + std::string(995, 'z'));  // 999 characters
  StampDescription(d, kMay7);
  std::string s = d.str();
  ASSERT_EQ(s.size(), 1000u);
  EXPECT_EQ(s.substr(0, 38), StampText(kMay7) + "\r\n");
}

}  // namespace
}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Description.h"

#include <cstdio>
#include <ctime>

namespace kavro {

// Puts a date-and-time stamp in place of the first line of a description: the clock is read once,
// formatted as text, and joined to whatever follows that line.
StampTime StampTime::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  StampTime t;
  // std::tm counts years from 1900 and months from 0.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

std::string StampText(const StampTime& t) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "Date & time:  %d.%02d.%02d  &  %d:%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second);
  return buf;
}

void StampDescription(FixedText<1001>& description, const StampTime& t) {
  std::string text = description.str();
  std::string result = StampText(t);
  std::size_t cr = text.find('\r');
  // For "old\r\nnote" the CR is at 3, so "\r\nnote" follows the stamp.
  if (cr != std::string::npos) result += text.substr(cr);
  description.set(result);  // keeps at most 1000 characters
}

void StampDescription(FixedText<1001>& description) {
  StampDescription(description, StampTime::Now());
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The date-and-time stamp in the first line of a method's description.

#include <string>

#include "data/FixedText.h"

namespace kavro {

struct StampTime {
  int year = 0, month = 1, day = 1;     // month 1..12
  int hour = 0, minute = 0, second = 0; // hour 0..23
  // The local date and time, both from one reading of the clock (reading
  // them one after the other could pair a date with the next day's time).
  static StampTime Now();
};

// "Date & time:  2024.05.07  &  9:05:03".
std::string StampText(const StampTime& t);

// Replaces the first line (everything before the first CR) by the stamp
// and keeps the CR LF and all later lines; a text without a CR becomes the
// stamp alone. The result is cut to 1000 characters.
void StampDescription(FixedText<1001>& description, const StampTime& t);
void StampDescription(FixedText<1001>& description);  // the time now

}  // namespace kavro

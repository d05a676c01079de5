// SPDX-License-Identifier: GPL-3.0-or-later
#include "method/MessageTable.h"

#include <iterator>

namespace kavro {

namespace {

// The message table; index = code - 1.
constexpr const char* kMessages[] = {
    "System not ready.",
    "System is used by other program.",
    "Data not saved. Save the file?",
    "Cannot write. Full disk.",
    "Invalid value of resistance",
    "Invalid value of potential",
    "Invalid value of cycles",
    "Invalid value of step potential",
    "Invalid number of electrodes",
    "Invalid sweep speed",
    "Sweep speed to fast",
    "Invalid frequency",
};

}  // namespace

// Codes 1 to 12 map to indexes 0 to 11; 0 or 13 gives an empty text instead of a read outside the
// array. The upper bound follows the array's size, so a new message belongs at its end.
std::string MessageTableText(MessageCode code) {
  const int n = static_cast<int>(code);
  if (n < 1 || n > static_cast<int>(std::size(kMessages))) return {};
  return kMessages[n - 1];
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the dialog side of the calibration procedures.

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/CalibrationProcedure.h"

namespace kavro::test {

// Records headings and refusals in the order the procedure shows them:
// "heading:Processing...", "refuse:Invalid value of potential".
struct RecordingFeedback : CalibrationFeedback {
  std::vector<std::string> seen;
  void Heading(const std::string& text) override { seen.push_back("heading:" + text); }
  void Refuse(const std::string& message) override { seen.push_back("refuse:" + message); }
};

// A clock that stands still except that every Nap() lets one millisecond pass.
struct SteppingClock : MillisecondClock {
  uint64_t now = 5000;
  uint64_t Milliseconds() override { return now; }
  void Nap() override { ++now; }
};

}  // namespace kavro::test

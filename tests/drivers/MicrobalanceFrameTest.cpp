// SPDX-License-Identifier: GPL-3.0-or-later
// The microbalance's frames read from a byte stream as it arrives: whole
// frames taken, partial ones waited for, garbage skipped.
#include <gtest/gtest.h>

#include "MicrobalanceLink.h"

namespace kavro::openhw {
namespace {

// Feeds byte strings to TakeMicrobalanceFrame and checks both the frame it returns and the bytes
// it leaves for the next call. A reading is RAWMONITOR, hertz, an underscore and tenths of a
// degree, ended by 0xFF, so 4999123_235 means 4999123 Hz at 23.5 degrees. A damaged frame is
// dropped and the next whole one taken in the same call.
TEST(MicrobalanceFrame, ReadingsAndSerialNumbersAmongGarbage) {
  struct Case {
    std::string bytes;
    MicrobalanceFrame::Kind kind;
    double hertz, celsius;
    std::string serial, left;
  } cases[] = {
      {"RAWMONITOR4999123_235\xFF", MicrobalanceFrame::kReading, 4999123, 23.5, "", ""},
      {"RAWMONITOR10_-15\xFFRAW", MicrobalanceFrame::kReading, 10, -1.5, "", "RAW"},
      {"SERIALNUMBER20240117\xFF", MicrobalanceFrame::kSerialNumber, 0, 0, "20240117", ""},
      {"\x13noise RAWMONITOR5000000_250\xFF", MicrobalanceFrame::kReading, 5e6, 25.0, "", ""},
      {"RAWMONITOR12x_250\xFFRAWMONITOR7_1\xFF", MicrobalanceFrame::kReading, 7, 0.1, "", ""},
      {"RAWMONITOR_250\xFF", MicrobalanceFrame::kNone, 0, 0, "", ""},
      {"RAWMONITOR4999", MicrobalanceFrame::kNone, 0, 0, "", "RAWMONITOR4999"},
      {"RAWMON", MicrobalanceFrame::kNone, 0, 0, "", "RAWMON"},
      {"hello\xFF", MicrobalanceFrame::kNone, 0, 0, "", ""},
      {std::string(100, 'R'), MicrobalanceFrame::kNone, 0, 0, "", "R"},
  };
  for (const Case& c : cases) {
    // A working copy, since the function removes what it has used. Only a tail that could still
    // begin a frame stays: of a hundred R's, one.
    std::string bytes = c.bytes;
    MicrobalanceFrame f = TakeMicrobalanceFrame(bytes);
    EXPECT_EQ(f.kind, c.kind) << c.bytes;
    EXPECT_EQ(f.hertz, c.hertz) << c.bytes;
    EXPECT_EQ(f.celsius, c.celsius) << c.bytes;
    EXPECT_EQ(f.serialNumber, c.serial) << c.bytes;
    EXPECT_EQ(bytes, c.left) << c.bytes;
  }
}

}  // namespace
}  // namespace kavro::openhw

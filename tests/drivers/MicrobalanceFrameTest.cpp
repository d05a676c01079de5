// SPDX-License-Identifier: GPL-3.0-or-later
// The microbalance's frames read from a byte stream as it arrives: whole
// frames of each firmware taken, partial ones waited for, garbage skipped;
// and the frequency each firmware's number stands for.
#include <gtest/gtest.h>

#include <cmath>

#include "MicrobalanceLink.h"

namespace kavro::openhw {
namespace {

TEST(MicrobalanceFrame, ReadingsAndSerialNumbersAmongGarbage) {
  struct Case {
    std::string bytes;
    MicrobalanceFrame::Kind kind;
    double value;
    long temperature;
    bool newline;
    std::string serial, left;
  } cases[] = {
      {"RAWMONITOR4999123_235\xFF", MicrobalanceFrame::kReading, 4999123, 235, false, "", ""},
      {"RAWMONITOR10_-15\xFFRAW", MicrobalanceFrame::kReading, 10, -15, false, "", "RAW"},
      {"SERIALNUMBER20240117\xFF", MicrobalanceFrame::kSerialNumber, 0, 0, false, "20240117", ""},
      {"\x13noise RAWMONITOR5000000_250\xFF", MicrobalanceFrame::kReading, 5e6, 250, false, "", ""},
      {"RAWMONITOR12x_250\xFFRAWMONITOR7_1\xFF", MicrobalanceFrame::kReading, 7, 1, false, "", ""},
      // Firmware 2.0: behind "alp://cevnt/", ended by a newline; its
      // replies to other requests are no frames.
      {"alp://cevnt/RAWMONITOR6001234_231\n", MicrobalanceFrame::kReading, 6001234, 231, true, "", ""},
      {"alp://rply/ok?id=3\nalp://cevnt/RAWMONITOR9_2\r\n", MicrobalanceFrame::kReading, 9, 2, true, "", ""},
      {"alp://cevnt/RAWMONITOR600", MicrobalanceFrame::kNone, 0, 0, false, "", "RAWMONITOR600"},
      {"RAWMONITOR_250\xFF", MicrobalanceFrame::kNone, 0, 0, false, "", ""},
      {"RAWMONITOR4999", MicrobalanceFrame::kNone, 0, 0, false, "", "RAWMONITOR4999"},
      {"RAWMON", MicrobalanceFrame::kNone, 0, 0, false, "", "RAWMON"},
      {"hello\xFF", MicrobalanceFrame::kNone, 0, 0, false, "", ""},
      {std::string(100, 'R'), MicrobalanceFrame::kNone, 0, 0, false, "", "R"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    MicrobalanceFrame f = TakeMicrobalanceFrame(bytes);
    EXPECT_EQ(f.kind, c.kind) << c.bytes;
    EXPECT_EQ(f.value, c.value) << c.bytes;
    EXPECT_EQ(f.temperature, c.temperature) << c.bytes;
    if (f.kind == MicrobalanceFrame::kReading) {
      EXPECT_EQ(f.newline, c.newline) << c.bytes;
    }
    EXPECT_EQ(f.serialNumber, c.serial) << c.bytes;
    EXPECT_EQ(bytes, c.left) << c.bytes;
  }
}

// The counter of a 16 MHz board sees a crystal f above 8 MHz as 16 MHz - f;
// firmware 0 sends 16 MHz minus its count (the 10 MHz crystal's f).
TEST(MicrobalanceFrame, EachFirmwaresNumberIsTheCrystalsFrequency) {
  using F = MicrobalanceFirmware;
  struct Case {
    F firmware;
    double sent, f0, hertz;  // NaN: refused as garbage
  } cases[] = {
      {F::kOne, 4999123, 5e6, 4999123},
      {F::kTwo, 4999123, 5e6, 4999123},
      {F::kOne, 16e6 - 9998766, 10e6, 9998766},
      {F::kTwo, 16e6 - 9998766, 10e6, 9998766},
      {F::kOne, 16e6 - 9999000, 9e6, 9999000},
      {F::kZero, 9998766, 10e6, 9998766},
      {F::kZero, 16e6 - 4999123, 5e6, 4999123},
      {F::kOne, 999999999999, 5e6, NAN},
      {F::kZero, 999999999999, 10e6, NAN},
      {F::kOne, 500, 5e6, NAN},
      {F::kZero, 12, 5e6, NAN},
      {F::kOne, 61e6, 5e6, NAN},
  };
  for (const Case& c : cases) {
    const double f = MicrobalanceHertz(c.firmware, c.sent, c.f0);
    if (std::isnan(c.hertz))
      EXPECT_TRUE(std::isnan(f)) << c.sent << " -> " << f;
    else
      EXPECT_DOUBLE_EQ(f, c.hertz) << c.sent << " at f0 " << c.f0;
  }
  EXPECT_DOUBLE_EQ(MicrobalanceCelsius(F::kZero, 23), 23.0);
  EXPECT_DOUBLE_EQ(MicrobalanceCelsius(F::kOne, 235), 23.5);
  EXPECT_DOUBLE_EQ(MicrobalanceCelsius(F::kTwo, -15), -1.5);
}

}  // namespace
}  // namespace kavro::openhw

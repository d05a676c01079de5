// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The microbalance's serial protocol, as three generations of its
// firmware frame it. After every 1 s gate the board sends
// "RAWMONITOR<count>_<temperature>" and the byte 0xFF (firmware 0 and
// 1.x), or "alp://cevnt/RAWMONITOR<count>_<temperature>" and a newline
// (firmware 2.0). Firmware 1.x answers "1" with "SERIALNUMBER<digits>" and
// 0xFF; the others have no serial number.
//
// Firmware 1.x and 2.0 send the raw count of the gate and tenths of a
// degree. The board's counter runs on a 16 MHz clock and counts a crystal
// above 8 MHz as 16 MHz minus its frequency; the host, knowing the
// crystal's nominal frequency, takes it back. Firmware 0 does that on the
// board, for the 10 MHz crystal it was made for, and sends whole degrees.

#include <cstdint>
#include <string>

#include "SerialPort.h"

namespace kavro::openhw {

// One frame taken from the front of `bytes`, which loses what it used.
struct MicrobalanceFrame {
  enum Kind { kNone, kReading, kSerialNumber } kind = kNone;
  bool newline = false;  // framed by a newline (firmware 2.0), not 0xFF
  double value = 0.0;    // the number sent for the frequency
  long temperature = 0;  // as sent: whole degrees or tenths
  std::string serialNumber;
};
// kNone when no whole frame is there yet; bytes that cannot start a frame
// are dropped, so garbage never blocks the frames behind it.
MicrobalanceFrame TakeMicrobalanceFrame(std::string& bytes);

// What a board can count in its gate: a number outside is a garbage frame.
constexpr double kLowestCount = 1e3, kHighestCount = 60e6;  // Hz

enum class MicrobalanceFirmware { kUnknown, kZero, kOne, kTwo };

// The crystal's frequency (Hz) from a reading of `firmware` for a crystal
// of nominal frequency `f0`; NaN when it is no frequency the board can
// count.
double MicrobalanceHertz(MicrobalanceFirmware firmware, double value, double f0);
// Degrees Celsius from a reading's temperature.
double MicrobalanceCelsius(MicrobalanceFirmware firmware, long temperature);

class MicrobalanceLink {
 public:
  // Opens the port, asks the serial number and waits up to `waitMs` for
  // a valid frame, which tells the firmware. False with the reason; the
  // port is then closed.
  bool Connect(const std::string& port, std::string* reason, int waitMs = 2000);
  // Opens the port without waiting for a frame (the device was found
  // just before, running `firmware`).
  bool Open(const std::string& port, MicrobalanceFirmware firmware, std::string* reason);
  void Disconnect() { port_.Close(); }
  bool connected() const { return port_.IsOpen(); }

  // The crystal's nominal frequency, for the counter's alias (Hz).
  void SetNominalFrequency(double f0) { f0_ = f0; }

  // Takes every frame that has arrived. False when the device is gone:
  // a hang-up, an I/O error, or no reading for 3 gates.
  bool Poll(std::string* reason);
  bool lost() const { return lost_; }

  uint64_t readings() const { return readings_; }  // readings taken since Connect/Open
  double hertz() const { return hertz_; }          // the latest reading
  double celsius() const { return celsius_; }      // its temperature
  const std::string& serialNumber() const { return serialNumber_; }
  MicrobalanceFirmware firmware() const { return firmware_; }

 private:
  void Take();

  SerialPort port_;
  std::string pending_;
  uint64_t readings_ = 0;
  double hertz_ = 0.0, celsius_ = 0.0;
  double f0_ = 5e6;
  std::string serialNumber_;
  MicrobalanceFirmware firmware_ = MicrobalanceFirmware::kUnknown;
  bool newlineFrames_ = false;  // seen at Connect
  int64_t lastFrameMs_ = 0;     // steady clock
  bool lost_ = false;
};

}  // namespace kavro::openhw

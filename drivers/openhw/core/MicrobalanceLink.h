// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The microbalance's serial protocol. After every 1 s gate the firmware
// sends "RAWMONITOR<count>_<tenths of a degree C>" and the byte 0xFF (no
// newline); the count over one second is the frequency in hertz. Writing
// "1" makes it send "SERIALNUMBER<digits>" and 0xFF.

#include <cstdint>
#include <string>

#include "SerialPort.h"

namespace kavro::openhw {

// One frame taken from the front of `bytes`, which loses what it used.
struct MicrobalanceFrame {
  enum Kind { kNone, kReading, kSerialNumber } kind = kNone;
  double hertz = 0.0;
  double celsius = 0.0;
  std::string serialNumber;
};
// kNone when no whole frame is there yet; bytes that cannot start a frame
// are dropped, so garbage never blocks the frames behind it.
MicrobalanceFrame TakeMicrobalanceFrame(std::string& bytes);

class MicrobalanceLink {
 public:
  // Opens the port, asks the serial number and waits up to 2 s for a
  // valid frame. False with the reason; the port is then closed.
  bool Connect(const std::string& port, std::string* reason);
  // Opens the port without waiting for a frame (the device was found
  // just before).
  bool Open(const std::string& port, std::string* reason);
  void Disconnect() { port_.Close(); }
  bool connected() const { return port_.IsOpen(); }

  // Takes every frame that has arrived. False when the device is gone:
  // a hang-up, an I/O error, or no reading for 3 gates.
  bool Poll(std::string* reason);
  bool lost() const { return lost_; }

  uint64_t readings() const { return readings_; }  // readings taken since Connect/Open
  double hertz() const { return hertz_; }          // the latest reading
  const std::string& serialNumber() const { return serialNumber_; }

 private:
  void Take();

  SerialPort port_;
  std::string pending_;
  uint64_t readings_ = 0;
  double hertz_ = 0.0;
  std::string serialNumber_;
  int64_t lastFrameMs_ = 0;  // steady clock
  bool lost_ = false;
};

}  // namespace kavro::openhw

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The potentiostat's serial protocol: one JSON object a line each way.
// A command {"command": NAME, ...} is answered by
// {"success": true, "response": {"command": NAME, ...}} or by
// {"success": false, "message": TEXT}. Lines that are neither, or answer
// another command, are skipped; a reply must come within 2 s.

#include <string>

#include "SerialPort.h"

namespace kavro::openhw {

constexpr int kReplyTimeoutMs = 2000;

enum class Variant { kMicroAmp, kNanoAmp };

class PotentiostatLink {
 public:
  // Opens the port and asks the variant, the device id and the firmware
  // version. False with the reason; the port is then closed.
  bool Connect(const std::string& port, std::string* reason);
  void Disconnect() { port_.Close(); }
  bool connected() const { return port_.IsOpen(); }

  Variant variant() const { return variant_; }
  const std::string& deviceId() const { return deviceId_; }
  const std::string& version() const { return version_; }

  // Each is one round trip. False with the reason; lost() then tells a
  // device gone (hang-up, I/O error, no reply) from a refused command.
  bool SetVoltRange(const std::string& name, std::string* reason);
  bool SetCurrRange(const std::string& name, std::string* reason);
  bool SetVolt(double volts, std::string* reason);
  bool GetCurr(double* microamperes, std::string* reason);
  bool lost() const { return lost_; }

  // The command line and the value its reply carries under `key`: a
  // number (into `number`) or a text (into `text`).
  bool Exchange(const std::string& line, const char* command, const char* key, double* number,
                std::string* text, std::string* reason);

 private:
  SerialPort port_;
  std::string pending_;  // bytes after the last line taken
  Variant variant_ = Variant::kMicroAmp;
  std::string deviceId_, version_;
  bool lost_ = false;
};

}  // namespace kavro::openhw

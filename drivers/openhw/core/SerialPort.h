// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port in raw mode, 115200 baud 8N1, opened exclusively
// (TIOCEXCL: a second open fails with EBUSY for anyone but root). Every
// read has a deadline; a hang-up or an I/O error marks the port lost.

#include <string>
#include <string_view>

namespace kavro::openhw {

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // False with the reason in words ("no device", "permission denied: add
  // the user to the dialout group", ...).
  bool Open(const std::string& path, std::string* reason);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  enum class Result { kData, kTimeout, kLost };
  // Writes all of `bytes`, waiting at most `timeoutMs` for room.
  Result Write(std::string_view bytes, int timeoutMs, std::string* reason);
  // Appends what arrives to `buffer`, waiting at most `timeoutMs` for the
  // first byte (0: only what is there already).
  Result Read(std::string& buffer, int timeoutMs, std::string* reason);

 private:
  int fd_ = -1;
};

// The words for an errno of opening a port.
std::string OpenFailureText(int error);

}  // namespace kavro::openhw

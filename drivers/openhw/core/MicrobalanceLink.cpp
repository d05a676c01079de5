// SPDX-License-Identifier: GPL-3.0-or-later
#include "MicrobalanceLink.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kavro::openhw {
namespace {

constexpr int kSilenceMs = 3000;  // three gates without a reading: gone
constexpr char kTerminator = char(0xFF);
const char kReading[] = "RAWMONITOR";
const char kSerial[] = "SERIALNUMBER";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Whether `bytes` from `at` could still become `prefix`.
bool Starts(const std::string& bytes, size_t at, const char* prefix) {
  size_t n = std::min(bytes.size() - at, std::strlen(prefix));
  return bytes.compare(at, n, prefix, n) == 0;
}

}  // namespace

MicrobalanceFrame TakeMicrobalanceFrame(std::string& bytes) {
  for (;;) {
    // Drop whatever cannot begin a frame (firmware 2.0's "alp://cevnt/" in
    // front of its readings among it).
    size_t start = 0;
    while (start < bytes.size() && !Starts(bytes, start, kReading) && !Starts(bytes, start, kSerial))
      ++start;
    bytes.erase(0, start);
    if (bytes.empty()) return {};
    size_t end = bytes.find_first_of(std::string(1, kTerminator) + "\n");
    if (end == std::string::npos) {
      // A frame is a few dozen bytes; a longer run without end is noise.
      if (bytes.size() > 64) {
        bytes.erase(0, 1);
        continue;
      }
      return {};
    }
    std::string frame = bytes.substr(0, end);
    if (!frame.empty() && frame.back() == '\r') frame.pop_back();
    MicrobalanceFrame f;
    f.newline = bytes[end] == '\n';
    if (frame.compare(0, sizeof kReading - 1, kReading) == 0) {
      size_t from = sizeof kReading - 1;
      size_t sep = frame.find('_', from);
      size_t t = sep + 1 < frame.size() && frame[sep + 1] == '-' ? sep + 2 : sep + 1;
      if (sep != std::string::npos && AllDigits(frame, from, sep) && sep - from <= 12 &&
          AllDigits(frame, t, frame.size()) && frame.size() - t <= 6) {
        f.kind = MicrobalanceFrame::kReading;
        f.value = double(std::stoll(frame.substr(from, sep - from)));
        f.temperature = std::stol(frame.substr(sep + 1));
      }
    } else if (frame.compare(0, sizeof kSerial - 1, kSerial) == 0) {
      size_t from = sizeof kSerial - 1;
      if (AllDigits(frame, from, frame.size()) && frame.size() - from <= 20) {
        f.kind = MicrobalanceFrame::kSerialNumber;
        f.serialNumber = frame.substr(from);
      }
    }
    if (f.kind != MicrobalanceFrame::kNone) {
      bytes.erase(0, end + 1);
      return f;
    }
    // A malformed frame: skip past its first byte and look again.
    bytes.erase(0, 1);
  }
}

double MicrobalanceHertz(MicrobalanceFirmware firmware, double value, double f0) {
  constexpr double kAlias = 16e6;  // Hz, twice the 8 MHz the counter takes
  if (!(value >= kLowestCount && value <= kHighestCount)) return NAN;
  // Firmware 0 sent 16 MHz minus the count, for a crystal above 8 MHz.
  const double count = firmware == MicrobalanceFirmware::kZero ? kAlias - value : value;
  if (!(count >= kLowestCount && count <= kHighestCount)) return NAN;
  const double hertz = f0 > kAlias / 2 ? kAlias - count : count;
  return hertz >= kLowestCount && hertz <= kHighestCount ? hertz : NAN;
}

double MicrobalanceCelsius(MicrobalanceFirmware firmware, long temperature) {
  return firmware == MicrobalanceFirmware::kZero ? double(temperature) : double(temperature) / 10.0;
}

bool MicrobalanceLink::Open(const std::string& port, MicrobalanceFirmware firmware, std::string* reason) {
  firmware_ = firmware;
  lost_ = false;
  pending_.clear();
  readings_ = 0;
  if (!port_.Open(port, reason)) return false;
  lastFrameMs_ = NowMs();
  return true;
}

bool MicrobalanceLink::Connect(const std::string& port, std::string* reason, int waitMs) {
  serialNumber_.clear();
  newlineFrames_ = false;
  if (!Open(port, MicrobalanceFirmware::kUnknown, reason)) return false;
  std::string why;
  if (port_.Write("1", kSilenceMs, &why) != SerialPort::Result::kData) {
    *reason = why.empty() ? "the request could not be sent" : why;
    port_.Close();
    return false;
  }
  const int64_t deadline = NowMs() + waitMs;
  bool anyBytes = false;
  for (;;) {
    Take();
    // A reading proves the device; the serial number is waited for while
    // the time allows.
    // Only firmware 1.x has a serial number to tell; 2.0 frames by newline.
    if (!serialNumber_.empty() || newlineFrames_) {
      firmware_ = newlineFrames_ ? MicrobalanceFirmware::kTwo : MicrobalanceFirmware::kOne;
      return true;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      if (readings_ > 0) {
        firmware_ = MicrobalanceFirmware::kZero;
        return true;
      }
      char within[32];
      std::snprintf(within, sizeof within, " within %g s", waitMs / 1000.0);
      why = (anyBytes ? "no valid reply" : "no reply") + std::string(within);
      break;
    }
    SerialPort::Result r = port_.Read(pending_, int(left), &why);
    if (r == SerialPort::Result::kLost) break;
    anyBytes = anyBytes || r == SerialPort::Result::kData;
  }
  *reason = why;
  port_.Close();
  return false;
}

void MicrobalanceLink::Take() {
  for (;;) {
    MicrobalanceFrame f = TakeMicrobalanceFrame(pending_);
    if (f.kind == MicrobalanceFrame::kNone) break;
    if (f.kind == MicrobalanceFrame::kSerialNumber) {
      serialNumber_ = f.serialNumber;
      lastFrameMs_ = NowMs();
      continue;
    }
    newlineFrames_ = newlineFrames_ || f.newline;
    // Before the firmware is known (at Connect) a reading only proves
    // the device.
    MicrobalanceFirmware firmware = firmware_;
    if (firmware == MicrobalanceFirmware::kUnknown)
      firmware = f.newline ? MicrobalanceFirmware::kTwo : MicrobalanceFirmware::kOne;
    const double hertz = MicrobalanceHertz(firmware, f.value, f0_);
    if (std::isnan(hertz)) continue;  // a count no board makes: a garbage frame
    lastFrameMs_ = NowMs();
    ++readings_;
    hertz_ = hertz;
    celsius_ = MicrobalanceCelsius(firmware, f.temperature);
  }
}

bool MicrobalanceLink::Poll(std::string* reason) {
  if (lost_ || !port_.IsOpen()) {
    *reason = "not connected";
    return false;
  }
  if (port_.Read(pending_, 0, reason) == SerialPort::Result::kLost) {
    lost_ = true;
    return false;
  }
  Take();
  if (NowMs() - lastFrameMs_ > kSilenceMs) {
    lost_ = true;
    *reason = "no reading for 3 s";
    return false;
  }
  return true;
}

}  // namespace kavro::openhw

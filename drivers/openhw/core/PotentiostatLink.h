// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The potentiostat's serial protocol: one JSON object a line each way.
// A command {"command": NAME, ...} is answered by
// {"success": true, "response": {...}} or by
// {"success": false, "message": TEXT, "response": {...}}, each ended by
// "\r\n" (the firmware prints the object and then println). Lines that are
// neither, or answer another command, are skipped (a test's samples, the
// empty object that ends one); a reply must come within 2 s.

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "SerialPort.h"

namespace kavro::openhw {

constexpr int kReplyTimeoutMs = 2000;
constexpr int kPotentiostatRanges = 4;  // the firmware's four of each kind

// What getVariant names in one word: the voltage variant, the current
// variant and the hardware version, "10V_microAmpV0.2"; firmware of the
// first months named the current variant alone ("microAmpV0.1", at first
// without even the version). Each part chooses a table of ranges.
struct PotentiostatVariant {
  std::string name;      // as the device gave it
  std::string voltage;   // "10V", "AD8250", "AD8251"; empty when not named
  std::string current;   // "microAmp", "nanoAmp", "milliAmp", "10MilliAmp", "24MilliAmp"
  std::string hardware;  // "V0.1", "V0.2"; empty when not named
  // The output ranges by the firmware's names and their full scale (V),
  // and the current ranges likewise (A), both smallest first.
  std::array<const char*, kPotentiostatRanges> voltRanges{};
  std::array<double, kPotentiostatRanges> voltFullScale{};
  std::array<const char*, kPotentiostatRanges> currRanges{};
  std::array<double, kPotentiostatRanges> currFullScale{};
  // V0.2 boards switch the electrodes; V0.1 boards have no switches.
  bool HasSwitches() const { return hardware == "V0.2"; }
};

// One sample a running test streams (ps_message_sender.cpp, sendSample):
// {"t": ms since runTest, "v": V the test asked, "i": uA filtered}.
struct StreamedSample {
  uint32_t ms = 0;
  double volts = 0.0;
  double microamperes = 0.0;
};

// False for a word none of the firmware's tables matches.
bool ParseVariant(const std::string& word, PotentiostatVariant* out);

class PotentiostatLink {
 public:
  // Opens the port, stops a test another program may have left running,
  // asks the variant, device id and firmware version (and the hardware
  // version when the variant does not name it), opens a V0.2 board's
  // switches, and measures the round trip. False with the reason; the
  // port is then closed.
  bool Connect(const std::string& port, std::string* reason);
  // Opens the port again after it was lost, for a last command.
  bool Reopen(const std::string& port, std::string* reason);
  void Disconnect() { port_.Close(); }
  bool connected() const { return port_.IsOpen(); }

  const PotentiostatVariant& variant() const { return variant_; }
  const std::string& deviceId() const { return deviceId_; }
  const std::string& version() const { return version_; }
  // s, the median of five getVolt round trips measured by Connect.
  double roundTrip() const { return roundTrip_; }

  // Each is one round trip. False with the reason: lost() then tells a
  // device gone (hang-up, I/O error, no valid reply) from a refusal,
  // whose reason carries the device's message.
  bool StopTest(std::string* reason);
  bool SetVoltRange(const std::string& name, std::string* reason);
  bool SetCurrRange(const std::string& name, std::string* reason);
  // `applied` gets the potential the DAC holds (V), which the firmware
  // answers with.
  bool SetVolt(double volts, double* applied, std::string* reason);
  bool GetCurr(double* microamperes, std::string* reason);
  bool SetAllElectrodesConnected(bool connected, std::string* reason);
  bool lost() const { return lost_; }
  // A device that went silent counts as gone, as one that stops answering.
  void MarkLost() { lost_ = true; }

  // A test on the device's clock (ps_voltammetry.cpp, ps_system_state.cpp):
  // the sample period in whole ms (1..1000), a test's parameters (times in
  // whole ms, potentials in V), runTest. Each is one round trip.
  bool SetSamplePeriod(uint32_t ms, std::string* reason);
  struct CyclicParam {
    double quietValue = 0.0, amplitude = 0.0, offset = 0.0, shift = 0.0;  // V, V, V, of a period
    uint32_t quietTime = 0, period = 0, numCycles = 0;                   // ms, ms, count
  };
  bool SetCyclicParam(const CyclicParam& p, std::string* reason);
  struct LinearSweepParam {
    double quietValue = 0.0, startValue = 0.0, finalValue = 0.0;  // V
    uint32_t quietTime = 0, duration = 0;                         // ms
  };
  bool SetLinearSweepParam(const LinearSweepParam& p, std::string* reason);
  bool RunTest(const char* test, std::string* reason);
  // The samples streamed so far, oldest first, and whether the empty
  // object that ends a test has come; every exchange collects them too.
  std::deque<StreamedSample>& streamed() { return streamed_; }
  bool streamEnded() const { return streamEnded_; }
  void ForgetStream() {
    streamed_.clear();
    streamEnded_ = false;
  }
  // Reads what has come, waiting at most `waitMs` for the first byte, and
  // collects its samples. False when the port was lost.
  bool Collect(int waitMs, std::string* reason);

  // The command line and the value its reply carries under `key`: a
  // number (into `number`) or a text (into `text`); with neither, any
  // value under the key, or no key at all when `key` is null.
  bool Exchange(const std::string& line, const char* command, const char* key, double* number,
                std::string* text, std::string* reason);

 private:
  bool Identify(std::string* reason);
  // A line that is a test's sample or the empty object ending a test is
  // collected: true. Any other line: false.
  bool CollectLine(const std::string& line);
  bool SetParam(const std::string& line, std::string* reason);

  SerialPort port_;
  std::string pending_;  // bytes after the last line taken
  PotentiostatVariant variant_;
  std::string deviceId_, version_;
  double roundTrip_ = 0.0;
  bool lost_ = false;
  std::deque<StreamedSample> streamed_;
  bool streamEnded_ = false;
};

}  // namespace kavro::openhw

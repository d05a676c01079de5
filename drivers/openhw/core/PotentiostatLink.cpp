// SPDX-License-Identifier: GPL-3.0-or-later
#include "PotentiostatLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kavro::openhw {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string CommandLine(const char* name) { return json{{"command", name}}.dump() + "\n"; }

// A short, printable excerpt of what a port sent, for a message: its
// start and, for a longer text, its end, where the culprit usually is.
std::string Excerpt(const std::string& bytes) {
  auto printable = [](const std::string& s) {
    std::string out;
    for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '.';
    return out;
  };
  if (bytes.size() <= 72) return printable(bytes);
  return printable(bytes.substr(0, 40)) + " ... " + printable(bytes.substr(bytes.size() - 28));
}

struct VoltageTable {
  const char* name;
  std::array<const char*, kPotentiostatRanges> ranges;
  std::array<double, kPotentiostatRanges> fullScale;
};
// ps_constants.cpp: VOLTAGE_VARIANT_10V and _AD8250 have the 1V, 2V, 5V and
// 10V output ranges, _AD8251 1V, 2V, 4V and 8V. Firmware that names no
// voltage variant (the first builds, on the AD8250) has the first four.
constexpr VoltageTable kVoltageTables[] = {
    {"10V", {"1V", "2V", "5V", "10V"}, {1.0, 2.0, 5.0, 10.0}},
    {"AD8250", {"1V", "2V", "5V", "10V"}, {1.0, 2.0, 5.0, 10.0}},
    {"AD8251", {"1V", "2V", "4V", "8V"}, {1.0, 2.0, 4.0, 8.0}},
};

struct CurrentTable {
  const char* name;
  std::array<const char*, kPotentiostatRanges> ranges;
  std::array<double, kPotentiostatRanges> fullScale;  // A
};
// ps_constants.cpp, the CURRENT_VARIANT_* tables, here smallest first (the
// firmware lists nanoAmp's as 1uA, 10uA, 60nA, 100nA). The 24 mA board's
// two large ranges are 12.024 and 24.048 mA full scale; the board built
// before the 10 mA one called that variant "milliAmp".
constexpr CurrentTable kCurrentTables[] = {
    {"microAmp", {"1uA", "10uA", "100uA", "1000uA"}, {1e-6, 1e-5, 1e-4, 1e-3}},
    {"nanoAmp", {"60nA", "100nA", "1uA", "10uA"}, {60e-9, 100e-9, 1e-6, 1e-5}},
    {"10MilliAmp", {"10uA", "100uA", "1000uA", "10000uA"}, {1e-5, 1e-4, 1e-3, 1e-2}},
    {"24MilliAmp", {"100uA", "1000uA", "12000uA", "24000uA"}, {1e-4, 1e-3, 12.024e-3, 24.048e-3}},
    {"milliAmp", {"100uA", "1000uA", "12000uA", "24000uA"}, {1e-4, 1e-3, 12.024e-3, 24.048e-3}},
};

}  // namespace

bool ParseVariant(const std::string& word, PotentiostatVariant* out) {
  PotentiostatVariant v;
  v.name = word;
  std::string rest = word;
  // "<voltage>_" in front (ps_constants.cpp: VoltageVariant + "_" +
  // CurrentVariant + HardwareVersion).
  const VoltageTable* voltage = &kVoltageTables[1];
  if (size_t us = rest.find('_'); us != std::string::npos) {
    voltage = nullptr;
    for (const VoltageTable& t : kVoltageTables)
      if (rest.compare(0, us, t.name) == 0 && std::char_traits<char>::length(t.name) == us) voltage = &t;
    if (!voltage) return false;
    v.voltage = voltage->name;
    rest.erase(0, us + 1);
  }
  // "V<major>.<minor>" behind.
  if (size_t at = rest.rfind('V'); at != std::string::npos && at > 0 && at + 1 < rest.size() &&
                                   std::isdigit(static_cast<unsigned char>(rest[at + 1]))) {
    v.hardware = rest.substr(at);
    rest.erase(at);
    if (v.hardware != "V0.1" && v.hardware != "V0.2") return false;
  }
  const CurrentTable* current = nullptr;
  for (const CurrentTable& t : kCurrentTables)
    if (rest == t.name) current = &t;
  if (!current) return false;
  v.current = current->name;
  v.voltRanges = voltage->ranges;
  v.voltFullScale = voltage->fullScale;
  v.currRanges = current->ranges;
  v.currFullScale = current->fullScale;
  *out = v;
  return true;
}

bool PotentiostatLink::Reopen(const std::string& port, std::string* reason) {
  lost_ = false;
  pending_.clear();
  ForgetStream();
  return port_.Open(port, reason);
}

bool PotentiostatLink::Connect(const std::string& port, std::string* reason) {
  if (!Reopen(port, reason)) return false;
  if (!Identify(reason)) {
    port_.Close();
    return false;
  }
  // What a test of another program streamed is not ours.
  ForgetStream();
  return true;
}

bool PotentiostatLink::Identify(std::string* reason) {
  std::string word, hardware;
  // ps_system_state.cpp: while a test runs the firmware rewrites the DAC
  // every 200 us (TestTimerPeriod, ps_constants.cpp), whatever setVolt
  // asked; stopTest ends it, sets 0 V and, with autoConnect, opens a V0.2
  // board's switches. The test's samples and the empty object that ends
  // it are lines without "success", skipped by Exchange.
  if (!StopTest(reason) ||
      !Exchange(CommandLine("getVariant"), "getVariant", "variant", nullptr, &word, reason) ||
      !Exchange(CommandLine("getDeviceId"), "getDeviceId", "deviceId", nullptr, &deviceId_, reason) ||
      !Exchange(CommandLine("getVersion"), "getVersion", "version", nullptr, &version_, reason))
    return false;
  if (!ParseVariant(word, &variant_)) {
    *reason = "unknown variant \"" + Excerpt(word) + "\"";
    return false;
  }
  if (variant_.hardware.empty()) {
    // Only V0.2 firmware knows getHardwareVersion; a refusal is a V0.1.
    std::string why;
    if (Exchange(CommandLine("getHardwareVersion"), "getHardwareVersion", "version", nullptr, &hardware, &why))
      variant_.hardware = hardware;
    else if (lost_)
      return *reason = why, false;
    else
      variant_.hardware = "V0.1";
    if (variant_.hardware != "V0.1" && variant_.hardware != "V0.2") {
      *reason = "unknown hardware version \"" + Excerpt(hardware) + "\"";
      return false;
    }
  }
  // ps_system_state.cpp, initialize(): a V0.2 board boots with every
  // electrode disconnected; they stay so until the cell is switched on.
  if (variant_.HasSwitches() && !SetAllElectrodesConnected(false, reason)) return false;
  // The round trip, for the fastest step a run may ask: the median of
  // five, so that a late answer or two (a busy host) do not decide it.
  double trips[5];
  for (double& t : trips) {
    const auto start = Clock::now();
    if (!Exchange(CommandLine("getVolt"), "getVolt", "v", nullptr, nullptr, reason)) return false;
    t = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::sort(std::begin(trips), std::end(trips));
  roundTrip_ = trips[2];
  return true;
}

bool PotentiostatLink::StopTest(std::string* reason) {
  return Exchange(CommandLine("stopTest"), "stopTest", nullptr, nullptr, nullptr, reason);
}

bool PotentiostatLink::SetVoltRange(const std::string& name, std::string* reason) {
  return Exchange(json{{"command", "setVoltRange"}, {"voltRange", name}}.dump() + "\n",
                  "setVoltRange", nullptr, nullptr, nullptr, reason);
}

bool PotentiostatLink::SetCurrRange(const std::string& name, std::string* reason) {
  return Exchange(json{{"command", "setCurrRange"}, {"currRange", name}}.dump() + "\n",
                  "setCurrRange", nullptr, nullptr, nullptr, reason);
}

// Five decimals are sent, 10 uV, finer than the DAC's smallest step.
bool PotentiostatLink::SetVolt(double volts, double* applied, std::string* reason) {
  const double v = std::round(volts * 1e5) / 1e5;
  return Exchange(json{{"command", "setVolt"}, {"v", v == 0.0 ? 0.0 : v}}.dump() + "\n", "setVolt",
                  "v", applied, nullptr, reason);
}

bool PotentiostatLink::GetCurr(double* microamperes, std::string* reason) {
  static const std::string line = CommandLine("getCurr");
  return Exchange(line, "getCurr", "i", microamperes, nullptr, reason);
}

bool PotentiostatLink::SetAllElectrodesConnected(bool connected, std::string* reason) {
  return Exchange(json{{"command", "setAllElectConnected"}, {"connected", connected}}.dump() + "\n",
                  "setAllElectConnected", "connected", nullptr, nullptr, reason);
}

bool PotentiostatLink::SetSamplePeriod(uint32_t ms, std::string* reason) {
  return Exchange(json{{"command", "setSamplePeriod"}, {"samplePeriod", ms}}.dump() + "\n",
                  "setSamplePeriod", "samplePeriod", nullptr, nullptr, reason);
}

// ps_base_test.cpp and ps_periodic_test.cpp take the times and the count
// only as unsigned integers ("period not uint32" otherwise) and the
// potentials as numbers; the reply echoes what was set under "param".
bool PotentiostatLink::SetParam(const std::string& line, std::string* reason) {
  return Exchange(line, "setParam", "param", nullptr, nullptr, reason);
}

bool PotentiostatLink::SetCyclicParam(const CyclicParam& p, std::string* reason) {
  json param{{"quietValue", p.quietValue}, {"quietTime", p.quietTime}, {"amplitude", p.amplitude},
             {"offset", p.offset},         {"period", p.period},       {"numCycles", p.numCycles},
             {"shift", p.shift}};
  return SetParam(json{{"command", "setParam"}, {"test", "cyclic"}, {"param", param}}.dump() + "\n", reason);
}

bool PotentiostatLink::SetLinearSweepParam(const LinearSweepParam& p, std::string* reason) {
  json param{{"quietValue", p.quietValue}, {"quietTime", p.quietTime}, {"startValue", p.startValue},
             {"finalValue", p.finalValue}, {"duration", p.duration}};
  return SetParam(json{{"command", "setParam"}, {"test", "linearSweep"}, {"param", param}}.dump() + "\n",
                  reason);
}

bool PotentiostatLink::RunTest(const char* test, std::string* reason) {
  ForgetStream();
  return Exchange(json{{"command", "runTest"}, {"test", test}}.dump() + "\n", "runTest", nullptr, nullptr,
                  nullptr, reason);
}

bool PotentiostatLink::CollectLine(const std::string& line) {
  try {
    json doc = json::parse(line);
    if (!doc.is_object()) return false;
    // ps_message_sender.cpp, sendSampleEnd: the empty object.
    if (doc.empty()) {
      streamEnded_ = true;
      return true;
    }
    if (doc.contains("success") || !doc.contains("t") || !doc.contains("v") || !doc.contains("i")) return false;
    const json &t = doc["t"], &v = doc["v"], &i = doc["i"];
    if (!t.is_number_unsigned() || !v.is_number() || !i.is_number()) return false;
    StreamedSample sample{t.get<uint32_t>(), v.get<double>(), i.get<double>()};
    if (!std::isfinite(sample.volts) || !std::isfinite(sample.microamperes)) return false;
    streamed_.push_back(sample);
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

bool PotentiostatLink::Collect(int waitMs, std::string* reason) {
  if (lost_ || !port_.IsOpen()) {
    *reason = "not connected";
    return false;
  }
  std::string why;
  if (port_.Read(pending_, waitMs, &why) == SerialPort::Result::kLost) {
    lost_ = true;
    *reason = why;
    return false;
  }
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A late reply to nothing we wait for is dropped, as Exchange would.
    CollectLine(line);
  }
  if (pending_.size() > 4096) pending_.clear();
  return true;
}

bool PotentiostatLink::Exchange(const std::string& line, const char* command, const char* key,
                                double* number, std::string* text, std::string* reason) {
  if (lost_ || !port_.IsOpen()) {
    *reason = "not connected";
    return false;
  }
  auto gone = [&](const std::string& why) {
    lost_ = true;
    *reason = why;
    return false;
  };
  std::string why;
  SerialPort::Result w = port_.Write(line, kReplyTimeoutMs, &why);
  if (w == SerialPort::Result::kLost) return gone(why);
  if (w == SerialPort::Result::kTimeout) return gone("the command could not be sent within 2 s");

  const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  std::string skipped;  // what came instead of a reply, for the message
  auto skip = [&](const std::string& reply) {
    // Only the first and the last of it are ever shown.
    if (skipped.size() > 4096) skipped.erase(40, skipped.size() - 80);
    skipped += reply;
  };
  for (;;) {
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!reply.empty() && reply.back() == '\r') reply.pop_back();
      // A running test's samples come between the replies: kept.
      if (CollectLine(reply)) continue;
      // Nothing of the parser's may escape: a malformed line is skipped.
      try {
        json doc = json::parse(reply);
        if (!doc.is_object() || !doc.contains("success") || !doc["success"].is_boolean()) {
          skip(reply);
          continue;
        }
        const json& r = doc.contains("response") ? doc["response"] : json();
        const bool names = r.is_object() && r.contains("command");
        if (names && r["command"] != command) {
          skip(reply);  // a late answer to an earlier command
          continue;
        }
        if (!doc["success"].get<bool>()) {
          const json& m = doc.contains("message") ? doc["message"] : json();
          *reason = std::string(command) + " refused: " +
                    (m.is_string() ? Excerpt(m.get<std::string>()) : std::string("no reason given"));
          return false;
        }
        if (!names) {
          skip(reply);
          continue;
        }
        if (!key) return true;
        if (!r.contains(key)) {
          skip(reply);
          continue;
        }
        const json& v = r[key];
        if (number && v.is_number() && std::isfinite(v.get<double>())) {
          *number = v.get<double>();
          return true;
        }
        // ps_device_id_nvmem.cpp: the device id is a uint32 (an unwritten
        // ItsyBitsy flash reads 4294967295); its digits are its text.
        if (text && v.is_number_integer()) {
          *text = v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
          return true;
        }
        if (text && v.is_string()) {
          *text = v.get<std::string>();
          return true;
        }
        if (!number && !text && !v.is_null()) return true;
        skip(reply);
      } catch (const json::exception&) {
        skip(reply);
      }
    }
    // A line without end that keeps growing is not this protocol.
    if (pending_.size() > 4096) {
      skip(pending_);
      pending_.clear();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      skip(pending_);
      pending_.clear();
      return gone(skipped.empty() ? "no reply within 2 s"
                                  : "no valid reply within 2 s (it sent \"" + Excerpt(skipped) + "\")");
    }
    SerialPort::Result r = port_.Read(pending_, int(left), &why);
    if (r == SerialPort::Result::kLost) return gone(why);
  }
}

}  // namespace kavro::openhw

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PotentiostatLink.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kavro::openhw {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string CommandLine(const char* name) { return json{{"command", name}}.dump() + "\n"; }

// A short, printable excerpt of what a port sent, for a message.
std::string Excerpt(const std::string& bytes) {
  std::string out;
  for (char c : bytes.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '.';
  return out;
}

}  // namespace

bool PotentiostatLink::Connect(const std::string& port, std::string* reason) {
  lost_ = false;
  pending_.clear();
  if (!port_.Open(port, reason)) return false;
  std::string variant;
  if (!Exchange(CommandLine("getVariant"), "getVariant", "variant", nullptr, &variant, reason) ||
      !Exchange(CommandLine("getDeviceId"), "getDeviceId", "deviceId", nullptr, &deviceId_, reason) ||
      !Exchange(CommandLine("getVersion"), "getVersion", "version", nullptr, &version_, reason)) {
    port_.Close();
    return false;
  }
  if (variant != "microAmp" && variant != "nanoAmp") {
    *reason = "unknown variant \"" + Excerpt(variant) + "\"";
    port_.Close();
    return false;
  }
  variant_ = variant == "nanoAmp" ? Variant::kNanoAmp : Variant::kMicroAmp;
  return true;
}

bool PotentiostatLink::SetVoltRange(const std::string& name, std::string* reason) {
  return Exchange(json{{"command", "setVoltRange"}, {"voltRange", name}}.dump() + "\n",
                  "setVoltRange", nullptr, nullptr, nullptr, reason);
}

bool PotentiostatLink::SetCurrRange(const std::string& name, std::string* reason) {
  return Exchange(json{{"command", "setCurrRange"}, {"currRange", name}}.dump() + "\n",
                  "setCurrRange", nullptr, nullptr, nullptr, reason);
}

// The firmware takes five decimals.
bool PotentiostatLink::SetVolt(double volts, std::string* reason) {
  const double v = std::round(volts * 1e5) / 1e5;
  return Exchange(json{{"command", "setVolt"}, {"v", v == 0.0 ? 0.0 : v}}.dump() + "\n", "setVolt",
                  nullptr, nullptr, nullptr, reason);
}

bool PotentiostatLink::GetCurr(double* microamperes, std::string* reason) {
  static const std::string line = CommandLine("getCurr");
  return Exchange(line, "getCurr", "i", microamperes, nullptr, reason);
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
  for (;;) {
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!reply.empty() && reply.back() == '\r') reply.pop_back();
      // Nothing of the parser's may escape: a malformed line is skipped.
      try {
        json doc = json::parse(reply);
        if (!doc.is_object() || !doc.contains("success") || !doc["success"].is_boolean()) {
          skipped += reply;
          continue;
        }
        if (!doc["success"].get<bool>()) {
          const json& m = doc.contains("message") ? doc["message"] : json();
          *reason = std::string(command) + " refused: " +
                    (m.is_string() ? m.get<std::string>() : std::string("no reason given"));
          return false;
        }
        const json& r = doc.contains("response") ? doc["response"] : json();
        if (!r.is_object() || !r.contains("command") || r["command"] != command) {
          skipped += reply;
          continue;
        }
        if (!key) return true;
        if (!r.contains(key)) {
          skipped += reply;
          continue;
        }
        const json& v = r[key];
        if (number && v.is_number()) {
          *number = v.get<double>();
          return true;
        }
        if (text && v.is_string()) {
          *text = v.get<std::string>();
          return true;
        }
        skipped += reply;
      } catch (const json::exception&) {
        skipped += reply;
      }
    }
    // A line without end that keeps growing is not this protocol.
    if (pending_.size() > 4096) {
      skipped += pending_;
      pending_.clear();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      skipped += pending_;
      return gone(skipped.empty() ? "no reply within 2 s"
                                  : "no valid reply within 2 s (it sent \"" + Excerpt(skipped) + "\")");
    }
    SerialPort::Result r = port_.Read(pending_, int(left), &why);
    if (r == SerialPort::Result::kLost) return gone(why);
  }
}

}  // namespace kavro::openhw

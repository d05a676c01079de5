// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenHwSettings.h"

#include "JsonDocument.h"
#include "SettingsFile.h"

namespace kavro::openhw {
namespace {

using driver::Json;

// Reads {"port": PATH} under `name` into `port`.
bool ReadDevice(const Json& v, const std::string& name, std::string* port, std::string* error) {
  if (!v.is_object()) {
    *error = "\"" + name + "\": an object is expected";
    return false;
  }
  bool seen = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string key = name + "." + it.key();
    if (it.key() != "port") {
      *error = "unknown key \"" + key + "\"";
      return false;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
      *error = "\"" + key + "\": the path of a serial port is expected";
      return false;
    }
    *port = it->get<std::string>();
    seen = true;
  }
  if (!seen) {
    *error = "\"" + name + ".port\": the path of a serial port is expected";
    return false;
  }
  return true;
}

}  // namespace

bool ParseOpenHwSettings(const std::string& text, OpenHwSettings* out, std::string* error) {
  Json doc;
  std::string e;
  if (!driver::ParseJsonDocument(text, doc, e)) {
    *error = "not valid JSON: " + e;
    return false;
  }
  if (!doc.is_object()) {
    *error = "\"(top level)\": an object is expected";
    return false;
  }
  OpenHwSettings s;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() == "potentiostat") {
      if (!ReadDevice(*it, "potentiostat", &s.potentiostatPort, error)) return false;
    } else if (it.key() == "microbalance") {
      if (!ReadDevice(*it, "microbalance", &s.microbalancePort, error)) return false;
    } else if (it.key() == "timing") {
      const std::string word = it->is_string() ? it->get<std::string>() : std::string();
      if (word == "auto")
        s.timing = SweepTiming::kAuto;
      else if (word == "device")
        s.timing = SweepTiming::kDevice;
      else if (word == "host")
        s.timing = SweepTiming::kHost;
      else {
        *error = "\"timing\": \"device\", \"host\" or \"auto\" is expected";
        return false;
      }
    } else {
      *error = "unknown key \"" + it.key() + "\"";
      return false;
    }
  }
  if (s.potentiostatPort.empty()) {
    *error = "\"potentiostat\": the potentiostat's port is missing";
    return false;
  }
  *out = s;
  return true;
}

bool LoadOpenHwSettings(const std::string& path, OpenHwSettings* out, std::string* error) {
  return driver::LoadSettingsFile(path, ParseOpenHwSettings, out, error);
}

}  // namespace kavro::openhw

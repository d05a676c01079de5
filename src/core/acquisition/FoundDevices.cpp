// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/FoundDevices.h"

#include <nlohmann/json.hpp>

namespace kavro {

namespace {

using nlohmann::json;

// Turns the station's device list, one JSON object per line, into FoundDevice records, words them
// for display and merges chosen ports into the settings text. ChoosePort searches the records that
// ParseFoundDevices fills, and SettingsPorts reads the paths it can take as `current`. JSON is
// parsed without exceptions, so malformed text arrives as a value that is not an object and fails
// the same test as a wrong type. Nothing is kept between calls.
std::string TextOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string FoundDevice::Details() const {
  if (!found) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Such a problem, or one on a port without a device, stands without "not found: ".
    if (device.empty() || problem.rfind("not probed", 0) == 0) return problem;
    return "not found: " + problem;
  }
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (!variant.empty()) add(variant);
  if (!hardware.empty()) add("hardware " + hardware);
  if (!firmware.empty()) add("firmware " + firmware);
  if (!deviceId.empty()) add("id " + deviceId);
  if (!serialNumber.empty()) add("serial number " + serialNumber);
  if (!problem.empty()) add(problem);
  return text;
}

std::string FoundDevice::Line() const {
  std::string line = port + " " + (usb.empty() ? std::string("????:????") : usb);
  if (!device.empty()) line += " " + device;
  return line + " " + Details();
}

bool ParseFoundDevices(const std::string& lines, std::vector<FoundDevice>& devices, std::string& error) {
  // After a failure the list still holds the entries read before the bad line, so the return value
  // decides whether it counts.
  devices.clear();
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    // For a last line without a newline this lands past the end of the text, which ends the loop.
    at = end + 1;
    if (line.empty()) continue;
    const json o = json::parse(line, nullptr, false);
    if (!o.is_object()) {
      error = "The station's list of devices cannot be read: " + line.substr(0, 80);
      return false;
    }
    if (o.contains("error")) {
      error = TextOf(o, "error");
      return false;
    }
    FoundDevice d;
    d.port = TextOf(o, "port");
    d.link = TextOf(o, "link");
    d.usb = TextOf(o, "usb");
    d.board = TextOf(o, "board");
    d.device = TextOf(o, "device");
    d.found = o.value("found", false);
    d.variant = TextOf(o, "variant");
    d.hardware = TextOf(o, "hardware");
    d.firmware = TextOf(o, "firmware");
    d.deviceId = TextOf(o, "deviceId");
    d.serialNumber = TextOf(o, "serialNumber");
    d.problem = TextOf(o, "problem");
    if (d.port.empty()) {
      error = "The station's list of devices names no port: " + line.substr(0, 80);
      return false;
    }
    devices.push_back(d);
  }
  return true;
}

std::string ChoosePort(const std::vector<FoundDevice>& devices, const std::string& kind,
                       const std::string& current, int& count) {
  count = 0;
  std::string only, named;
  for (const FoundDevice& d : devices) {
    if (!d.found || d.device != kind) continue;
    ++count;
    only = d.SettingsPath();
    // Either name of the port matches, but the settings path is returned: a `current` of
    // /dev/ttyACM0 yields that device's link if it has one. This matters only when several devices
    // of the kind are found; a single one wins whatever `current` says.
    if (!current.empty() && (current == d.port || current == d.link)) named = d.SettingsPath();
  }
  if (count == 1) return only;
  return named;
}

std::map<std::string, std::string> SettingsPorts(const std::string& current) {
  std::map<std::string, std::string> ports;
  const json doc = json::parse(current, nullptr, false);
  if (!doc.is_object()) return ports;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it->is_object()) ports[it.key()] = TextOf(*it, "port");
  return ports;
}

bool SettingsWithPorts(const std::string& current, const std::map<std::string, std::string>& chosen,
                       std::string& text, std::string& error) {
  json doc = json::object();
  if (current.find_first_not_of(" \t\r\n") != std::string::npos) {
    doc = json::parse(current, nullptr, false);
    if (!doc.is_object()) {
      error = "it is not a JSON object";
      return false;
    }
  }
  for (const auto& [kind, path] : chosen) {
    if (path.empty()) continue;
    // Indexing a missing kind inserts null, and a kind may hold a plain value; both become an
    // object before "port" is set. An existing object keeps its other keys.
    if (!doc[kind].is_object()) doc[kind] = json::object();
    doc[kind]["port"] = path;
  }
  text = doc.dump(2) + "\n";
  return true;
}

}  // namespace kavro

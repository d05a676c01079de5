// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The devices a station found on the host's serial ports
// (StationServices::DetectDevices), as the program shows them and writes
// the chosen ports into the station's settings file:
//   {"potentiostat": {"port": PATH}, "microbalance": {"port": PATH}}
// each device's kind being its key there.

#include <map>
#include <string>
#include <vector>

namespace kavro {

struct FoundDevice {
  std::string port, link, usb, board, device;
  bool found = false;
  std::string variant, hardware, firmware, deviceId, serialNumber, problem;
  // The path the settings file gets: the by-id link when there is one.
  const std::string& SettingsPath() const { return link.empty() ? port : link; }
  // What the device told of itself, or why it was not found: "10V_microAmpV0.2,
  // hardware V0.2, firmware FW0.0.9, id 4294967295".
  std::string Details() const;
  // One line for the terminal: "/dev/ttyACM0 16c0:0483 potentiostat <details>".
  std::string Line() const;
};

// The station's lines; false with `error` (the station's own, or a line
// that is no such object).
bool ParseFoundDevices(const std::string& lines, std::vector<FoundDevice>& devices, std::string& error);

// The port for `kind` ("potentiostat"): the only device of that kind found,
// or, of several, the one the settings name already (`current`). Empty when
// none is found or several are and none is named; `count` is how many
// were found.
std::string ChoosePort(const std::vector<FoundDevice>& devices, const std::string& kind,
                       const std::string& current, int& count);

// The ports the settings text `current` (a JSON object; empty: no file)
// names by kind.
std::map<std::string, std::string> SettingsPorts(const std::string& current);

// `current` with the ports of `chosen` (kind -> path) put in, the rest of
// it kept; false with `error` when `current` is not a JSON object.
bool SettingsWithPorts(const std::string& current, const std::map<std::string, std::string>& chosen,
                       std::string& text, std::string& error);

}  // namespace kavro

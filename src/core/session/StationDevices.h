// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's settings file and the devices on the host's serial ports
// (Setup > Detect devices..., kavro station --detect): the settings a user
// chooses are tried by the station before they are written.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/FoundDevices.h"
#include "acquisition/Station.h"
#include "session/Workbench.h"

namespace kavro {

// The station's settings file: the one in force, else the station's own
// name in the settings folder.
std::string StationSettingsTarget(const Workbench& wb, Station& station);
// The file's text; empty when there is none or it cannot be read.
std::string ReadStationSettingsText(const std::string& path);
// `text` tried by the station on a scratch copy first, so that a refused
// setting writes nothing; accepted, it is written over `target` and the
// station set up from that file. The empty text, else the message (the
// station's, naming `target`). A write that fails takes the station back
// to `previous`.
std::string ApplyStationSettings(StationServices& station, const std::string& target, const std::string& previous,
                                 std::string_view text);

struct StationDevices {
  std::string lines;                 // as the station gave them, one JSON object each
  std::vector<FoundDevice> devices;  // those lines read
  std::string error;                 // why the ports could not be listed or read
  std::string target;                // the settings file the ports go into
  std::map<std::string, std::string> current;  // its ports by device kind
};
// false for a station that has no devices to find.
bool DetectStationDevices(const Workbench& wb, Station& station, StationDevices& out);
// Writes the ports `chosen` (device kind -> path) into `d.target`, the rest
// of the file kept, once the station has accepted them; the empty text,
// else the message.
std::string WriteStationPorts(Station& station, const StationDevices& d,
                              const std::map<std::string, std::string>& chosen);

}  // namespace kavro

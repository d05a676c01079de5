// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/StationDevices.h"

#include "data/ProgramFolders.h"
#include "data/SafeFile.h"

namespace kavro {

namespace {

// Far above any settings file the station reads.
constexpr std::size_t kSettingsLimit = 1 << 20;

// Resumes the search behind each inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" turns "a" into "aa" and stops.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` is found at every position, and the loop would never end.
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string StationSettingsTarget(const Workbench& wb, Station& station) {
  const std::string previous = station.services.SettingsFile();
  return previous.empty() ? JoinPath(wb.folders.config, station.services.SettingsName()) : previous;
}

std::string ReadStationSettingsText(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (ReadFileStart(path, kSettingsLimit, bytes, reason, Naming::Own) != ReadStatus::Ok) return {};
  return std::string(bytes.begin(), bytes.end());
}

// Sets the station up twice on success, from the scratch file and then from `target`; a refusal at
// the first leaves `target` untouched.
std::string ApplyStationSettings(StationServices& station, const std::string& target, const std::string& previous,
                                 std::string_view text) {
  ScratchFile scratch;
  std::string why;
  if (!scratch.Create(TemporaryFolder(), "kavro-station.json", why, text))
    return "The settings cannot be tried: " + why;
  std::string error;
  // The station names the file it read; the user knows only the target.
  if (!station.Configure(scratch.path(), error)) return ReplaceAll(error, scratch.path(), target);
  std::string reason;
  // By now the station runs on the scratch settings, so a failed write has to undo that too.
  if (!WriteFileSafely(target, text, reason, Naming::Own)) {
    // Back to the settings in force before, which are still on disk.
    std::string ignored;
    // If `previous` is refused as well, an empty path is the last resort; both messages are
    // dropped so that the user reads why the write failed.
    if (!station.Configure(previous, ignored)) station.Configure("", ignored);
    return target + " cannot be written: " + reason;
  }
  if (!station.Configure(target, error)) return error;
  return {};
}

bool DetectStationDevices(const Workbench& wb, Station& station, StationDevices& out) {
  out = {};
  if (!station.services.DetectDevices(out.lines)) return false;
  out.target = StationSettingsTarget(wb, station);
  out.current = SettingsPorts(ReadStationSettingsText(out.target));
  // Lines that do not parse leave no partial device list; the result is still true, with the
  // reason in `out.error`.
  if (!ParseFoundDevices(out.lines, out.devices, out.error)) out.devices.clear();
  return true;
}

std::string WriteStationPorts(Station& station, const StationDevices& d,
                              const std::map<std::string, std::string>& chosen) {
  // Reads the file again instead of using `d.current`, so the rest is kept as it stands now, not
  // as it was at detection.
  std::string text, error;
  if (!SettingsWithPorts(ReadStationSettingsText(d.target), chosen, text, error))
    return d.target + " is not written over: " + error;
  // SettingsFile() is evaluated before the call, while it still names the settings to go back to.
  return ApplyStationSettings(station.services, d.target, station.services.SettingsFile(), text);
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/StationBinding.h"

#include <cstdlib>

#include "acquisition/DriverStation.h"
#include "data/ProgramFolders.h"
#include "data/SafeFile.h"

namespace kavro {

namespace {

class BoundDriverStation : public BoundStation {
 public:
  explicit BoundDriverStation(std::unique_ptr<DriverStation> s) : station_(std::move(s)) {}
  Station& station() override { return station_->station(); }

 private:
  std::unique_ptr<DriverStation> station_;
};

}  // namespace

std::unique_ptr<BoundStation> BindStation(const std::string& directory, std::string& error) {
  return BindStation(directory, std::string(), error);
}

std::unique_ptr<BoundStation> BindStation(const std::string& directory,
                                          const std::string& settingsFile, std::string& error) {
  const std::string dir = ResolveStation(directory, &error);
  if (dir.empty()) return nullptr;
  std::unique_ptr<DriverStation> station = DriverStation::Bind(dir, &error);
  if (!station) return nullptr;
  // A station settings file (--station-config, the station's own file
  // here, kavro-station.json or kavro-openhw.json, or the
  // one the environment names) that the driver refuses stops the start:
  // running with settings other than the ones asked for would mislead. The
  // path is made absolute, since the settings dialog writes it back later,
  // whatever the current directory is then.
  std::string given;
  if (!settingsFile.empty()) given = AbsolutePath(settingsFile);
  if (station->HasSettingsFile() || !given.empty()) {
    const std::string settings =
        StationSettingsPath(given, station->station().services.SettingsName(),
                            DecideProgramFolders(CurrentFolder()).config);
    // The file of the settings folder is the program's own name: a link or
    // a FIFO planted there is refused, never read through.
    const char* named = std::getenv("KAVRO_STATION_CONFIG");
    if (given.empty() && (!named || !*named) && !settings.empty()) {
      if (std::string problem = OwnFileProblem(settings); !problem.empty()) {
        error = problem;
        return nullptr;
      }
    }
    if (!settings.empty() && !station->Configure(settings, &error)) return nullptr;
  }
  return std::make_unique<BoundDriverStation>(std::move(station));
}

}  // namespace kavro

#include "acquisition/DriverStation.h"
#include "app/Program.h"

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
  const std::string dir = directory.empty() ? DefaultStationDirectory() : directory;
  if (dir.empty()) {
    error = "the directory of the simulated station cannot be found (the program's own location is unknown)";
    return nullptr;
  }
  std::unique_ptr<DriverStation> station = DriverStation::Bind(dir, &error);
  if (!station) return nullptr;
  // A station settings file (kavro-station.json, or the one the environment
  // names) that the driver refuses stops the start: running with settings
  // other than the ones asked for would mislead.
  if (station->HasSettingsFile()) {
    const std::string settings = StationSettingsPath("");
    if (!settings.empty() && !station->Configure(settings, &error)) return nullptr;
  }
  return std::make_unique<BoundDriverStation>(std::move(station));
}

}  // namespace kavro

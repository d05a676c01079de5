// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station as five driver libraries lib<MODULE>.so in one directory,
// bound by ordinal through their kavro_operation entry point. Every
// operation the program uses is bound at once; a library, entry point or
// operation that is missing, a library of another interface or of another
// station makes the binding fail with a message naming it. The optional
// operations (station lock, settings file, ...) may be absent.

#include <memory>
#include <string>
#include <vector>

#include "acquisition/Station.h"

namespace kavro {

class DriverStation {
 public:
  // Binds the libraries of `directory`. On failure returns null and
  // `error` names the library, its path and, for a missing operation,
  // its name and ordinal.
  static std::unique_ptr<DriverStation> Bind(const std::string& directory, std::string* error);
  ~DriverStation();
  DriverStation(const DriverStation&) = delete;
  DriverStation& operator=(const DriverStation&) = delete;

  Station& station() { return station_; }
  const std::string& directory() const { return directory_; }
  // The station's name as its libraries give it ("sim", "openhw").
  const std::string& name() const;
  // The driver offers the station-wide lock (POSTA 200/201).
  bool HasLock() const;
  // The driver reads a settings file of its own (POSTA 202).
  bool HasSettingsFile() const;
  // Hands the driver its settings file (the empty path: its built-in
  // settings). False, with the driver's message or a note that it takes
  // no settings file, when it refuses; its settings are then unchanged.
  bool Configure(const std::string& path, std::string* error);

  struct Parts;

 private:
  DriverStation(std::string directory, std::unique_ptr<Parts> parts);
  std::string directory_;
  std::unique_ptr<Parts> parts_;
  Station station_;
};

// The station the program binds when none is named.
inline constexpr const char* kDefaultStation = "sim";

// The directory of the station `name` installed with the program:
// station-<name> in the stations' directory, found from the executable's
// own location (never the current directory), the same in the build tree
// and under any install prefix. Empty when the executable's location
// cannot be read.
std::string InstalledStationDirectory(const std::string& name);

// The installed station of the default name.
inline std::string DefaultStationDirectory() { return InstalledStationDirectory(kDefaultStation); }

// The names of the stations installed with the program, sorted.
std::vector<std::string> InstalledStations();

// What `--station` means: a text with a slash, ".", or ".." is a
// directory, taken as it is; any other text is the name of an installed
// station; the empty text is the default station. Returns the directory,
// or the empty text with `error` set when a named station is not
// installed (the message lists the ones that are).
std::string ResolveStation(const std::string& nameOrDirectory, std::string* error);

// The name of a station's own settings file in the start directory, by
// its directory: kavro-NAME.json for an installed station-NAME, except the
// simulated station's kavro-station.json, which any other directory of
// libraries reads too. Each station thus keeps its own file beside the
// others'.
std::string StationSettingsName(const std::string& directory);

// The station settings file to hand to Configure: `given` (the command
// line's choice) when not empty, else $KAVRO_STATION_CONFIG when set,
// else `name` (StationSettingsName) in `folder` (the current directory
// when empty) when it exists, else the empty text (built-in settings).
std::string StationSettingsPath(const std::string& given, const std::string& name = "kavro-station.json",
                                const std::string& folder = std::string());

}  // namespace kavro

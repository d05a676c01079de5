// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station the program works with: its five module libraries bound and
// its settings file read.

#include <memory>
#include <string>

#include "acquisition/Station.h"

namespace kavro {

// A bound station and whatever keeps it alive (loaded libraries).
class BoundStation {
 public:
  virtual ~BoundStation() = default;
  virtual Station& station() = 0;
};

// Binds the five module libraries of the station `directory` names: a
// directory, or the name of a station installed with the program, the
// simulated one when empty (ResolveStation). nullptr on
// failure, with `error` naming what is missing.
std::unique_ptr<BoundStation> BindStation(const std::string& directory, std::string& error);
// The same, with the station's settings file `settingsFile` (the command
// line's --station-config; empty: $KAVRO_STATION_CONFIG, else
// kavro-station.json of the settings folder when there is one). A file
// the station refuses stops the binding with its message; so does a file
// named on the command line for a station that reads no settings file.
std::unique_ptr<BoundStation> BindStation(const std::string& directory,
                                          const std::string& settingsFile, std::string& error);

}  // namespace kavro

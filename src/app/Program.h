#pragma once
// The program's start: command-line handling, binding of the station, the
// main window and the event loop. main() only calls RunProgram.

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

// Binds the five module libraries from `directory`, or the simulated
// station installed with the program when `directory` is empty. nullptr on
// failure, with `error` naming what is missing.
std::unique_ptr<BoundStation> BindStation(const std::string& directory, std::string& error);

// `kavro [--station DIR]`. Returns the process exit code.
int RunProgram(int argc, char** argv);

}  // namespace kavro

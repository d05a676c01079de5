#include "app/Program.h"

namespace kavro {

std::unique_ptr<BoundStation> BindStation(const std::string& directory, std::string& error) {
  error = "no station driver libraries are built yet (" +
          (directory.empty() ? std::string("simulated station") : directory) + ")";
  return nullptr;
}

}  // namespace kavro

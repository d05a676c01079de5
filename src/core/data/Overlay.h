// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A measurement file shown beside the measurement for comparison: read
// only, never saved with the measurement, not analysed nor printed.

#include <cstddef>
#include <string>

#include "data/PointCollection.h"

namespace kavro {

// The most files overlaid at once.
constexpr std::size_t kMaxOverlays = 8;

struct Overlay {
  std::string name;  // the file's name, without its folder
  PointCollection points;
  long double baseFrequency = 0;  // Hz, of the file's own method
};

}  // namespace kavro

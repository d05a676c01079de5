// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeErrors.h"

#include <random>

namespace kavro::sim {

namespace {

// A magnitude between lo and hi with a random sign.
double Draw(std::mt19937_64& g, double lo, double hi) {
  std::uniform_real_distribution<double> magnitude(lo, hi);
  const double m = magnitude(g);
  return (g() & 1) ? m : -m;
}

}  // namespace

RangeErrors RangeErrors::FromSeed(uint64_t seed) {
  // A stream apart from the noise generator's, which is seeded with `seed` itself.
  std::mt19937_64 g(seed ^ 0x9e3779b97f4a7c15ULL);
  RangeErrors e;
  for (int r = 0; r < kMaxErrorRanges; ++r) {
    e.outputOffset[r] = Draw(g, 1e-3, 5e-3);
    e.outputGain[r] = Draw(g, 1e-3, 5e-3);
    e.signalOffset[r] = Draw(g, 1e-3, 5e-3);
    e.signalGain[r] = Draw(g, 1e-3, 5e-3);
  }
  return e;
}

double RangeErrors::CellPotential(uint8_t range, double commanded) const {
  if (range >= kMaxErrorRanges) return commanded;
  return commanded * (1.0 + outputGain[range]) + outputOffset[range];
}

double RangeErrors::Signal(uint8_t range, double ofFullScale) const {
  if (range >= kMaxErrorRanges) return ofFullScale;
  return ofFullScale * (1.0 + signalGain[range]) + signalOffset[range];
}

}  // namespace kavro::sim

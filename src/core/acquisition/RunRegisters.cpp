// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/RunRegisters.h"

namespace kavro {

// Splits a damping percentage into complementary weights: 30 gives about 0.3 and 0.7.
void ComputeDampingWeights(RunRegisters& run, int16_t dampingPercent) {
  run.dampingWeight = static_cast<long double>(dampingPercent) / 100;
  run.freshWeight = 1 - run.dampingWeight;
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbers derived from the parameter texts of the current method.

#include <string>

#include "data/AxisScale.h"
#include "data/MethodParameters.h"

namespace kavro {

struct DerivedQuantities {
  AxisScale potentialAxis;
  AxisScale currentAxis;
  AxisScale frequencyAxis;
  ParamText potentialAxisTexts[2];  // low and high end of the potential axis
  long double beginPotential = 0;   // volts
  long double minPotential = 0;
  long double maxPotential = 0;
  long double endPotential = 0;
  long double sweepSpeed = 0;       // V/s
  long double baseFrequency = 0;    // Hz
};

// The five potential texts in their stored order: begin, min, max, end, unit.
struct PotentialTexts {
  std::string begin, min, max, end, unit;
  static PotentialTexts Of(const MethodParameters& p);
  void StoreInto(MethodParameters& p) const;
};

// Validates the five texts and derives potentialAxis, potentialAxisTexts and
// the four potentials. potentialAxis is updated whenever its range parses,
// even when the result is false.
bool DerivePotentials(const PotentialTexts& texts, DerivedQuantities& d);

// Every derivation of the current parameters, results not reported:
// DerivePotentials, current and frequency ranges, base frequency, sweep
// speed. A parser that fails leaves its target unchanged.
void DeriveAll(const MethodParameters& p, DerivedQuantities& d);

}  // namespace kavro

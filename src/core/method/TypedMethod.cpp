// SPDX-License-Identifier: GPL-3.0-or-later
#include "method/TypedMethod.h"

#include <cmath>

#include "data/DerivedQuantities.h"
#include "data/QuantityParser.h"
#include "method/MessageTable.h"

namespace kavro {

// Turns a method's texts into the numbers a run sweeps with and stops at the first part that does
// not read: potentials, sweep speed, step, cycles, then current range. The parsers leave their
// results in local values, and `out` is assigned only in the last branch, so a refusal leaves the
// caller's method as it was. The refusals share one ending that joins the phrase and the code's
// text into `problem`, except the current range's, which writes its own.
bool ReadMethod(const MethodParameters& p, TypedMethod& out, std::string& problem) {
  DerivedQuantities d;
  long double speed = 0;
  MessageCode refused;
  std::string what;
  if (!DerivePotentials(PotentialTexts::Of(p), d)) {
    refused = MessageCode::InvalidPotential;
    what = "its potentials (" + p.beginPotentialText.str() + ", " + p.maxPotentialText.str() + ", " +
           p.minPotentialText.str() + ", " + p.endPotentialText.str() + " " + p.potentialUnitText.str() + ")";
  } else if (!ParseSweepSpeed(p.sweepSpeedText.str(), speed)) {
    refused = MessageCode::InvalidSweepSpeed;
    what = "its sweep speed \"" + p.sweepSpeedText.str() + "\"";
  } else if (!(p.potentialStep > 0) || !std::isfinite(double(p.potentialStep))) {
    // Negated rather than written as <= 0, so that a NaN step, for which the comparison is false,
    // is refused as well; isfinite then refuses infinity.
    refused = MessageCode::InvalidPotentialStep;
    what = "its potential step";
  } else if (p.cycles < 1 || p.cycles > 100) {
    refused = MessageCode::InvalidCycles;
    what = "its cycles (" + std::to_string(int(p.cycles)) + ")";
  } else if (!ParseCurrentRange(p.currentMinText.str(), p.currentMaxText.str(), d.currentAxis)) {
    problem = "The method cannot run: its current range \"" + p.currentMinText.str() + "\" .. \"" +
              p.currentMaxText.str() + "\" is not valid.";
    return false;
  } else {
    out.electrodes = p.electrodes;
    out.cycles = p.cycles;
    out.potentialStep = p.potentialStep;
    out.beginPotential = d.beginPotential;
    out.maxPotential = d.maxPotential;
    out.minPotential = d.minPotential;
    out.endPotential = d.endPotential;
    out.sweepSpeed = speed;
    out.potentialAxis = d.potentialAxis;
    out.currentAxis = d.currentAxis;
    problem.clear();
    return true;
  }
  problem = "The method cannot run: " + what + " is not valid. " + MessageTableText(refused);
  return false;
}

}  // namespace kavro

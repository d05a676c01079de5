// SPDX-License-Identifier: GPL-3.0-or-later
// The method a run is about to use, checked by the rules its dialog applies
// to typed values: a method read from kavro.ini (or kept from an opened
// measurement) may hold texts no dialog would have accepted. (The
// electrodes are the station's to judge, after these.)
#include <cmath>

#include "app/Commands.h"
#include "app/Messages.h"
#include "data/DerivedQuantities.h"
#include "data/QuantityParser.h"

namespace kavro {

bool StoredMethodCanRun(Context& c) {
  const MethodParameters& p = c.wb.parameters;
  DerivedQuantities d = c.wb.derived;
  long double number = 0;
  MessageCode refused;
  std::string what;
  if (!DerivePotentials(PotentialTexts::Of(p), d)) {
    refused = MessageCode::InvalidPotential;
    what = "its potentials (" + p.beginPotentialText.str() + ", " + p.maxPotentialText.str() + ", " +
           p.minPotentialText.str() + ", " + p.endPotentialText.str() + " " + p.potentialUnitText.str() + ")";
  } else if (!ParseSweepSpeed(p.sweepSpeedText.str(), number)) {
    refused = MessageCode::InvalidSweepSpeed;
    what = "its sweep speed \"" + p.sweepSpeedText.str() + "\"";
  } else if (!(p.potentialStep > 0) || !std::isfinite(double(p.potentialStep))) {
    refused = MessageCode::InvalidPotentialStep;
    what = "its potential step";
  } else if (p.cycles < 1 || p.cycles > 100) {
    refused = MessageCode::InvalidCycles;
    what = "its cycles (" + std::to_string(int(p.cycles)) + ")";
  } else if (!ParseCurrentRange(p.currentMinText.str(), p.currentMaxText.str(), d.currentAxis)) {
    ShowError(c, QString::fromStdString("The method cannot run: its current range \"" + p.currentMinText.str() +
                                        "\" .. \"" + p.currentMaxText.str() + "\" is not valid."));
    return false;
  } else {
    return true;
  }
  ShowError(c, QString::fromStdString("The method cannot run: " + what + " is not valid. ") + MessageText(refused));
  return false;
}

}  // namespace kavro

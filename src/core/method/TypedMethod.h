// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The method as a run takes it: its texts (MethodParameters, the form
// kavro.ini and every file store) read once, by the rules the Measurement
// dialog applies, into numbers in SI units.

#include <cstdint>
#include <string>

#include "data/AxisScale.h"
#include "data/MethodParameters.h"

namespace kavro {

struct TypedMethod {
  uint8_t electrodes = 2;
  uint8_t cycles = 1;
  long double potentialStep = 0;  // V
  long double beginPotential = 0;  // V
  long double maxPotential = 0;    // the potential entered as "max"
  long double minPotential = 0;    // the potential entered as "min"
  long double endPotential = 0;
  long double sweepSpeed = 0;  // V/s
  // The potential axis the potentials span: its unit names them in
  // messages, its extent (the largest absolute potential) selects the
  // output's range.
  AxisScale potentialAxis;
  // The current axis: its extent selects the potentiostat's current range.
  AxisScale currentAxis;
};

// Reads `p` into `out`. false, with `problem` ("The method cannot run: its
// sweep speed "fast" is not valid. ..."), for the first text or number a
// Measurement dialog would not have accepted: a method read from kavro.ini
// or kept from an opened file may hold such. (The electrodes are the
// station's to judge.)
bool ReadMethod(const MethodParameters& p, TypedMethod& out, std::string& problem);

}  // namespace kavro

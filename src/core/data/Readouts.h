// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the read-outs (status fields, the command line's progress):
// value / divisor in fixed-point notation, at most 20 characters, no
// leading blanks, one space, the unit text. The number is rounded as the
// text export rounds it (FormatFixed: halves away from zero, no sign on a
// value that rounds to zero), so a point reads the same everywhere.

#include <string>

#include "data/AxisScale.h"
#include "data/DisplayModes.h"

namespace kavro {

std::string ReadoutText(long double value, const AxisScale& axis, int decimals);
// The frequency shows two decimals more than its axis for the difference
// frequency and four more for an oscillator's own (and any other number a
// file may hold). The text export's frequency column follows it too.
int FrequencyReadoutDecimals(const AxisScale& frequencyAxis, FrequencySource frequencySource);

}  // namespace kavro

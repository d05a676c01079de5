#pragma once
// The texts of the read-outs: value / divisor in fixed-point notation, no
// leading blanks, one space, the unit text.

#include <string>

#include "data/AxisScale.h"

namespace kavro {

std::string ReadoutText(long double value, const AxisScale& axis, int decimals);
// The frequency shows two decimals more than its axis for the difference
// frequency (406) and four more for an oscillator's own.
int FrequencyReadoutDecimals(const AxisScale& frequencyAxis, int frequencySource);

}  // namespace kavro

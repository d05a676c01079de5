// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status strip's fields by name, left to right. The numbers are the
// program's identifiers of the fields (the window's child ids) and stay
// their values.

namespace kavro {

enum class StatusField : int {
  Activity = 901,    // "Measuring", "  Loading", "   Saving", "  Writting"
  SweepSpeed = 902,  // the sweep speed's text
  Potential = 903,   // read-outs of the point at the cursor or the last step
  Current = 904,
  Frequency = 905,
  Cycle = 906,
  Point = 907,       // the point's number, or the run's step
  Analysis = 908,    // the analysis' result, or a warning's brief text
};

constexpr int Id(StatusField field) { return static_cast<int>(field); }

}  // namespace kavro

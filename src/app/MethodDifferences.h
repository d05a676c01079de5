// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the method of the next run differs from the parameters the
// measurement on the screen was measured with. Range and Work > Measurement
// edit the method; the measurement keeps its own potentials, sweep speed,
// step, cycles and electrodes, so after such an edit the two part.

#include <string>
#include <vector>

#include "session/Workbench.h"

namespace kavro {

// One parameter that differs: its name and both values as the user typed
// them ("max", "500 mV", "400 mV").
struct MethodDifference {
  std::string name;
  std::string method;
  std::string measured;
};

// In the order of the measurement dialog: begin, min, max, end, sweep
// speed, cycles, step, electrodes. Values are compared, not texts: "0.4 V"
// is the same max as "400 mV". Empty while there is no measurement.
std::vector<MethodDifference> MethodDifferences(const Measurement& m, const MethodParameters& method);

// The status strip's activity field, idle, while the two differ: the
// method's sweep speed beside it is the next run's.
inline constexpr const char* kNextRunMark = "Next run:";

// The list as lines under one heading, for the status strip's tip.
std::string MethodDifferencesText(const std::vector<MethodDifference>& differences);

}  // namespace kavro

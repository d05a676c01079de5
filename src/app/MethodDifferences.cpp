// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MethodDifferences.h"

#include <algorithm>
#include <cmath>

#include "data/DerivedQuantities.h"
#include "data/QuantityParser.h"
#include "method/ParameterRules.h"

namespace kavro {

namespace {

// Texts that parse to values within this of each other are one value: a
// potential typed in V and in mV differs in the last bits of its product.
bool Near(long double a, long double b) {
  return std::fabs(a - b) <= 1e-9L * std::max<long double>(1, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

std::vector<MethodDifference> MethodDifferences(const Measurement& m, const MethodParameters& method) {
  std::vector<MethodDifference> out;
  if (!m.measuredWith) return out;
  const MethodParameters& measured = *m.measuredWith;

  const PotentialTexts now = PotentialTexts::Of(method);
  const PotentialTexts then = PotentialTexts::Of(measured);
  DerivedQuantities a, b;
  const bool values = DerivePotentials(now, a) && DerivePotentials(then, b);
  struct Potential {
    const char* name;
    const std::string PotentialTexts::*text;
    long double DerivedQuantities::*volts;
  };
  const Potential potentials[] = {{"begin", &PotentialTexts::begin, &DerivedQuantities::beginPotential},
                                  {"min", &PotentialTexts::min, &DerivedQuantities::minPotential},
                                  {"max", &PotentialTexts::max, &DerivedQuantities::maxPotential},
                                  {"end", &PotentialTexts::end, &DerivedQuantities::endPotential}};
  for (const Potential& p : potentials) {
    const bool same = values ? Near(a.*p.volts, b.*p.volts) : (now.*p.text == then.*p.text && now.unit == then.unit);
    if (!same) out.push_back({p.name, now.*p.text + " " + now.unit, then.*p.text + " " + then.unit});
  }

  long double speedNow = 0, speedThen = 0;
  const std::string speedTextNow = method.sweepSpeedText.str(), speedTextThen = measured.sweepSpeedText.str();
  const bool speedsRead = ParseSweepSpeed(speedTextNow, speedNow) && ParseSweepSpeed(speedTextThen, speedThen);
  if (speedsRead ? !Near(speedNow, speedThen) : speedTextNow != speedTextThen)
    out.push_back({"sweep speed", speedTextNow, speedTextThen});

  if (method.cycles != measured.cycles)
    out.push_back({"cycles", std::to_string(method.cycles), std::to_string(measured.cycles)});
  if (method.potentialStep != measured.potentialStep)
    out.push_back({"step", PotentialStepText(method.potentialStep) + " mV",
                   PotentialStepText(measured.potentialStep) + " mV"});
  if (method.electrodes != measured.electrodes)
    out.push_back({"electrodes", std::to_string(method.electrodes), std::to_string(measured.electrodes)});
  return out;
}

std::string MethodDifferencesText(const std::vector<MethodDifference>& differences) {
  if (differences.empty()) return {};
  std::string text = "The method of the next run differs from the measurement's:";
  for (const MethodDifference& d : differences)
    text += "\n" + d.name + " " + d.method + " (measured: " + d.measured + ")";
  return text;
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/DerivedQuantities.h"

#include "data/QuantityParser.h"

namespace kavro {

PotentialTexts PotentialTexts::Of(const MethodParameters& p) {
  return PotentialTexts{p.beginPotentialText.str(), p.minPotentialText.str(),
                        p.maxPotentialText.str(), p.endPotentialText.str(),
                        p.potentialUnitText.str()};
}

void PotentialTexts::StoreInto(MethodParameters& p) const {
  p.beginPotentialText.set(begin);
  p.minPotentialText.set(min);
  p.maxPotentialText.set(max);
  p.endPotentialText.set(end);
  p.potentialUnitText.set(unit);
}

bool DerivePotentials(const PotentialTexts& texts, DerivedQuantities& d) {
  bool ok = true;
  // A text that does not convert spoils the result and counts as 0.
  auto number = [&ok](const std::string& s) {
    long double v = 0;
    if (!ConvertNumber(s, v)) {
      ok = false;
      v = 0;
    }
    return v;
  };
  long double b = number(texts.begin);
  long double v1 = number(texts.min);
  long double v2 = number(texts.max);
  long double e = number(texts.end);
  if (texts.unit != "mV" && texts.unit != "V") ok = false;

  // The axis runs from the first text to the second. Only a strictly
  // further potential replaces a text, so ties keep the earlier one.
  std::string first = texts.min;
  std::string second = texts.max;
  if (v1 <= v2) {  // upwards: first lowest, second highest
    if (v2 < b) second = texts.begin;
    if (v1 > b) first = texts.begin;
    if (e > v2 && e > b) second = texts.end;
    if (e < v1 && e < b) first = texts.end;
  } else {  // downwards: first highest, second lowest
    if (v2 > b) second = texts.begin;
    if (v1 < b) first = texts.begin;
    if (e < v2 && e < b) second = texts.end;
    if (e > v1 && e > b) first = texts.end;
  }
  second += " ";
  second += texts.unit;

  if (!ParsePotentialRange(first, second, d.potentialAxis)) ok = false;
  if (ok) {
    long double unit = d.potentialAxis.divisor;
    d.beginPotential = b * unit;
    d.minPotential = v1 * unit;
    d.maxPotential = v2 * unit;
    d.endPotential = e * unit;
    d.potentialAxisTexts[0].set(first);
    d.potentialAxisTexts[1].set(second);
  }
  return ok;
}

void DeriveAll(const MethodParameters& p, DerivedQuantities& d) {
  DerivePotentials(PotentialTexts::Of(p), d);
  ParseCurrentRange(p.currentMinText.str(), p.currentMaxText.str(), d.currentAxis);
  ParseFrequencyRange(p.frequencyMinText.str(), p.frequencyMaxText.str(), d.frequencyAxis);
  ParseFrequency(p.baseFrequencyText.str(), d.baseFrequency);
  ParseSweepSpeed(p.sweepSpeedText.str(), d.sweepSpeed);
}

}  // namespace kavro

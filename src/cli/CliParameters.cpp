// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliParameters.h"

#include "acquisition/RunRegisters.h"
#include "data/QuantityParser.h"
#include "method/MessageTable.h"
#include "method/ParameterRules.h"

namespace kavro {

namespace {

enum Field {
  kBegin,
  kMin,
  kMax,
  kEnd,
  kUnit,
  kCurrentMin,
  kCurrentMax,
  kSweepSpeed,
  kCycles,
  kStep,
  kElectrodes,
  kFrequencyMin,
  kFrequencyMax,
  kBaseFrequency,
  kDamping,
};

std::string Given(const ParameterTexts& t, int field, const std::string& current) {
  return t[std::size_t(field)] ? *t[std::size_t(field)] : current;
}

bool AnyGiven(const ParameterTexts& t, std::initializer_list<int> fields) {
  for (int f : fields)
    if (t[std::size_t(f)]) return true;
  return false;
}

// An axis pair (low at `lowField`, high after it): when either end is
// given, both texts are parsed together and stored on success. false only
// when a given pair was refused.
bool ApplyRange(const ParameterTexts& t, int lowField, ParamText& lowText, ParamText& highText,
                bool (*parse)(std::string_view, std::string_view, AxisScale&), AxisScale& axis) {
  if (!AnyGiven(t, {lowField, lowField + 1})) return true;
  const std::string low = Given(t, lowField, lowText.str());
  const std::string high = Given(t, lowField + 1, highText.str());
  if (!parse(low, high, axis)) return false;
  lowText.set(low);
  highText.set(high);
  return true;
}

// One quantity text with unit: parsed into `value` and stored when given.
bool ApplyQuantity(const ParameterTexts& t, int field, ParamText& text,
                   bool (*parse)(std::string_view, long double&), long double& value) {
  if (!t[std::size_t(field)]) return true;
  if (!parse(*t[std::size_t(field)], value)) return false;
  text.set(*t[std::size_t(field)]);
  return true;
}

}  // namespace

const std::array<ParameterOption, 15>& ParameterOptions() {
  static const std::array<ParameterOption, 15> options{{
      {"--begin", "NUMBER", "begin potential, in the potential unit"},
      {"--min", "NUMBER", "potential entered as \"min\""},
      {"--max", "NUMBER", "potential entered as \"max\" (the first vertex)"},
      {"--end", "NUMBER", "end potential"},
      {"--unit", "mV|V", "unit of the four potentials"},
      {"--current-min", "TEXT", "lower end of the current axis, e.g. -1"},
      {"--current-max", "TEXT", "upper end of the current axis with unit, e.g. \"1 uA\""},
      {"--sweep-speed", "TEXT", "sweep speed with unit, e.g. \"10 mV/s\""},
      {"--cycles", "N", "number of cycles, 1 to 100"},
      {"--step", "MV", "potential step in millivolts, e.g. 1.0"},
      {"--electrodes", "N", "electrode configuration, 2, 3 or 4"},
      {"--frequency-min", "TEXT", "lower end of the frequency axis"},
      {"--frequency-max", "TEXT", "upper end of the frequency axis, e.g. \"10 MHz\""},
      {"--base-frequency", "TEXT", "base frequency with unit, e.g. \"5 MHz\""},
      {"--damping", "PERCENT", "frequency damping, 0 to 100"},
  }};
  return options;
}

bool ReadParameterTexts(const ParsedArguments& a, ParameterTexts& texts, std::string& error) {
  for (std::size_t field = 0; field < texts.size(); ++field) {
    const ParameterOption& o = ParameterOptions()[field];
    if (!a.Has(o.name)) continue;
    const std::string v = a.Value(o.name);
    if (v.size() > 20) {
      error = std::string(o.name) + " takes at most 20 characters";
      return false;
    }
    texts[field] = v;
  }
  return true;
}

bool SelectMethodOption(const ParsedArguments& a, Workbench& wb, std::string& error) {
  if (!a.Has("--method")) return true;
  long number = -1;
  const int last = wb.table.lastMethodIndex;
  // The Methods menu numbers the methods from the top: slot i shows as
  // lastMethodIndex - i.
  if (!ConvertInteger(a.Value("--method"), number) || number < 0 || number > last) {
    error = "--method " + a.Value("--method") + ": no such method (the Methods menu numbers 0 to " +
            std::to_string(last) + ")";
    return false;
  }
  UseMethod(wb, last - int(number));
  return true;
}

bool ApplyParameterTexts(Workbench& wb, Station& station, Notices& notices, const ParameterTexts& t) {
  MethodParameters& p = wb.parameters;
  DerivedQuantities& d = wb.derived;
  bool ok = true;

  if (AnyGiven(t, {kBegin, kMin, kMax, kEnd, kUnit})) {
    PotentialTexts texts = PotentialTexts::Of(p);
    texts.begin = Given(t, kBegin, texts.begin);
    texts.min = Given(t, kMin, texts.min);
    texts.max = Given(t, kMax, texts.max);
    texts.end = Given(t, kEnd, texts.end);
    texts.unit = Given(t, kUnit, texts.unit);
    // The derivation writes the potential axis even when it refuses: work
    // on a copy so a refused set leaves everything as it was.
    DerivedQuantities candidate = d;
    if (DerivePotentials(texts, candidate)) {
      texts.StoreInto(p);
      d = candidate;
    } else {
      notices.Tell(MessageTableText(MessageCode::InvalidPotential));
      ok = false;
    }
  }
  if (!ApplyRange(t, kCurrentMin, p.currentMinText, p.currentMaxText, ParseCurrentRange,
                  d.currentAxis)) {
    notices.Tell("Invalid current range");
    ok = false;
  }
  if (!ApplyQuantity(t, kSweepSpeed, p.sweepSpeedText, ParseSweepSpeed, d.sweepSpeed)) {
    notices.Tell(MessageTableText(MessageCode::InvalidSweepSpeed));
    ok = false;
  }
  if (t[kCycles] && !ReadCycles(*t[kCycles], p.cycles)) {
    notices.Tell(MessageTableText(MessageCode::InvalidCycles));
    ok = false;
  }
  if (t[kStep] && !ReadPotentialStep(*t[kStep], p.potentialStep)) {
    notices.Tell(MessageTableText(MessageCode::InvalidPotentialStep));
    ok = false;
  }
  if (t[kElectrodes]) {
    const std::optional<uint8_t> count = ElectrodeCountToAsk(*t[kElectrodes]);
    if (count && station.posta.SupportsElectrodes(*count)) {
      p.electrodes = *count;
    } else {
      notices.Tell(MessageTableText(MessageCode::InvalidElectrodes));
      ok = false;
    }
  }
  if (!ApplyRange(t, kFrequencyMin, p.frequencyMinText, p.frequencyMaxText, ParseFrequencyRange,
                  d.frequencyAxis)) {
    notices.Tell(MessageTableText(MessageCode::InvalidFrequency));
    ok = false;
  }
  if (!ApplyQuantity(t, kBaseFrequency, p.baseFrequencyText, ParseFrequency, d.baseFrequency)) {
    notices.Tell(MessageTableText(MessageCode::InvalidFrequency));
    ok = false;
  }
  if (t[kDamping]) {
    if (ReadDampingRounded(*t[kDamping], wb.displaySettings.dampingPercent)) {
      ComputeDampingWeights(wb.run, wb.displaySettings.dampingPercent);
    } else {
      notices.Tell("Invalid value of damping");
      ok = false;
    }
  }
  wb.table.methods[wb.table.currentMethod] = p;
  return ok;
}

}  // namespace kavro

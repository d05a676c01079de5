// SPDX-License-Identifier: GPL-3.0-or-later
// Measurement parameters, the range dialogs, the option commands, the
// module-input dialogs and the module test.

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "acquisition/RunRegisters.h"
#include "app/Commands.h"
#include "app/Messages.h"
#include "app/OptionItems.h"
#include "data/QuantityParser.h"
#include "dialogs/CheckedDialog.h"
#include "dialogs/DeviceTestDialog.h"
#include "method/ParameterRules.h"
#include "dialogs/SamplInputDialog.h"
#include "dialogs/TransferDialog.h"
#include "resources/StatusField.h"
#include "ui/ControlIds.h"

namespace kavro {

namespace {

// Every dialog that changes the current method ends with this copy, so the
// edits belong to the selected method.
void CopyIntoTable(Workbench& wb) { wb.table.methods[wb.table.currentMethod] = wb.parameters; }

void ShowSweepSpeed(Context& c) {
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(c.wb.parameters.sweepSpeedText.str()));
}

// The five potential texts are validated together. The derivation runs on
// a copy: a refused set must leave the potential axis of the kept texts,
// not one half derived from the refused ones.
bool ApplyPotentials(Context& c, const PotentialTexts& texts) {
  DerivedQuantities trial = c.wb.derived;
  if (!DerivePotentials(texts, trial)) {
    ShowMessage(c, MessageCode::InvalidPotential);
    return false;
  }
  c.wb.derived = trial;
  texts.StoreInto(c.wb.parameters);
  return true;
}

void ApplyCycles(Context& c, const std::string& text) {
  if (!ReadCycles(text, c.wb.parameters.cycles)) ShowMessage(c, MessageCode::InvalidCycles);
}

// The step as the dialog opened with it is the stored step, whatever the
// rules say of its text: confirming a dialog never changes or refuses it.
bool ReadStepOrUnchanged(const std::string& text, const std::string& opened, long double& volts) {
  return text == opened || ReadPotentialStep(text, volts);
}

void ApplyPotentialStep(Context& c, const std::string& text, const std::string& opened) {
  if (!ReadStepOrUnchanged(text, opened, c.wb.parameters.potentialStep))
    ShowMessage(c, MessageCode::InvalidPotentialStep);
}

// A refusal of the message table, titled "Kavro".
Refusal TableRefusal(std::size_t field, MessageCode code) {
  return Refusal{field, MessageText(code), QStringLiteral("Kavro")};
}

// The field of a refused potential set to correct: the first of begin,
// min, max and end that is no number, else the unit, else min (equal ends).
std::size_t PotentialFieldToCorrect(const PotentialTexts& t) {
  const std::string* numbers[] = {&t.begin, &t.min, &t.max, &t.end};
  for (std::size_t i = 0; i < 4; ++i) {
    long double v = 0;
    if (!ConvertNumber(*numbers[i], v)) return i;
  }
  if (t.unit != "mV" && t.unit != "V") return 4;
  return 1;
}

std::optional<Refusal> PotentialRefusal(const Workbench& wb, const PotentialTexts& t, std::size_t first) {
  DerivedQuantities trial = wb.derived;
  if (DerivePotentials(t, trial)) return std::nullopt;
  return TableRefusal(first + PotentialFieldToCorrect(t), MessageCode::InvalidPotential);
}

using RangeParser = bool (*)(std::string_view, std::string_view, AxisScale&);

// The field of a refused pair to correct: the upper end when it fails even
// beside a plain 0, else the lower end.
std::size_t RangeFieldToCorrect(RangeParser parse, const std::string& high, std::size_t lowField) {
  AxisScale probe;
  return parse("0", high, probe) ? lowField : lowField + 1;
}

// A count the potentiostat took (asked once, by the dialog's check) and its
// check mark.
void SetElectrodes(Context& c, uint8_t count) {
  c.shell.CheckMenuItem(ElectrodeItem(c.wb.parameters.electrodes), false);
  c.shell.CheckMenuItem(ElectrodeItem(count), true);
  c.wb.parameters.electrodes = count;
}

enum Field {
  kBegin, kMin, kMax, kEnd, kUnit, kCurrentMin, kCurrentMax, kSweepSpeed, kCycles, kStep,
  kElectrodes, kFrequencyMin, kFrequencyMax, kBase, kDamping, kFieldCount
};

std::vector<std::string> MeasParamTexts(const Workbench& wb) {
  const MethodParameters& p = wb.parameters;
  return {p.beginPotentialText.str(), p.minPotentialText.str(),  p.maxPotentialText.str(),
          p.endPotentialText.str(),   p.potentialUnitText.str(), p.currentMinText.str(),
          p.currentMaxText.str(),     p.sweepSpeedText.str(),    std::to_string(p.cycles),
          PotentialStepText(p.potentialStep), std::to_string(p.electrodes),
          p.frequencyMinText.str(),   p.frequencyMaxText.str(),  p.baseFrequencyText.str(),
          std::to_string(wb.displaySettings.dampingPercent)};
}

// The edits of MEAS_PARAM in the order of Field.
constexpr std::array<ControlId, kFieldCount> kMeasParamFields = {
    MeasParamControl::BeginPotential, MeasParamControl::MinPotential, MeasParamControl::MaxPotential,
    MeasParamControl::EndPotential,   MeasParamControl::PotentialUnit, MeasParamControl::CurrentMin,
    MeasParamControl::CurrentMax,     MeasParamControl::SweepSpeed,    MeasParamControl::Cycles,
    MeasParamControl::PotentialStep,  MeasParamControl::Electrodes,    MeasParamControl::FrequencyMin,
    MeasParamControl::FrequencyMax,   MeasParamControl::BaseFrequency, MeasParamControl::Damping};

// The first field of MEAS_PARAM its rules refuse, with its message; the
// checks run on copies, in the order the fields are applied.
std::optional<Refusal> MeasParamRefusal(Context& c, const std::vector<std::string>& t,
                                        const std::string& openedStep) {
  if (auto r = PotentialRefusal(c.wb, PotentialTexts{t[kBegin], t[kMin], t[kMax], t[kEnd], t[kUnit]}, kBegin))
    return r;
  AxisScale axis;
  if (!ParseCurrentRange(t[kCurrentMin], t[kCurrentMax], axis))
    return Refusal{RangeFieldToCorrect(&ParseCurrentRange, t[kCurrentMax], kCurrentMin),
                   QStringLiteral("Invalid value of current"), QStringLiteral("Kavro")};
  long double number = 0;
  if (!ParseSweepSpeed(t[kSweepSpeed], number)) return TableRefusal(kSweepSpeed, MessageCode::InvalidSweepSpeed);
  uint8_t byte = 0;
  if (!ReadCycles(t[kCycles], byte)) return TableRefusal(kCycles, MessageCode::InvalidCycles);
  if (!ReadStepOrUnchanged(t[kStep], openedStep, number))
    return TableRefusal(kStep, MessageCode::InvalidPotentialStep);
  const std::optional<uint8_t> count = ElectrodeCountToAsk(t[kElectrodes]);
  if (!count || !c.station.posta.SupportsElectrodes(*count))
    return TableRefusal(kElectrodes, MessageCode::InvalidElectrodes);
  if (!ParseFrequencyRange(t[kFrequencyMin], t[kFrequencyMax], axis))
    return TableRefusal(RangeFieldToCorrect(&ParseFrequencyRange, t[kFrequencyMax], kFrequencyMin),
                        MessageCode::InvalidFrequency);
  if (!ParseFrequency(t[kBase], number)) return TableRefusal(kBase, MessageCode::InvalidFrequency);
  int16_t damping = 0;
  if (!ReadDampingRounded(t[kDamping], damping))
    return Refusal{kDamping, QStringLiteral("Invalid value of damping"), QStringLiteral("Kavro")};
  return std::nullopt;
}

// Every dialog checks its texts at OK and stays open on a refusal, the
// refused field focused and selected; `texts` is what it holds after OK.
bool RunChecked(Context& c, DialogResource resource, std::vector<ControlId> ids,
                std::vector<std::string>& texts, CheckedDialog::Check check) {
  CheckedDialog dialog(c.desk, resource, std::move(ids), texts, std::move(check), c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return false;
  texts = dialog.texts();
  return true;
}
bool RunChecked(Context& c, DialogResource resource, std::vector<ControlId> ids,
                std::vector<std::string> texts, std::function<bool(const std::vector<std::string>&)> check,
                const char* refusal) {
  return RunChecked(c, resource, std::move(ids), texts,
                    CheckedDialog::Whole(std::move(check), QString::fromLatin1(refusal)));
}

void EditPotentials(Context& c) {
  std::vector<std::string> t = {c.wb.parameters.beginPotentialText.str(),
                                c.wb.parameters.minPotentialText.str(),
                                c.wb.parameters.maxPotentialText.str(),
                                c.wb.parameters.endPotentialText.str(),
                                c.wb.parameters.potentialUnitText.str()};
  if (!RunChecked(c, DialogResource::Potentials,
                  {PotentialsControl::Begin, PotentialsControl::Min, PotentialsControl::Max,
                   PotentialsControl::End, PotentialsControl::Unit},
                  t, [&c](const std::vector<std::string>& typed) {
                    return PotentialRefusal(c.wb, PotentialTexts{typed[0], typed[1], typed[2], typed[3], typed[4]}, 0);
                  }))
    return;
  ApplyPotentials(c, PotentialTexts{t[0], t[1], t[2], t[3], t[4]});
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

void EditCycles(Context& c) {
  std::vector<std::string> t = {std::to_string(c.wb.parameters.cycles)};
  if (!RunChecked(c, DialogResource::CycleNumber, {CycleNumberControl::Cycles}, t,
                  [](const std::vector<std::string>& typed) -> std::optional<Refusal> {
                    uint8_t cycles = 0;
                    if (ReadCycles(typed[0], cycles)) return std::nullopt;
                    return TableRefusal(0, MessageCode::InvalidCycles);
                  }))
    return;
  ApplyCycles(c, t[0]);
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

void EditPotentialStep(Context& c) {
  const std::string opened = PotentialStepText(c.wb.parameters.potentialStep);
  std::vector<std::string> t = {opened};
  if (!RunChecked(c, DialogResource::PotentialStep, {PotentialStepControl::Step}, t,
                  [&](const std::vector<std::string>& typed) -> std::optional<Refusal> {
                    long double volts = 0;
                    if (ReadStepOrUnchanged(typed[0], opened, volts)) return std::nullopt;
                    return TableRefusal(0, MessageCode::InvalidPotentialStep);
                  }))
    return;
  ApplyPotentialStep(c, t[0], opened);
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

// The two axis dialogs: a pair of texts (edits `min` and `max`) and the
// AxisScale they give.
void EditAxis(Context& c, DialogResource resource, ControlId min, ControlId max, ParamText& low,
              ParamText& high, AxisScale& axis,
              bool (*parse)(std::string_view, std::string_view, AxisScale&), const char* refusal) {
  AxisScale copy = axis;
  std::vector<std::string> accepted;
  const bool ok = RunChecked(
      c, resource, {min, max}, {low.str(), high.str()},
      [&](const std::vector<std::string>& t) {
        if (!parse(t[0], t[1], copy)) return false;
        accepted = t;
        return true;
      },
      refusal);
  if (ok) {
    low.set(accepted[0]);
    high.set(accepted[1]);
    axis = copy;
  }
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

// Sweep speed and base frequency: one text (edit `field`) and the number
// it gives.
bool EditQuantity(Context& c, DialogResource resource, ControlId field, ParamText& text,
                  long double& value, bool (*parse)(std::string_view, long double&),
                  const char* refusal) {
  long double copy = value;
  std::string accepted;
  const bool ok = RunChecked(
      c, resource, {field}, {text.str()},
      [&](const std::vector<std::string>& t) {
        if (!parse(t[0], copy)) return false;
        accepted = t[0];
        return true;
      },
      refusal);
  if (ok) {
    text.set(accepted);
    value = copy;
  }
  return ok;
}

void EditDamping(Context& c) {
  int16_t& damping = c.wb.displaySettings.dampingPercent;
  int16_t copy = damping;
  if (RunChecked(c, DialogResource::Damping, {DampingControl::Damping}, {std::to_string(damping)},
                 [&](const std::vector<std::string>& t) { return ReadDampingWhole(t[0], copy); },
                 "Invalid value of damping"))
    damping = copy;
  ComputeDampingWeights(c.wb.run, damping);
  // The damping is no part of the method: this only stores earlier edits.
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

// Checks `chosen` and removes the marks of the other items of its group.
template <typename Value, std::size_t N>
void CheckInGroup(Context& c, const OptionItem<Value> (&group)[N], Command chosen) {
  for (const OptionItem<Value>& option : group) c.shell.CheckMenuItem(option.item, option.item == chosen);
}

}  // namespace

void EditMeasurementParameters(Context& c) {
  std::vector<std::string> t = MeasParamTexts(c.wb);
  const std::string openedStep = t[kStep];
  // Every field is checked at OK in this order; the first refused one is
  // said and focused, and the dialog stays open with all that was typed.
  if (!RunChecked(c, DialogResource::MeasParam, {kMeasParamFields.begin(), kMeasParamFields.end()}, t,
                  [&](const std::vector<std::string>& typed) { return MeasParamRefusal(c, typed, openedStep); }))
    return;

  // Field by field in this order, after the dialog has accepted them all.
  Workbench& wb = c.wb;
  MethodParameters& p = wb.parameters;
  ApplyPotentials(c, PotentialTexts{t[kBegin], t[kMin], t[kMax], t[kEnd], t[kUnit]});
  if (ParseCurrentRange(t[kCurrentMin], t[kCurrentMax], wb.derived.currentAxis)) {
    p.currentMinText.set(t[kCurrentMin]);
    p.currentMaxText.set(t[kCurrentMax]);
  }
  if (ParseSweepSpeed(t[kSweepSpeed], wb.derived.sweepSpeed))
    p.sweepSpeedText.set(t[kSweepSpeed]);
  else
    ShowMessage(c, MessageCode::InvalidSweepSpeed);
  ShowSweepSpeed(c);
  ApplyCycles(c, t[kCycles]);
  ApplyPotentialStep(c, t[kStep], openedStep);
  if (const std::optional<uint8_t> count = ElectrodeCountToAsk(t[kElectrodes])) SetElectrodes(c, *count);
  if (ParseFrequencyRange(t[kFrequencyMin], t[kFrequencyMax], wb.derived.frequencyAxis)) {
    p.frequencyMinText.set(t[kFrequencyMin]);
    p.frequencyMaxText.set(t[kFrequencyMax]);
  } else {
    ShowMessage(c, MessageCode::InvalidFrequency);
  }
  if (ParseFrequency(t[kBase], wb.derived.baseFrequency))
    p.baseFrequencyText.set(t[kBase]);
  else
    ShowMessage(c, MessageCode::InvalidFrequency);
  if (ReadDampingRounded(t[kDamping], wb.displaySettings.dampingPercent))
    ComputeDampingWeights(wb.run, wb.displaySettings.dampingPercent);
  else
    ShowError(c, QStringLiteral("Invalid value of damping"));
  CopyIntoTable(wb);
  c.shell.RepaintGraph();
}

void RangeDialog(Context& c, Command command) {
  Workbench& wb = c.wb;
  MethodParameters& p = wb.parameters;
  switch (command) {
    case Command::PotentialRange: EditPotentials(c); break;
    case Command::CurrentRange:
      EditAxis(c, DialogResource::CurrentAxis, CurrentAxisControl::Min, CurrentAxisControl::Max,
               p.currentMinText, p.currentMaxText, wb.derived.currentAxis, &ParseCurrentRange,
               "Invalid value of current");
      break;
    case Command::FrequencyRange:
      EditAxis(c, DialogResource::FrequencyAxis, FrequencyAxisControl::Min, FrequencyAxisControl::Max,
               p.frequencyMinText, p.frequencyMaxText, wb.derived.frequencyAxis,
               &ParseFrequencyRange, "Invalid value of frequency");
      break;
    case Command::SweepSpeed:
      EditQuantity(c, DialogResource::SweepSpeed, SweepSpeedControl::SweepSpeed, p.sweepSpeedText,
                   wb.derived.sweepSpeed, &ParseSweepSpeed, "Invalid value of sweep speed.");
      ShowSweepSpeed(c);
      CopyIntoTable(wb);
      c.shell.RepaintGraph();
      break;
    case Command::NumberOfCycles: EditCycles(c); break;
    case Command::PotentialStep: EditPotentialStep(c); break;
    case Command::BaseFrequency:
      // The base frequency goes into the table with the next edit that
      // copies the whole parameters, not here.
      EditQuantity(c, DialogResource::Frequency, FrequencyControl::BaseFrequency,
                   p.baseFrequencyText, wb.derived.baseFrequency, &ParseFrequency,
                   "Invalid value of frequency");
      c.shell.RepaintGraph();
      break;
    case Command::FrequencyDamping: EditDamping(c); break;
    default: break;
  }
}

void OptionCommand(Context& c, Command command) {
  Workbench& wb = c.wb;
  if (InGroup(command, Command::TwoElectrodes, Command::FourElectrodes)) {
    // Only the parameters change; the table takes it with the next edit.
    c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), false);
    c.shell.CheckMenuItem(command, true);
    wb.parameters.electrodes = static_cast<uint8_t>(ElectrodeCount(command));
  } else if (const auto source = ChosenBy(kFrequencySourceItems, command)) {
    wb.displaySettings.frequencySource = *source;
    CheckInGroup(c, kFrequencySourceItems, command);
  } else if (const auto mode = ChosenBy(kAnalysisModeItems, command)) {
    wb.displaySettings.analysisMode = *mode;
    CheckInGroup(c, kAnalysisModeItems, command);
  }
}

void ChooseCurrentInput(Context& c) {
  SamplInputDialog dialog(c.station.sampl, c.wb.displaySettings.currentInput, c.shell.Window());
  if (c.desk.Exec(dialog) == QDialog::Accepted) c.wb.displaySettings.currentInput = dialog.input();
}

void EditFrequencyInputs(Context& c) {
  DisplaySettings& d = c.wb.displaySettings;
  Herza& herza = c.station.herza;
  const std::vector<std::string> texts = {
      std::to_string(d.microbalanceInput), std::to_string(d.referenceInput),
      std::to_string(d.differenceInput), RangeText(herza.FirstInput(), herza.LastInput()),
      std::to_string(d.frequencyMeterRange), RangeText(herza.FirstRange(), herza.LastRange())};
  // All six controls in id order; the two statics only show their texts.
  TransferDialog dialog(DialogResource::HerzaInputs,
                        {HerzaInputsControl::MicrobalanceInput, HerzaInputsControl::ReferenceInput,
                         HerzaInputsControl::DifferenceInput, HerzaInputsControl::InputNumbers,
                         HerzaInputsControl::MeterRange, HerzaInputsControl::RangeNumbers},
                        texts, c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return;
  const std::vector<std::string> t = dialog.texts();
  // Field by field; a text that is not a whole number of one byte is
  // dropped silently, and the numbers are not held against the ranges.
  ReadModuleNumber(t[0], d.microbalanceInput);
  ReadModuleNumber(t[1], d.referenceInput);
  ReadModuleNumber(t[2], d.differenceInput);
  ReadModuleNumber(t[4], d.frequencyMeterRange);
  c.shell.RepaintGraph();
}

void ModuleInfo(Context& c) {
  DeviceTestDialog dialog(c.station, c.shell.Window());
  c.desk.Exec(dialog);
  c.shell.RepaintGraph();
}

}  // namespace kavro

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
#include "dialogs/ParameterRules.h"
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

void ApplyPotentialStep(Context& c, const std::string& text) {
  if (!ReadPotentialStep(text, c.wb.parameters.potentialStep))
    ShowMessage(c, MessageCode::InvalidPotentialStep);
}

// Moves the electrode check mark only when the potentiostat takes the count.
void ApplyElectrodes(Context& c, const std::string& text) {
  const std::optional<uint8_t> count = ElectrodeCountToAsk(text);
  if (!count || !c.station.posta.SupportsElectrodes(*count)) {
    ShowMessage(c, MessageCode::InvalidElectrodes);
    return;
  }
  c.shell.CheckMenuItem(ElectrodeItem(c.wb.parameters.electrodes), false);
  c.shell.CheckMenuItem(ElectrodeItem(*count), true);
  c.wb.parameters.electrodes = *count;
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

// Form A: the dialog only exchanges texts; the caller checks them after OK.
// `ids` and `texts` pair up in order.
bool RunTransfer(Context& c, DialogResource resource, std::vector<ControlId> ids,
                 std::vector<std::string>& texts) {
  TransferDialog dialog(resource, std::move(ids), texts, c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return false;
  texts = dialog.texts();
  return true;
}

// Form B: the dialog checks its texts itself and stays open on a refusal.
bool RunChecked(Context& c, DialogResource resource, std::vector<ControlId> ids,
                const std::vector<std::string>& texts, CheckedDialog::Check check, const char* refusal) {
  CheckedDialog dialog(c.desk, resource, std::move(ids), texts, std::move(check),
                       QString::fromLatin1(refusal), c.shell.Window());
  return c.desk.Exec(dialog) == QDialog::Accepted;
}

void EditPotentials(Context& c) {
  std::vector<std::string> t = {c.wb.parameters.beginPotentialText.str(),
                                c.wb.parameters.minPotentialText.str(),
                                c.wb.parameters.maxPotentialText.str(),
                                c.wb.parameters.endPotentialText.str(),
                                c.wb.parameters.potentialUnitText.str()};
  if (!RunTransfer(c, DialogResource::Potentials,
                   {PotentialsControl::Begin, PotentialsControl::Min, PotentialsControl::Max,
                    PotentialsControl::End, PotentialsControl::Unit},
                   t))
    return;
  ApplyPotentials(c, PotentialTexts{t[0], t[1], t[2], t[3], t[4]});
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

void EditCycles(Context& c) {
  std::vector<std::string> t = {std::to_string(c.wb.parameters.cycles)};
  if (!RunTransfer(c, DialogResource::CycleNumber, {CycleNumberControl::Cycles}, t)) return;
  ApplyCycles(c, t[0]);
  CopyIntoTable(c.wb);
  c.shell.RepaintGraph();
}

void EditPotentialStep(Context& c) {
  std::vector<std::string> t = {PotentialStepText(c.wb.parameters.potentialStep)};
  if (!RunTransfer(c, DialogResource::PotentialStep, {PotentialStepControl::Step}, t)) return;
  ApplyPotentialStep(c, t[0]);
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
  TransferDialog dialog(DialogResource::MeasParam, {kMeasParamFields.begin(), kMeasParamFields.end()}, t,
                        c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return;
  t = dialog.texts();

  // Field by field in this order; a refused field keeps its old value and
  // never stops the later ones.
  Workbench& wb = c.wb;
  MethodParameters& p = wb.parameters;
  ApplyPotentials(c, PotentialTexts{t[kBegin], t[kMin], t[kMax], t[kEnd], t[kUnit]});
  if (ParseCurrentRange(t[kCurrentMin], t[kCurrentMax], wb.derived.currentAxis)) {
    // A refused current pair keeps the old one without a message.
    p.currentMinText.set(t[kCurrentMin]);
    p.currentMaxText.set(t[kCurrentMax]);
  }
  if (ParseSweepSpeed(t[kSweepSpeed], wb.derived.sweepSpeed))
    p.sweepSpeedText.set(t[kSweepSpeed]);
  else
    ShowMessage(c, MessageCode::InvalidSweepSpeed);
  ShowSweepSpeed(c);
  ApplyCycles(c, t[kCycles]);
  ApplyPotentialStep(c, t[kStep]);
  ApplyElectrodes(c, t[kElectrodes]);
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

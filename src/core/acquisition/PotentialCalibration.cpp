// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/PotentialCalibration.h"

#include "data/QuantityParser.h"

namespace kavro {

// Calibrates the output range by range from measured potentials, changing only its own copy of the
// tables. SetUp comes first, as it fills the range list and connects the cell. The handlers then
// change the mode, the range or a constant and drive the output again through ApplyCommanded,
// which takes its target from potentialText. It stores that target in commandedPotential_, which
// Execute compares with the typed reading.
PotentialCalibrationProcedure::PotentialCalibrationProcedure(Station& station, const CalibrationTables& caller)
    : station_(station), working_(caller) {}

void PotentialCalibrationProcedure::SetUp() {
  mode_ = Mode::Zero;
  potentialText = "0";
  noteText.clear();
  selectedRange_ = station_.vout.FirstRange();
  const uint8_t last = station_.vout.LastRange();
  const double limit = station_.posta.PotentialLimit();
  rangeNames.clear();
  offeredRanges_.clear();
  // The counter is an int because a uint8_t would wrap and never pass a last range of 255.
  for (int r = selectedRange_; r <= last; ++r) {
    const auto range = static_cast<uint8_t>(r);
    // Both lists grow together, so one row indexes the name and the range number; with ranges left
    // out, the row is not the range number.
    if (limit > station_.vout.RangeFullScale(range)) {
      rangeNames.push_back(station_.vout.RangeName(range));
      offeredRanges_.push_back(range);
    }
  }
  listIndex = 0;
  if (!offeredRanges_.empty()) selectedRange_ = offeredRanges_.front();

  Posta& posta = station_.posta;
  posta.SelectCurrentRangeFor(0.0001);
  posta.CellOff();
  posta.CellPrepare();
  posta.SetElectrodes(2);
  posta.CellOn();

  commandedPotential_ = 0;
  station_.vout.SelectRange(selectedRange_);
  station_.vout.SetOutput(static_cast<double>((0 - offset()) * gain()));
  ReadVoltmeter();
  ShowConstants();
}

void PotentialCalibrationProcedure::ChooseRange(int index) {
  // Must come before selectedRange_ changes: offset() and gain() follow it, and the old range's
  // typed constants would otherwise land in the new range.
  TakeOverEdits();
  if (index >= 0 && static_cast<std::size_t>(index) < offeredRanges_.size()) {
    listIndex = index;
    selectedRange_ = offeredRanges_[static_cast<std::size_t>(index)];
  }
  ShowConstants();
  ApplyNominal();
}

void PotentialCalibrationProcedure::ChooseMode(Mode mode) {
  mode_ = mode;
  ApplyNominal();
}

void PotentialCalibrationProcedure::Execute(CalibrationFeedback& feedback) {
  TakeOverEdits();
  long double millivolts = 0;
  const bool parsed = ConvertNumber(std::string_view(potentialText).substr(0, kEditTextLength), millivolts);
  const long double real = millivolts / 1000;
  // The corrected constant must be one posta.cal can hold: a gain of 0
  // typed into Cal would make the Zero correction divide by zero.
  long double corrected = 0;
  // Zero mode divides the reading by the gain because the offset is subtracted before the gain
  // applies: 5 mV at gain 2 adds 0.0025 V. Range mode with 0.8 V commanded, 0.5 V read and gain 1
  // gives 1.6.
  if (parsed) corrected = mode_ == Mode::Zero ? offset() + real / gain() : gain() * commandedPotential_ / real;
  if (!parsed || (mode_ == Mode::Range && real == 0) || !StorableConstant(corrected)) {
    feedback.Refuse(kInvalidPotential);
    return;
  }
  heading = kProcessing;
  feedback.Heading(heading);
  if (mode_ == Mode::Zero) {
    offset() = corrected;
    potentialText = "0";
  } else {
    gain() = corrected;
    potentialText = RangeNominalText();
  }
  // potentialText must already be back at the nominal value here, or the typed reading would be
  // driven as the new target.
  ApplyCommanded();
  ShowConstants();
  heading = kHeading;
  feedback.Heading(heading);
}

void PotentialCalibrationProcedure::TakeOverEdits() {
  TakeOverConstant(offsetText, offset());
  TakeOverConstant(gainText, gain());
}

long double PotentialCalibrationProcedure::NominalPotential(Mode mode, int index) const {
  // A row outside the list counts as 0 V, like Zero mode.
  if (mode == Mode::Zero || index < 0 || static_cast<std::size_t>(index) >= offeredRanges_.size()) return 0;
  return 0.8L * station_.vout.RangeFullScale(offeredRanges_[static_cast<std::size_t>(index)]);
}

std::string PotentialCalibrationProcedure::RangeNominalText() {
  return FormatFixed(800.0L * station_.vout.RangeFullScale(selectedRange_), 0);
}

void PotentialCalibrationProcedure::ApplyCommanded() {
  station_.vout.SelectRange(selectedRange_);
  long double millivolts = 0;
  ConvertNumber(potentialText, millivolts);  // our own text, always a number
  // Taken from the text, so the command equals the rounded figure shown: a full scale of 2.048 V
  // shows 1638 and commands 1.638 V, not 1.6384 V.
  commandedPotential_ = millivolts / 1000;
  station_.vout.SetOutput(static_cast<double>((commandedPotential_ - offset()) * gain()));
  ReadVoltmeter();
}

void PotentialCalibrationProcedure::ReadVoltmeter() {
  double volts = 0;
  if (station_.services.CellPotential(volts)) noteText = "Voltmeter: " + FormatFixed(volts * 1000.0L, 3) + " mV";
}

void PotentialCalibrationProcedure::ApplyNominal() {
  potentialText = mode_ == Mode::Zero ? std::string("0") : RangeNominalText();
  ApplyCommanded();
}

void PotentialCalibrationProcedure::ShowConstants() {
  offsetText = ConstantText(offset());
  gainText = ConstantText(gain());
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/CurrentCalibration.h"

#include "data/QuantityParser.h"

namespace kavro {

namespace {

// Limits of the checks. The typed resistance and the full scale are binary
// approximations of decimal numbers (670 x 0.001 is not exactly 0.67), so a
// value at a limit is compared with a margin far below any real error.
constexpr long double kMargin = 1e-9L;
// Bounds for resistance times the range's full-scale current: 670 ohm on a 0.001 A range gives
// 0.67 V and is still accepted.
constexpr long double kLowestFullScaleVolts = 0.67L;
constexpr long double kHighestFullScaleVolts = 1.5L;
// With 1 V applied the ideal signal is 1 / fullScaleVolts, about 1.49 at 0.67 V and 0.67 at 1.5 V;
// these bounds leave room around that for the gain error being measured.
constexpr long double kLowestSignal = 0.6L;
constexpr long double kHighestSignal = 1.7L;

// The margin is relative to the limit, so both helpers suit positive limits only.
bool Below(long double value, long double limit) { return value < limit * (1 - kMargin); }
bool Above(long double value, long double limit) { return value > limit * (1 + kMargin); }

}  // namespace

std::string ReferenceResistanceText(long double ohms) {
  static constexpr long double kFactors[] = {1, 1e3L, 1e6L, 1e9L};
  static constexpr const char* kSuffixes[] = {" ohm", " k", " M", " G"};
  // Searches down from the largest factor; a value below 1 ends at index 0, so 0.5 shows as "0.50
  // ohm".
  int k = 3;
  while (k > 0 && kFactors[k] > ohms) --k;
  const long double x = ohms / kFactors[k];
  const int decimals = x >= 100 ? 0 : x >= 10 ? 1 : 2;
  return FormatFixed(x, decimals) + kSuffixes[k];
}

CurrentCalibrationProcedure::CurrentCalibrationProcedure(Station& station, const CalibrationTables& caller,
                                       MillisecondClock& clock)
    : station_(station), clock_(clock), working_(caller) {}

void CurrentCalibrationProcedure::SetUp() {
  mode_ = Mode::OnlyZeroing;
  resistorText.clear();
  const uint8_t first = station_.posta.FirstCurrentRange();
  const uint8_t last = station_.posta.LastCurrentRange();
  rangeNames.clear();
  // The int counter lets the loop end even when the last range is 255, where a uint8_t would wrap.
  for (int r = first; r <= last; ++r) rangeNames.push_back(station_.posta.CurrentRangeName(static_cast<uint8_t>(r)));
  listIndex = 0;
  selectedRange_ = first;
  station_.posta.SelectCurrentRange(selectedRange_);
  referenceResistance_ = SuggestedResistance();
  ShowConstants();
}

void CurrentCalibrationProcedure::Choose(Mode mode, int index) {
  mode_ = mode;
  // Must run before selectedRange_ changes, because offset() and gain() index the tables by it;
  // later, the old range's texts would land in the new range.
  TakeOverEdits();
  // An index outside the list, such as -1, keeps the previous selection.
  if (index >= 0 && static_cast<std::size_t>(index) < rangeNames.size()) listIndex = index;
  selectedRange_ = static_cast<uint8_t>(station_.posta.FirstCurrentRange() + listIndex);
  station_.posta.SelectCurrentRange(selectedRange_);
  referenceResistance_ = SuggestedResistance();
  resistorText = mode_ == Mode::Full ? ReferenceResistanceText(referenceResistance_) : std::string();
  ShowConstants();
}

void CurrentCalibrationProcedure::Execute(CalibrationFeedback& feedback) {
  long double fullScaleVolts = 0;  // across the resistor at full-scale current
  // Each refusal in this block returns before the heading, the tables or the hardware are touched.
  if (mode_ == Mode::Full) {
    long double ohms = 0;
    if (!ParseResistance(std::string_view(resistorText).substr(0, kEditTextLength), ohms)) {
      feedback.Refuse(kResistanceError);
      return;
    }
    referenceResistance_ = ohms;
    // For example, 1000 ohm on a 0.001 A range gives 1 V.
    fullScaleVolts = ohms * station_.posta.CurrentRangeFullScale(selectedRange_);
    if (Below(fullScaleVolts, kLowestFullScaleVolts)) {
      feedback.Refuse(kResistanceLow);
      return;
    }
    if (Above(fullScaleVolts, kHighestFullScaleVolts)) {
      feedback.Refuse(kResistanceHigh);
      return;
    }
  }
  heading = kProcessing;
  feedback.Heading(heading);
  // Stored before measuring, so valid typed constants remain in force if the measurement is
  // refused.
  TakeOverEdits();

  Posta& posta = station_.posta;
  posta.SelectCurrentRange(selectedRange_);
  posta.CellOff();
  posta.CellPrepare();
  OutputCalibrated(0.1, 0.0L);
  WaitMoreThan(clock_, kZeroSettleMs);
  bool atLimit = false;
  const long double zero = MeanSignal(atLimit);
  if (atLimit) {
    feedback.Refuse(kSignalAtLimit);  // the offset stays as it was
  } else {
    // Kept even if the resistor measurement below is refused, since that step replaces only the
    // gain.
    offset() = zero;
    if (mode_ == Mode::Full) {
      OutputCalibrated(1.1, kFullCalibrationVolts);
      posta.CellOn();
      posta.SetElectrodes(2);
      WaitMoreThan(clock_, kFullSettleMs);
      // MeanSignal clears the flag itself, and the offset subtracted is the one just measured.
      const long double signal = MeanSignal(atLimit) - offset();
      posta.CellOff();
      // The cell is already off here, whichever branch follows. An accepted signal of 1.25 with
      // fullScaleVolts 1 gives a gain of 0.8.
      if (atLimit)
        feedback.Refuse(kSignalAtLimit);
      else if (Below(signal, kLowestSignal) || Above(signal, kHighestSignal))
        feedback.Refuse(kResistorError);
      else
        gain() = 1.0L / (fullScaleVolts * signal);
    }
  }
  heading = kHeading;
  feedback.Heading(heading);
  ShowConstants();
}

long double CurrentCalibrationProcedure::SuggestedResistance() {
  // In the driver's double precision: 1 / 0.001 is then exactly 1000 and
  // shows as "1.00 k", where extended precision gives 999.99999... ohm.
  return 1.0 / station_.posta.CurrentRangeFullScale(selectedRange_);
}

void CurrentCalibrationProcedure::TakeOverEdits() {
  // The results are ignored on purpose of independence: a text that is refused leaves its own
  // constant alone and does not stop the other.
  TakeOverConstant(offsetText, offset());
  TakeOverConstant(gainText, gain());
}

void CurrentCalibrationProcedure::OutputCalibrated(double selectFor, long double volts) {
  Vout& vout = station_.vout;
  vout.SelectRangeFor(selectFor);
  // Read back after the selection because the potential constants are kept per output range. With
  // offset 0.01 and gain 1.02, a request for 1 V is output as 1.0098 V.
  const uint8_t r = vout.CurrentRange();
  vout.SetOutput(static_cast<double>((volts - working_.potentialOffset(r)) * working_.potentialGain(r)));
}

long double CurrentCalibrationProcedure::MeanSignal(bool& atLimit) {
  long double sum = 0;
  atLimit = false;
  for (int i = 0; i < kSamples; ++i) {
    for (int poll = 0; poll < 10; ++poll) station_.posta.IsReady();  // paces the converter
    station_.sampl.StartConversion();
    sum += station_.sampl.ReadVolts();
    // The end codes of the converter's word.
    const uint16_t raw = station_.sampl.ReadRaw();
    // Accumulates, so one clipped sample marks the whole mean as unusable, though the loop still
    // runs to its end.
    atLimit |= raw == 0 || raw == 65535;
  }
  return sum / kSamples;
}

void CurrentCalibrationProcedure::ShowConstants() {
  // Overwrites both edits, so a typed text that was refused gives way to the constant still in
  // use.
  offsetText = ConstantText(offset());
  gainText = ConstantText(gain());
}

}  // namespace kavro

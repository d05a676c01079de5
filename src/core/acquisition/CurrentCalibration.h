// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current calibration of the potentiostat, one current range at a
// time. "Only zeroing" measures the signal with the cell disconnected and
// keeps it as the range's offset (table 2, volts at the analog input);
// "Full calibration" then drives a calibrated 1 V across a reference
// resistor in place of the cell and derives the range's gain (table 3)
// from the known resistance. Like PotentialCalibrationProcedure it holds what the
// dialog CALIBR_CURRENT shows and works on a copy of the tables.
//
// The sweep's current is (V - offset) * AmperesPerVolt * gain with
// AmperesPerVolt the range's full scale (1 V at the input = full scale), so
// the gain 1 / (Vfs * M) makes the measured signal M read as 1 V / R.

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/CalibrationProcedure.h"
#include "acquisition/Station.h"
#include "data/CalibrationTables.h"

namespace kavro {

// A resistance with the largest suffix of " ohm", " k", " M", " G" that is
// not above it, 2 decimals (1 from 10, 0 from 100): 1000 -> "1.00 k",
// 10000 -> "10.0 k", 50 -> "50.0 ohm".
std::string ReferenceResistanceText(long double ohms);

class CurrentCalibrationProcedure {
 public:
  enum class Mode : uint8_t { OnlyZeroing = 0, Full = 1 };

  static constexpr const char* kHeading = "Current calibration";
  static constexpr const char* kProcessing = "Processing ...";
  static constexpr const char* kResistanceError = "Resistance value error";
  static constexpr const char* kResistanceLow = "Resistance value to low";
  static constexpr const char* kResistanceHigh = "Resistance value to high";
  static constexpr const char* kResistorError = "Reference resistor error";
  // A sample at an end code of the converter: the signal is clipped and
  // neither an offset nor a gain can be taken from it.
  static constexpr const char* kSignalAtLimit =
      "Current overload: the signal is at the limit of the analog input";

  static constexpr int kSamples = 2000;
  static constexpr uint64_t kZeroSettleMs = 200;  // waits are "more than"
  static constexpr uint64_t kFullSettleMs = 400;
  // Volts the full calibration applies across the reference resistor.
  static constexpr long double kFullCalibrationVolts = 1.0L;

  // Takes the working copy of `caller`; the station is claimed and its
  // analog input selected by the caller. Waits run on `clock`.
  CurrentCalibrationProcedure(Station& station, const CalibrationTables& caller,
                     MillisecondClock& clock = SystemMillisecondClock());

  // Lists every current range, selects the first and suggests its
  // reference resistor.
  void SetUp();
  // Radio buttons and the range list (any notification): takes over the
  // typed constants for the old range, selects the range at `listIndex`
  // and replaces the resistor text by the suggestion (empty when zeroing).
  void Choose(Mode mode, int listIndex);
  // Button Execute: the checks of the resistor, then the zero measurement
  // and, in full calibration, the measurement across the resistor.
  void Execute(CalibrationFeedback& feedback);
  // Edits Zero and Cal into the selected range, each only if it parses.
  void TakeOverEdits();

  // Texts of the controls (CurrentCalibrationControl).
  std::string heading = kHeading;  // Heading
  std::string offsetText;          // Offset ("Zero"), volts at the analog input
  std::string gainText;            // Gain ("Cal")
  std::string resistorText;        // ReferenceResistor
  std::vector<std::string> rangeNames;  // CurrentRange
  int listIndex = 0;

  Mode mode() const { return mode_; }
  uint8_t selectedRange() const { return selectedRange_; }
  long double referenceResistance() const { return referenceResistance_; }  // ohms
  const CalibrationTables& working() const { return working_; }
  CalibrationTables& working() { return working_; }

 private:
  long double& offset() { return working_.currentOffset(selectedRange_); }
  long double& gain() { return working_.currentGain(selectedRange_); }
  // 1 / full scale: the resistor that carries full-scale current at 1 V.
  long double SuggestedResistance();
  // Selects the range for `volts` and outputs it with the potential calibration.
  void OutputCalibrated(double selectFor, long double volts);
  // Mean of 2000 conversions, each after ten POSTA.IsReady polls;
  // `atLimit` tells whether any of them read an end code of the converter.
  long double MeanSignal(bool& atLimit);
  void ShowConstants();

  Station& station_;
  MillisecondClock& clock_;
  CalibrationTables working_;
  Mode mode_ = Mode::OnlyZeroing;
  uint8_t selectedRange_ = 0;
  long double referenceResistance_ = 0;
};

}  // namespace kavro

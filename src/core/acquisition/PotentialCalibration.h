// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The potential calibration of the analog output, range by range, against
// an external voltmeter. The procedure holds what the dialog CALIBR_POTENTIAL
// shows (the edit texts, the heading, the range list) and works on a copy
// of the calibration tables; the dialog copies the edit texts in before a
// handler runs and shows the texts afterwards.
//
// Output for a potential E in range r: (E - offset[r]) * gain[r], offset in
// table 0 (volts) and gain in table 1. Zero mode applies a nominal 0 V and
// absorbs the voltmeter's reading into the offset; Range mode applies 80 %
// of the range's full scale and scales the gain by nominal / real.

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/CalibrationProcedure.h"
#include "acquisition/Station.h"
#include "data/CalibrationTables.h"

namespace kavro {

class PotentialCalibrationProcedure {
 public:
  enum class Mode : uint8_t { Range = 0, Zero = 1 };

  static constexpr const char* kHeading = "Potential calibration";
  static constexpr const char* kProcessing = "Processing...";
  static constexpr const char* kInvalidPotential = "Invalid value of potential";

  // Takes the working copy of `caller`; the station is claimed by the caller.
  PotentialCalibrationProcedure(Station& station, const CalibrationTables& caller);

  // Fills the range list with the output ranges whose full scale stays
  // below POSTA.PotentialLimit, connects the cell with two electrodes on a
  // 100 uA current range and applies 0 V on the first range.
  void SetUp();
  // A notification of the range list (any, also the same row again):
  // takes over the typed constants for the old range, then shows and
  // applies the range at `listIndex`.
  void ChooseRange(int listIndex);
  // Radio buttons Zero and Range; applies the mode's nominal output.
  void ChooseMode(Mode mode);
  // Volts the nominal output of `mode` puts on the cell leads on the range
  // of list row `listIndex`: 80 % of its full scale in Range mode, 0 V in
  // Zero mode.
  long double NominalPotential(Mode mode, int listIndex) const;
  // Button Execute: corrects offset (Zero) or gain (Range) of the selected
  // range from the real potential in `potentialText` (millivolts) and
  // applies the corrected output at once.
  void Execute(CalibrationFeedback& feedback);
  // Edits Zero and Cal into the selected range, each only if it parses.
  void TakeOverEdits();
  // On a simulated station, its voltmeter's reading of the potential at the
  // cell into `noteText` ("Voltmeter: 796.412 mV"); a real station has a
  // voltmeter of its own and the text stays empty. Refreshed after every
  // output; the dialog also calls it while it is open.
  void ReadVoltmeter();

  // Texts of the controls (PotentialCalibrationControl).
  std::string heading = kHeading;  // Heading
  std::string offsetText;          // Offset ("Zero"), volts, 6 decimals
  std::string gainText;            // Gain ("Cal"), 6 decimals
  std::string potentialText;       // RealPotential, millivolts
  std::string noteText;            // Note, the simulated voltmeter
  std::vector<std::string> rangeNames;  // PotentialRange
  int listIndex = 0;                    // row selected in PotentialRange

  Mode mode() const { return mode_; }
  uint8_t selectedRange() const { return selectedRange_; }
  const CalibrationTables& working() const { return working_; }
  CalibrationTables& working() { return working_; }

 private:
  long double& offset() { return working_.potentialOffset(selectedRange_); }
  long double& gain() { return working_.potentialGain(selectedRange_); }
  // 800 x full scale: 80 % of the range in millivolts, no decimals.
  std::string RangeNominalText();
  // Selects the range and drives the output to the number in the real
  // potential's edit.
  void ApplyCommanded();
  void ApplyNominal();
  void ShowConstants();

  Station& station_;
  CalibrationTables working_;
  Mode mode_ = Mode::Zero;
  uint8_t selectedRange_ = 0;
  long double commandedPotential_ = 0;  // volts
  std::vector<uint8_t> offeredRanges_;  // range number by list row
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CALIBR_CURRENT, caption "Potentiostat": the current calibration of the
// potentiostat's current ranges. The instrument is claimed and its analog
// input selected by the caller for as long as the dialog is open. OK copies
// the working tables over `caller` (and offers to store them in
// `directory`/posta.cal); Cancel leaves `caller` as it was.

#include <QDialog>
#include <string>

#include "acquisition/CurrentCalibration.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kavro {

class Desk;

class CurrentCalibrationDialog : public QDialog {
 public:
  // Execute waits on `clock` for the signal to settle.
  CurrentCalibrationDialog(Desk& desk, Station& station, CalibrationTables& caller, std::string directory,
                           QWidget* parent = nullptr, MillisecondClock& clock = SystemMillisecondClock());

  const CurrentCalibrationProcedure& procedure() const { return procedure_; }

  void accept() override;

 private:
  using Mode = CurrentCalibrationProcedure::Mode;
  void ReadEdits();
  void Show();
  void Choose();
  void Execute();

  Desk& desk_;
  CalibrationTables& caller_;
  std::string directory_;
  CurrentCalibrationProcedure procedure_;
  long double confirmedVolts_ = 0;  // the largest step the user let go on
  // The controls the handlers read and write, found by name once.
  QLabel* heading_ = nullptr;
  QLineEdit* offset_ = nullptr;
  QLineEdit* gain_ = nullptr;
  QRadioButton* onlyZeroing_ = nullptr;
  QRadioButton* fullCalibration_ = nullptr;
  QLineEdit* resistor_ = nullptr;
  QComboBox* range_ = nullptr;
};

}  // namespace kavro

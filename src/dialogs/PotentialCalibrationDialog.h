// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CALIBR_POTENTIAL, caption "Potentiostat": the potential calibration of
// the analog output. The instrument is claimed by the caller for as long
// as the dialog is open. OK copies the working tables over `caller` (and
// offers to store them in `directory`/posta.cal); Cancel leaves `caller`
// as it was.

#include <QDialog>
#include <string>

#include "acquisition/PotentialCalibration.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kavro {

class Desk;

class PotentialCalibrationDialog : public QDialog {
 public:
  PotentialCalibrationDialog(Desk& desk, Station& station, CalibrationTables& caller,
                             std::string directory, QWidget* parent = nullptr);

  const PotentialCalibrationProcedure& procedure() const { return procedure_; }

  void accept() override;

 private:
  // Edit texts into the procedure before a handler, everything out after.
  void ReadEdits();
  void Show();
  // Asks before the nominal output of `mode` on list row `row` goes on the
  // leads; false: cancelled.
  bool Confirm(PotentialCalibrationProcedure::Mode mode, int row);
  void Execute();

  Desk& desk_;
  CalibrationTables& caller_;
  std::string directory_;
  PotentialCalibrationProcedure procedure_;
  long double confirmedVolts_ = 0;  // the largest step the user let go on
  // The controls the handlers read and write, found by name once.
  QLabel* heading_ = nullptr;
  QLineEdit* offset_ = nullptr;
  QLineEdit* gain_ = nullptr;
  QRadioButton* zeroMode_ = nullptr;
  QRadioButton* rangeMode_ = nullptr;
  QLineEdit* realPotential_ = nullptr;
  QComboBox* range_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CALIBR_POTENTIAL, caption "Potentiostat": the potential calibration of
// the analog output. The instrument is claimed by the caller for as long
// as the dialog is open. OK copies the working tables over `caller` (and
// offers to store them in `directory`/posta.cal); Cancel leaves `caller`
// as it was.

#include <QDialog>
#include <memory>
#include <string>

#include "acquisition/PotentialCalibration.h"

namespace Ui {
class PotentialCalibrationDialog;
}

namespace kavro {

class Desk;

class PotentialCalibrationDialog : public QDialog {
 public:
  PotentialCalibrationDialog(Desk& desk, Station& station, CalibrationTables& caller,
                             std::string directory, QWidget* parent = nullptr);
  ~PotentialCalibrationDialog() override;

  const PotentialCalibrationProcedure& procedure() const { return procedure_; }

  void accept() override;

 private:
  // Edit texts into the procedure before a handler, everything out after.
  void ReadEdits();
  void Show();
  void Execute();

  Desk& desk_;
  CalibrationTables& caller_;
  std::string directory_;
  PotentialCalibrationProcedure procedure_;
  std::unique_ptr<Ui::PotentialCalibrationDialog> ui_;
};

}  // namespace kavro

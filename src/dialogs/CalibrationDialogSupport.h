// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the potential and current calibration dialogs share: how a
// procedure's heading and refusals reach the screen, and the OK that keeps
// the working tables and offers to store them in posta.cal.

#include <QString>
#include <string>

#include "acquisition/CalibrationProcedure.h"
#include "data/CalibrationTables.h"

class QAbstractButton;
class QDialog;
class QLabel;
class QWidget;

namespace kavro {

class Desk;

// Shows headings in `heading` at once (the procedure blocks after
// changing it) and refusals as message boxes titled `title`.
class DialogFeedback : public CalibrationFeedback {
 public:
  DialogFeedback(Desk& desk, QWidget& dialog, QLabel& heading, QString title)
      : desk_(desk), dialog_(dialog), heading_(heading), title_(std::move(title)) {}
  void Heading(const std::string& text) override;
  void Refuse(const std::string& message) override;

 private:
  Desk& desk_;
  QWidget& dialog_;
  QLabel& heading_;
  QString title_;
};

// Help opens the calibration guide "POSTACAL.HLP"; OK accepts and Cancel
// rejects the dialog.
void ConnectHelpOkCancel(QDialog& dialog, Desk& desk, QAbstractButton& help, QAbstractButton& ok,
                         QAbstractButton& cancel);

// Before a step that puts `volts` on the cell leads: asks the user to
// disconnect the cell, titled `title`, with OK and Cancel, unless a step of
// at least that much was confirmed already in this dialog (`confirmed`,
// volts, raised on OK). A step of 0 V asks nothing. false: cancelled.
bool ConfirmPotential(Desk& desk, QWidget& dialog, const QString& title, long double volts,
                      long double& confirmed);

// Asks "Save the calibration file POSTA.CAL?" titled `title`; on Yes stores
// `working` as posta.cal in `directory`, telling the user when that fails.
// Then copies `working` over `caller`, after No and after a failed store
// too: the new constants govern this program run either way.
void KeepCalibration(Desk& desk, QWidget& dialog, const QString& title, const CalibrationTables& working,
                     CalibrationTables& caller, const std::string& directory);

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CalibrationDialogSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include "data/CalibrationFile.h"
#include "ui/Desk.h"

namespace kavro {

void DialogFeedback::Heading(const std::string& text) {
  heading_.setText(QString::fromStdString(text));
  heading_.repaint();
}

void DialogFeedback::Refuse(const std::string& message) {
  desk_.Message(&dialog_, QString::fromStdString(message), title_, Icon::Exclamation, Buttons::Ok);
}

void ConnectHelpOkCancel(QDialog& dialog, Desk& desk, QAbstractButton& help, QAbstractButton& ok,
                         QAbstractButton& cancel) {
  QObject::connect(&help, &QAbstractButton::clicked, &dialog,
                   [&dialog, &desk] { desk.Help(&dialog, QStringLiteral("POSTACAL.HLP")); });
  QObject::connect(&ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(&cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
}

bool ConfirmPotential(Desk& desk, QWidget& dialog, const QString& title, long double volts,
                      long double& confirmed) {
  if (!(volts > 0) || volts <= confirmed) return true;
  const QString text = QStringLiteral(
                           "Disconnect the cell (and the crystal) from the potentiostat: the calibration "
                           "applies up to %1 V.")
                           .arg(QString::number(double(volts), 'g', 6));
  if (desk.Message(&dialog, text, title, Icon::Exclamation, Buttons::OkCancel) != Answer::Ok) return false;
  confirmed = volts;
  return true;
}

void KeepCalibration(Desk& desk, QWidget& dialog, const QString& title, const CalibrationTables& working,
                     CalibrationTables& caller, const std::string& directory) {
  if (desk.Message(&dialog, QStringLiteral("Save the calibration file POSTA.CAL?"), title, Icon::Question,
                   Buttons::YesNo) == Answer::Yes) {
    std::string error;
    if (!StoreCalibrationFile(directory, working, error))
      desk.Message(&dialog, QString::fromStdString(error), title, Icon::Exclamation, Buttons::Ok);
  }
  caller = working;
}

}  // namespace kavro

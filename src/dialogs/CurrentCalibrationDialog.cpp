// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CurrentCalibrationDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/CalibrationDialogSupport.h"
#include "dialogs/DialogResources.h"
#include "dialogs/TextFields.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"
#include "ui_CurrentCalibrationDialog.h"

namespace kavro {

namespace {
const QString kTitle = QStringLiteral("Current calibration");
}

CurrentCalibrationDialog::CurrentCalibrationDialog(Desk& desk, Station& station, CalibrationTables& caller,
                                                   std::string directory, QWidget* parent,
                                                   MillisecondClock& clock)
    : QDialog(parent),
      desk_(desk),
      caller_(caller),
      directory_(std::move(directory)),
      procedure_(station, caller, clock) {
  SetUpForm<Ui::CurrentCalibrationDialog>(*this);
  setObjectName(QStringLiteral("CALIBR_CURRENT"));
  heading_ = Control<QLabel>(*this, CurrentCalibrationControl::Heading);
  offset_ = Control<QLineEdit>(*this, CurrentCalibrationControl::Offset);
  gain_ = Control<QLineEdit>(*this, CurrentCalibrationControl::Gain);
  onlyZeroing_ = Control<QRadioButton>(*this, CurrentCalibrationControl::OnlyZeroing);
  fullCalibration_ = Control<QRadioButton>(*this, CurrentCalibrationControl::FullCalibration);
  resistor_ = Control<QLineEdit>(*this, CurrentCalibrationControl::ReferenceResistor);
  range_ = Control<QComboBox>(*this, CurrentCalibrationControl::CurrentRange);
  procedure_.SetUp();
  for (const std::string& name : procedure_.rangeNames) range_->addItem(QString::fromStdString(name));
  Show();

  // The radio buttons and every notification of the list do the same: the
  // checked mode and the selected row decide.
  connect(range_, &QComboBox::activated, this, [this] { Choose(); });
  connect(onlyZeroing_, &QRadioButton::clicked, this, [this] { Choose(); });
  connect(fullCalibration_, &QRadioButton::clicked, this, [this] { Choose(); });
  connect(Control<QPushButton>(*this, CurrentCalibrationControl::Execute), &QPushButton::clicked, this,
          [this] { Execute(); });
  ConnectHelpOkCancel(*this, desk_, *Control<QPushButton>(*this, CurrentCalibrationControl::Help),
                      *Control<QPushButton>(*this, DialogButton::Ok),
                      *Control<QPushButton>(*this, DialogButton::Cancel));
  // Typing as the dialog opens replaces the first value instead of adding
  // to its digits.
  SelectFirstField(*this);
}

void CurrentCalibrationDialog::ReadEdits() {
  procedure_.offsetText = offset_->text().toStdString();
  procedure_.gainText = gain_->text().toStdString();
  procedure_.resistorText = resistor_->text().toStdString();
}

void CurrentCalibrationDialog::Show() {
  heading_->setText(QString::fromStdString(procedure_.heading));
  offset_->setText(QString::fromStdString(procedure_.offsetText));
  gain_->setText(QString::fromStdString(procedure_.gainText));
  resistor_->setText(QString::fromStdString(procedure_.resistorText));
  range_->setCurrentIndex(procedure_.listIndex);
  (procedure_.mode() == Mode::OnlyZeroing ? onlyZeroing_ : fullCalibration_)->setChecked(true);
}

void CurrentCalibrationDialog::Choose() {
  ReadEdits();
  procedure_.Choose(fullCalibration_->isChecked() ? Mode::Full : Mode::OnlyZeroing, range_->currentIndex());
  Show();
}

void CurrentCalibrationDialog::Execute() {
  ReadEdits();
  // The full calibration puts its volts across the leads.
  if (procedure_.mode() == Mode::Full &&
      !ConfirmPotential(desk_, *this, kTitle, CurrentCalibrationProcedure::kFullCalibrationVolts, confirmedVolts_))
    return;
  DialogFeedback feedback(desk_, *this, *heading_, kTitle);
  // Two waits and 4000 samples: the dialog takes no input meanwhile.
  procedure_.Execute(feedback);
  Show();
}

void CurrentCalibrationDialog::accept() {
  ReadEdits();
  procedure_.TakeOverEdits();
  KeepCalibration(desk_, *this, kTitle, procedure_.working(), caller_, directory_);
  QDialog::accept();
}

}  // namespace kavro

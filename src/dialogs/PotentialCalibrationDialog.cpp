// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PotentialCalibrationDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "dialogs/CalibrationDialogSupport.h"
#include "dialogs/DialogResources.h"
#include "dialogs/TextFields.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"
#include "ui_PotentialCalibrationDialog.h"

namespace kavro {

namespace {
const QString kTitle = QStringLiteral("Potential calibration");
}

PotentialCalibrationDialog::PotentialCalibrationDialog(Desk& desk, Station& station, CalibrationTables& caller,
                                                       std::string directory, QWidget* parent)
    : QDialog(parent),
      desk_(desk),
      caller_(caller),
      directory_(std::move(directory)),
      procedure_(station, caller) {
  SetUpForm<Ui::PotentialCalibrationDialog>(*this);
  setObjectName(QStringLiteral("CALIBR_POTENTIAL"));
  heading_ = Control<QLabel>(*this, PotentialCalibrationControl::Heading);
  offset_ = Control<QLineEdit>(*this, PotentialCalibrationControl::Offset);
  gain_ = Control<QLineEdit>(*this, PotentialCalibrationControl::Gain);
  zeroMode_ = Control<QRadioButton>(*this, PotentialCalibrationControl::ZeroMode);
  rangeMode_ = Control<QRadioButton>(*this, PotentialCalibrationControl::RangeMode);
  realPotential_ = Control<QLineEdit>(*this, PotentialCalibrationControl::RealPotential);
  range_ = Control<QComboBox>(*this, PotentialCalibrationControl::PotentialRange);
  note_ = Control<QLabel>(*this, PotentialCalibrationControl::Note);
  procedure_.SetUp();
  for (const std::string& name : procedure_.rangeNames) range_->addItem(QString::fromStdString(name));
  Show();

  using Mode = PotentialCalibrationProcedure::Mode;
  // Every notification of the list counts, also choosing the same row again.
  // A step that would put a potential on the leads waits for the user's
  // OK; Cancel leaves the mode, the range and the output as they were.
  connect(range_, &QComboBox::activated, this, [this](int row) {
    ReadEdits();
    if (Confirm(procedure_.mode(), row)) procedure_.ChooseRange(row);
    Show();
  });
  connect(zeroMode_, &QRadioButton::clicked, this, [this] {
    ReadEdits();
    procedure_.ChooseMode(Mode::Zero);
    Show();
  });
  connect(rangeMode_, &QRadioButton::clicked, this, [this] {
    ReadEdits();
    if (Confirm(Mode::Range, procedure_.listIndex)) procedure_.ChooseMode(Mode::Range);
    Show();
  });
  connect(Control<QPushButton>(*this, PotentialCalibrationControl::Execute), &QPushButton::clicked, this,
          [this] { Execute(); });
  // The simulated voltmeter follows the cell like a real one on the bench.
  auto* voltmeter = new QTimer(this);
  connect(voltmeter, &QTimer::timeout, this, [this] {
    procedure_.ReadVoltmeter();
    note_->setText(QString::fromStdString(procedure_.noteText));
  });
  voltmeter->start(250);
  ConnectHelpOkCancel(*this, desk_, *Control<QPushButton>(*this, PotentialCalibrationControl::Help),
                      *Control<QPushButton>(*this, DialogButton::Ok),
                      *Control<QPushButton>(*this, DialogButton::Cancel));
  // Typing as the dialog opens replaces the first value instead of adding
  // to its digits.
  SelectFirstField(*this);
}

bool PotentialCalibrationDialog::Confirm(PotentialCalibrationProcedure::Mode mode, int row) {
  return ConfirmPotential(desk_, *this, kTitle, procedure_.NominalPotential(mode, row), confirmedVolts_);
}

void PotentialCalibrationDialog::ReadEdits() {
  procedure_.offsetText = offset_->text().toStdString();
  procedure_.gainText = gain_->text().toStdString();
  procedure_.potentialText = realPotential_->text().toStdString();
}

void PotentialCalibrationDialog::Show() {
  heading_->setText(QString::fromStdString(procedure_.heading));
  offset_->setText(QString::fromStdString(procedure_.offsetText));
  gain_->setText(QString::fromStdString(procedure_.gainText));
  realPotential_->setText(QString::fromStdString(procedure_.potentialText));
  note_->setText(QString::fromStdString(procedure_.noteText));
  range_->setCurrentIndex(procedure_.listIndex);
  const bool zero = procedure_.mode() == PotentialCalibrationProcedure::Mode::Zero;
  (zero ? zeroMode_ : rangeMode_)->setChecked(true);
}

void PotentialCalibrationDialog::Execute() {
  ReadEdits();
  if (!Confirm(procedure_.mode(), procedure_.listIndex)) return;
  DialogFeedback feedback(desk_, *this, *heading_, kTitle);
  procedure_.Execute(feedback);
  Show();
}

void PotentialCalibrationDialog::accept() {
  ReadEdits();
  procedure_.TakeOverEdits();
  KeepCalibration(desk_, *this, kTitle, procedure_.working(), caller_, directory_);
  QDialog::accept();
}

}  // namespace kavro

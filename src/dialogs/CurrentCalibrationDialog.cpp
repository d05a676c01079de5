// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CurrentCalibrationDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/CalibrationDialogSupport.h"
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
      procedure_(station, caller, clock),
      ui_(std::make_unique<Ui::CurrentCalibrationDialog>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("CALIBR_CURRENT"));
  procedure_.SetUp();
  for (const std::string& name : procedure_.rangeNames) ui_->id104->addItem(QString::fromStdString(name));
  Show();

  // The radio buttons and every notification of the list do the same: the
  // checked mode and the selected row decide.
  connect(ui_->id104, &QComboBox::activated, this, [this] { Choose(); });
  connect(ui_->id101, &QRadioButton::clicked, this, [this] { Choose(); });
  connect(ui_->id102, &QRadioButton::clicked, this, [this] { Choose(); });
  connect(ui_->id110, &QPushButton::clicked, this, [this] { Execute(); });
  ConnectHelpOkCancel(*this, desk_, *ui_->id111, *ui_->id1, *ui_->id2);
}

CurrentCalibrationDialog::~CurrentCalibrationDialog() = default;

void CurrentCalibrationDialog::ReadEdits() {
  procedure_.offsetText = ui_->id106->text().toStdString();
  procedure_.gainText = ui_->id107->text().toStdString();
  procedure_.resistorText = ui_->id103->text().toStdString();
}

void CurrentCalibrationDialog::Show() {
  ui_->id105->setText(QString::fromStdString(procedure_.heading));
  ui_->id106->setText(QString::fromStdString(procedure_.offsetText));
  ui_->id107->setText(QString::fromStdString(procedure_.gainText));
  ui_->id103->setText(QString::fromStdString(procedure_.resistorText));
  ui_->id104->setCurrentIndex(procedure_.listIndex);
  (procedure_.mode() == Mode::OnlyZeroing ? ui_->id101 : ui_->id102)->setChecked(true);
}

void CurrentCalibrationDialog::Choose() {
  ReadEdits();
  procedure_.Choose(ui_->id102->isChecked() ? Mode::Full : Mode::OnlyZeroing, ui_->id104->currentIndex());
  Show();
}

void CurrentCalibrationDialog::Execute() {
  ReadEdits();
  DialogFeedback feedback(desk_, *this, *ui_->id105, kTitle);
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

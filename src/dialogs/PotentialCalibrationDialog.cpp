// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PotentialCalibrationDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "dialogs/CalibrationDialogSupport.h"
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
      procedure_(station, caller),
      ui_(std::make_unique<Ui::PotentialCalibrationDialog>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("CALIBR_POTENTIAL"));
  procedure_.SetUp();
  for (const std::string& name : procedure_.rangeNames) ui_->id104->addItem(QString::fromStdString(name));
  Show();

  using Mode = PotentialCalibrationProcedure::Mode;
  // Every notification of the list counts, also choosing the same row again.
  connect(ui_->id104, &QComboBox::activated, this, [this](int row) {
    ReadEdits();
    procedure_.ChooseRange(row);
    Show();
  });
  connect(ui_->id101, &QRadioButton::clicked, this, [this] {
    ReadEdits();
    procedure_.ChooseMode(Mode::Zero);
    Show();
  });
  connect(ui_->id102, &QRadioButton::clicked, this, [this] {
    ReadEdits();
    procedure_.ChooseMode(Mode::Range);
    Show();
  });
  connect(ui_->id110, &QPushButton::clicked, this, [this] { Execute(); });
  // The simulated voltmeter follows the cell like a real one on the bench.
  auto* voltmeter = new QTimer(this);
  connect(voltmeter, &QTimer::timeout, this, [this] {
    procedure_.ReadVoltmeter();
    ui_->id105->setText(QString::fromStdString(procedure_.noteText));
  });
  voltmeter->start(250);
  ConnectHelpOkCancel(*this, desk_, *ui_->id111, *ui_->id1, *ui_->id2);
}

PotentialCalibrationDialog::~PotentialCalibrationDialog() = default;

void PotentialCalibrationDialog::ReadEdits() {
  procedure_.offsetText = ui_->id107->text().toStdString();
  procedure_.gainText = ui_->id108->text().toStdString();
  procedure_.potentialText = ui_->id103->text().toStdString();
}

void PotentialCalibrationDialog::Show() {
  ui_->id106->setText(QString::fromStdString(procedure_.heading));
  ui_->id107->setText(QString::fromStdString(procedure_.offsetText));
  ui_->id108->setText(QString::fromStdString(procedure_.gainText));
  ui_->id103->setText(QString::fromStdString(procedure_.potentialText));
  ui_->id105->setText(QString::fromStdString(procedure_.noteText));
  ui_->id104->setCurrentIndex(procedure_.listIndex);
  const bool zero = procedure_.mode() == PotentialCalibrationProcedure::Mode::Zero;
  (zero ? ui_->id101 : ui_->id102)->setChecked(true);
}

void PotentialCalibrationDialog::Execute() {
  ReadEdits();
  DialogFeedback feedback(desk_, *this, *ui_->id106, kTitle);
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CrystalDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "data/QuantityParser.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

QString Shortest(double value) { return QString::fromStdString(ShortestText(value)); }

// The whole text as one number, blanks around it allowed.
bool Number(const QString& text, double& out) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool InRange(const QString& text, double low, double high, double& out) {
  return Number(text, out) && out >= low && out <= high;
}

// The dialog speaks the units of the bench, the file keeps SI: an area in
// cm^2 (1e-4 m^2) and a sensitivity in Hz cm^2/ug (1e-5 Hz m^2/kg: 56.6
// for a 5 MHz crystal).
constexpr double kSquareMetresPerSquareCentimetre = 1e-4;
constexpr double kBenchSensitivityPerSi = 1e-5;
// Areas an electrode has: a tenth of a square millimetre to a palm.
constexpr double kAreaMinCm2 = 0.001, kAreaMaxCm2 = 100;

}  // namespace

CrystalDialog::CrystalDialog(Desk& desk, const CrystalSettings& settings, Apply apply,
                             QWidget* parent)
    : QDialog(parent), desk_(desk), apply_(std::move(apply)) {
  setObjectName(QStringLiteral("CRYSTAL"));
  setWindowTitle(QStringLiteral("Crystal"));
  auto* form = new QFormLayout;
  f0_ = new QLineEdit(Shortest(settings.f0), this);
  f0_->setObjectName(ControlName(CrystalControl::FundamentalFrequency));
  area_ = new QLineEdit(Shortest(settings.area / kSquareMetresPerSquareCentimetre), this);
  area_->setObjectName(ControlName(CrystalControl::ElectrodeArea));
  sensitivity_ = new QLineEdit(
      settings.sensitivity ? Shortest(*settings.sensitivity * kBenchSensitivityPerSi) : QString(), this);
  sensitivity_->setObjectName(ControlName(CrystalControl::Sensitivity));
  sensitivity_->setPlaceholderText(QStringLiteral("computed: %1").arg(
      Shortest(SauerbreySensitivity(settings.f0) * kBenchSensitivityPerSi)));
  connect(f0_, &QLineEdit::textChanged, this, [this](const QString& text) {
    double f0 = 0;
    sensitivity_->setPlaceholderText(
        InRange(text, kCrystalF0Min, kCrystalF0Max, f0)
            ? QStringLiteral("computed: %1").arg(Shortest(SauerbreySensitivity(f0) * kBenchSensitivityPerSi))
            : QString());
  });
  reference_ = new QLineEdit(QString::fromStdString(settings.referenceElectrode), this);
  reference_->setObjectName(ControlName(CrystalControl::ReferenceElectrode));
  reference_->setPlaceholderText(QStringLiteral("none, or e.g. Ag/AgCl"));
  reference_->setMaxLength(int(kReferenceElectrodeMaxLength));
  showMass_ = new QCheckBox(QStringLiteral("Show &mass change (ng/cm2) instead of frequency"), this);
  showMass_->setObjectName(ControlName(CrystalControl::ShowMass));
  showMass_->setChecked(settings.showMass);
  massUpward_ = new QCheckBox(QStringLiteral("Draw a mass &gain upward"), this);
  massUpward_->setObjectName(ControlName(CrystalControl::MassUpward));
  massUpward_->setChecked(settings.massUpward);
  // Wide enough for a sensitivity's 17 digits and the computed hint.
  for (QLineEdit* edit : {f0_, area_, sensitivity_}) edit->setMinimumWidth(220);
  form->addRow(QStringLiteral("&Fundamental frequency (Hz):"), f0_);
  form->addRow(QStringLiteral("Electrode &area (cm2):"), area_);
  form->addRow(QStringLiteral("&Sensitivity (Hz cm2/ug):"), sensitivity_);
  form->addRow(QStringLiteral("&Reference electrode:"), reference_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(DialogButton::Ok));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(DialogButton::Cancel));
  connect(buttons, &QDialogButtonBox::accepted, this, &CrystalDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CrystalDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(showMass_);
  layout->addWidget(massUpward_);
  layout->addWidget(buttons);
  // Typing replaces the value, as in every dialog of the program.
  f0_->selectAll();
  f0_->setFocus();
}

bool CrystalDialog::Collect(CrystalSettings& out, QString& refusal) const {
  CrystalSettings s;
  if (!InRange(f0_->text(), kCrystalF0Min, kCrystalF0Max, s.f0)) {
    refusal = QStringLiteral("Invalid crystal frequency: %1 to %2 Hz")
                  .arg(Shortest(kCrystalF0Min), Shortest(kCrystalF0Max));
    return false;
  }
  double cm2 = 0;
  if (!InRange(area_->text(), kAreaMinCm2, kAreaMaxCm2, cm2)) {
    refusal = QStringLiteral("Invalid electrode area: %1 to %2 cm2").arg(Shortest(kAreaMinCm2), Shortest(kAreaMaxCm2));
    return false;
  }
  s.area = cm2 * kSquareMetresPerSquareCentimetre;
  if (!sensitivity_->text().trimmed().isEmpty()) {
    double v = 0;
    const double low = kCrystalSensitivityMin * kBenchSensitivityPerSi,
                 high = kCrystalSensitivityMax * kBenchSensitivityPerSi;
    if (!InRange(sensitivity_->text(), low, high, v)) {
      refusal = QStringLiteral("Invalid sensitivity: %1 to %2 Hz cm2/ug, or empty").arg(Shortest(low), Shortest(high));
      return false;
    }
    s.sensitivity = v / kBenchSensitivityPerSi;
  }
  s.referenceElectrode = reference_->text().trimmed().toStdString();
  if (const std::string fault = ReferenceElectrodeFault(s.referenceElectrode); !fault.empty()) {
    refusal = QStringLiteral("Invalid reference electrode: it ") + QString::fromStdString(fault);
    return false;
  }
  s.showMass = showMass_->isChecked();
  s.massUpward = massUpward_->isChecked();
  out = s;
  return true;
}

void CrystalDialog::accept() {
  CrystalSettings s;
  QString refusal;
  if (Collect(s, refusal)) {
    const std::string failure = apply_(s);
    if (failure.empty()) {
      QDialog::accept();
      return;
    }
    refusal = QString::fromStdString(failure);
  }
  desk_.Message(this, refusal, windowTitle(), Icon::Exclamation, Buttons::Ok);
}

}  // namespace kavro

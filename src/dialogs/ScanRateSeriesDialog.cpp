// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ScanRateSeriesDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/QuantityParser.h"
#include "method/ParameterRules.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string SeriesRequest::FileOf(std::size_t k) const {
  const std::string name = SeriesFileName(stem, speeds[k]);
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool ReadSeriesFields(const SeriesFields& f, SeriesRequest& out, std::string& refusal, ScanRateSeriesControl* field) {
  SeriesRequest r;
  auto refuse = [&](ScanRateSeriesControl id, const std::string& text) {
    refusal = text;
    if (field) *field = id;
    return false;
  };
  if (!ReadSeriesSpeeds(f.speeds, r.speedTexts, r.speeds, refusal))
    return refuse(ScanRateSeriesControl::Speeds, "Sweep speeds: " + refusal);
  if (!ReadCycles(Trimmed(f.cycles), r.cyclesPerSpeed))
    return refuse(ScanRateSeriesControl::CyclesPerSpeed, "Cycles per speed: a whole number from 1 to 100");
  if (const std::string analysed = Trimmed(f.analysedCycle); !analysed.empty()) {
    long n = 0;
    if (!ConvertInteger(analysed, n) || n < 1 || n > r.cyclesPerSpeed)
      return refuse(ScanRateSeriesControl::AnalysedCycle, "Cycle analysed: a cycle from 1 to " +
                                                              std::to_string(r.cyclesPerSpeed) +
                                                              ", or empty for the last");
    r.analysedCycle = int(n);
  }
  {
    const std::string rest = Trimmed(f.rest);
    char* end = nullptr;
    r.restSeconds = rest.empty() ? 0 : std::strtod(rest.c_str(), &end);
    if (!rest.empty() && (*end != '\0' || !(r.restSeconds >= 0 && r.restSeconds <= 3600)))
      return refuse(ScanRateSeriesControl::Rest, "Rest between runs: seconds from 0 to 3600");
  }
  if (!CoupleFromTexts(f.couple, r.couple, refusal))
    return refuse(ScanRateSeriesControl::Electrons, "Fit parameters: " + refusal);
  r.folder = Trimmed(f.folder);
  r.stem = Trimmed(f.stem);
  if (r.stem.empty() || r.stem.find('/') != std::string::npos)
    return refuse(ScanRateSeriesControl::Stem, "Name stem: a name without a slash (the folder is given on its own)");
  out = std::move(r);
  return true;
}

ScanRateSeriesDialog::ScanRateSeriesDialog(Desk& desk, const QString& methodName, const SeriesFields& f, Check check,
                                           QWidget* parent)
    : QDialog(parent), desk_(desk), check_(std::move(check)) {
  setObjectName(QStringLiteral("SCAN_RATE_SERIES"));
  setWindowTitle(QStringLiteral("Scan-rate series"));
  auto edit = [this](const std::string& text, ScanRateSeriesControl id) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(ControlName(id));
    e->setMinimumWidth(240);
    return e;
  };
  auto* method = new QLabel(methodName, this);
  method->setObjectName(ControlName(ScanRateSeriesControl::Method));
  speeds_ = edit(f.speeds, ScanRateSeriesControl::Speeds);
  cycles_ = edit(f.cycles, ScanRateSeriesControl::CyclesPerSpeed);
  analysedCycle_ = edit(f.analysedCycle, ScanRateSeriesControl::AnalysedCycle);
  analysedCycle_->setPlaceholderText(QStringLiteral("the last"));
  rest_ = edit(f.rest, ScanRateSeriesControl::Rest);
  electrons_ = edit(f.couple.electrons, ScanRateSeriesControl::Electrons);
  area_ = edit(f.couple.area, ScanRateSeriesControl::Area);
  area_->setPlaceholderText(QStringLiteral("fitted"));
  diffusion_ = edit(f.couple.diffusion, ScanRateSeriesControl::Diffusion);
  diffusion_->setPlaceholderText(QStringLiteral("fitted"));
  concentration_ = edit(f.couple.concentration, ScanRateSeriesControl::Concentration);
  temperature_ = edit(f.couple.temperature, ScanRateSeriesControl::Temperature);
  folder_ = edit(f.folder, ScanRateSeriesControl::Folder);
  folder_->setPlaceholderText(QStringLiteral("the start folder"));
  stem_ = edit(f.stem, ScanRateSeriesControl::Stem);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Method:"), method);
  form->addRow(QStringLiteral("&Sweep speeds:"), speeds_);
  form->addRow(QStringLiteral("C&ycles per speed:"), cycles_);
  form->addRow(QStringLiteral("Cycle &analysed:"), analysedCycle_);
  form->addRow(QStringLiteral("&Rest between runs (s):"), rest_);
  form->addRow(QStringLiteral("&n (electrons):"), electrons_);
  form->addRow(QStringLiteral("Ar&ea (cm2):"), area_);
  form->addRow(QStringLiteral("&D (cm2/s):"), diffusion_);
  form->addRow(QStringLiteral("&Concentration (mM):"), concentration_);
  form->addRow(QStringLiteral("&Temperature (C):"), temperature_);
  form->addRow(QStringLiteral("&Folder:"), folder_);
  form->addRow(QStringLiteral("Name s&tem:"), stem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(DialogButton::Ok));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(DialogButton::Cancel));
  connect(buttons, &QDialogButtonBox::accepted, this, &ScanRateSeriesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ScanRateSeriesDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  auto* hint = new QLabel(QStringLiteral("Each speed is an ordinary run into <folder>/<stem>-010mVs.kvr, ...; "
                                         "Stop ends the series and keeps the finished files. The area gives D, "
                                         "D gives the area."),
                          this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addWidget(buttons);
  // Typing replaces the speeds, as in every dialog of the program.
  speeds_->selectAll();
  speeds_->setFocus();
}

SeriesFields ScanRateSeriesDialog::fields() const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  SeriesFields f;
  f.speeds = text(speeds_);
  f.cycles = text(cycles_);
  f.analysedCycle = text(analysedCycle_);
  f.rest = text(rest_);
  f.couple = {text(electrons_), text(area_), text(diffusion_), text(concentration_), text(temperature_)};
  f.folder = text(folder_);
  f.stem = text(stem_);
  return f;
}

QLineEdit* ScanRateSeriesDialog::Edit(ScanRateSeriesControl id) const { return Control<QLineEdit>(*this, id); }

void ScanRateSeriesDialog::accept() {
  SeriesRequest r;
  std::string refusal;
  // The check of the whole request speaks of the speeds or the folder.
  ScanRateSeriesControl field = ScanRateSeriesControl::Speeds;
  if (ReadSeriesFields(fields(), r, refusal, &field)) {
    refusal = check_ ? check_(r) : std::string();
    if (refusal.rfind("Folder", 0) == 0) field = ScanRateSeriesControl::Folder;
  }
  if (refusal.empty()) {
    request_ = std::move(r);
    QDialog::accept();
    return;
  }
  desk_.Message(this, QString::fromStdString(refusal), windowTitle(), Icon::Exclamation, Buttons::Ok);
  // The refused field has the keyboard again, its text selected for
  // typing over.
  if (QLineEdit* e = Edit(field)) {
    e->selectAll();
    e->setFocus();
  }
}

}  // namespace kavro

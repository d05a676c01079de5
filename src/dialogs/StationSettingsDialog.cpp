// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/StationSettingsDialog.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "dialogs/DialogResources.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"
#include "ui_StationSettingsDialog.h"

namespace kavro {

namespace {

// The cell models by the order of the model list; a field lists the models
// that use it as a mask of these bits.
enum ModelBits : unsigned {
  // Each single bit is 1 shifted left by the model's row in the list, so a change of the row order
  // must be made here too.
  kRedox = 1,
  kDeposition = 2,
  kResistor = 4,
  kOpen = 8,
  kElectrode = kRedox | kDeposition,
  kAll = 15,
};

using Field = StationSettingsControl;

// One entry drives loading, enabling and collecting of a number, so a new field needs an entry
// here and a line edit with that id on the form.
struct NumberField {
  Field id;
  const char* key;  // dotted path in the settings file
  double fallback;  // the station's built-in value
  unsigned models;
};

// SI units throughout, as the station reads them.
constexpr NumberField kNumbers[] = {
    {Field::Temperature, "cell.temperature", 298.15, kElectrode},
    {Field::ElectrodeArea, "cell.area", 1e-5, kElectrode},
    {Field::DoubleLayer, "cell.Cdl", 0.2, kElectrode},
    {Field::UncompensatedResistance, "cell.Ru", 100, kElectrode},
    {Field::Resistor, "cell.resistance", 470e3, kResistor},
    {Field::FormalPotential, "cell.couple.E0", -0.1, kElectrode},
    {Field::Electrons, "cell.couple.n", 1, kElectrode},
    {Field::RateConstant, "cell.couple.k0", 0.01, kElectrode},
    {Field::TransferCoefficient, "cell.couple.alpha", 0.5, kElectrode},
    {Field::DiffusionCoefficient, "cell.couple.D", 1e-9, kElectrode},
    {Field::Concentration, "cell.couple.concentration", 0.07, kElectrode},
    {Field::MolarMass, "cell.couple.molarMass", 0.063546, kDeposition},
    {Field::CrystalFrequency, "qcm.f0", 5e6, kAll},
    {Field::ReferenceFrequency, "qcm.reference", 5.01e6, kAll},
    {Field::FrequencyNoise, "qcm.noise", 0, kAll},
    {Field::Drift, "qcm.drift", -0.05, kAll},
    {Field::CurrentNoise, "noise.current", 0, kAll},
    {Field::Seed, "seed", 1, kAll},
};

// The file holds the text of the chosen item, while the fallback is a row number.
struct ChoiceField {
  Field id;
  const char* key;
  int fallback;  // row of the built-in choice
};

constexpr ChoiceField kChoices[] = {
    {Field::Model, "cell.model", 0},  // redox
    {Field::Clock, "clock", 0},       // real
};

// An edit's label is named after it: "label<N>" beside "id<N>".
QLabel* LabelOf(const QWidget& dialog, Field id) {
  // The result is null when the form has no such label, so callers test it.
  return dialog.findChild<QLabel*>(QStringLiteral("label%1").arg(ControlId(id).value()));
}

// "cell.couple.n" steps through "cell" and "couple" and then reads "n". A missing or non-object
// step turns into an empty object, so the result is an undefined value and not an error.
QJsonValue ValueAt(const QJsonObject& root, const QString& key) {
  const QStringList path = key.split(QLatin1Char('.'));
  QJsonObject object = root;
  for (qsizetype i = 0; i + 1 < path.size(); ++i) object = object.value(path[i]).toObject();
  return object.value(path.last());
}

void SetAt(QJsonObject& object, const QStringList& path, qsizetype at, const QJsonValue& value) {
  if (at + 1 == path.size()) {
    object[path[at]] = value;
    return;
  }
  // QJsonObject is a value type, so child is a copy and has to be stored back after the recursion,
  // or the change would be lost. Its other keys survive; a missing or non-object step is replaced
  // by a new object.
  QJsonObject child = object.value(path[at]).toObject();
  SetAt(child, path, at + 1, value);
  object[path[at]] = child;
}

void SetAt(QJsonObject& root, const QString& key, const QJsonValue& value) {
  SetAt(root, key.split(QLatin1Char('.')), 0, value);
}

// Gives the shortest text that reads back as the same double, in the C locale that Collect() also
// parses with.
QString NumberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Whole numbers go into the file without a fraction ("n": 2, "seed": 7),
// as far as a double holds them exactly.
QJsonValue NumberValue(double v) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // The range test also keeps the cast to qint64 defined: a huge whole number such as 1e300 stays
  // a double.
  if (v == std::floor(v) && std::fabs(v) <= kExact) return QJsonValue(qint64(v));
  return QJsonValue(v);
}

}  // namespace

QByteArray StationSettingsText(const QJsonObject& settings) {
  return QJsonDocument(settings).toJson(QJsonDocument::Indented);
}

// A parse error yields a null document, which takes the same path as valid JSON of another kind,
// such as an array.
QJsonObject ParseStationSettings(const QByteArray& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  return doc.isObject() ? doc.object() : QJsonObject();
}

StationSettingsDialog::StationSettingsDialog(Desk& desk, QJsonObject settings, Apply apply,
                                             QWidget* parent)
    : QDialog(parent),
      desk_(desk),
      settings_(std::move(settings)),
      apply_(std::move(apply)) {
  SetUpForm<Ui::StationSettingsDialog>(*this);
  setObjectName(QStringLiteral("SIM_STATION"));
  for (const NumberField& f : kNumbers) {
    const QJsonValue v = ValueAt(settings_, QLatin1String(f.key));
    // A value of the wrong type, such as the string "5", counts as absent and shows the fallback.
    Control<QLineEdit>(*this, f.id)->setText(NumberText(v.isDouble() ? v.toDouble() : f.fallback));
  }
  for (const ChoiceField& c : kChoices) {
    auto* box = Control<QComboBox>(*this, c.id);
    const int row = box->findText(ValueAt(settings_, QLatin1String(c.key)).toString());
    box->setCurrentIndex(row >= 0 ? row : c.fallback);
  }
  // Called once by hand because the signal is connected only afterwards, so the selection made
  // above does not trigger it.
  EnableForModel();
  connect(Control<QComboBox>(*this, Field::Model), &QComboBox::currentIndexChanged, this,
          [this] { EnableForModel(); });
  connect(Control<QPushButton>(*this, DialogButton::Ok), &QPushButton::clicked, this, &QDialog::accept);
  connect(Control<QPushButton>(*this, DialogButton::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

void StationSettingsDialog::EnableForModel() {
  // Row 2 gives 1 << 2 = 4, which is kResistor. With no row selected the index is -1; max() turns
  // it into row 0 and avoids a shift by a negative count.
  const unsigned model = 1u << std::max(0, Control<QComboBox>(*this, Field::Model)->currentIndex());
  for (const NumberField& f : kNumbers) {
    const bool used = (f.models & model) != 0;
    Control<QLineEdit>(*this, f.id)->setEnabled(used);
    if (QLabel* label = LabelOf(*this, f.id)) label->setEnabled(used);
  }
}

bool StationSettingsDialog::Collect(QJsonObject& out, QString& refusal) const {
  // Starting from a copy of settings_ carries over the keys without a control. The result reaches
  // out only at the end, so a refusal leaves the caller's object unchanged.
  QJsonObject s = settings_;
  // Disabled edits are read as well, so the values of the models not chosen stay in the file, and
  // a bad text in one of them is refused too.
  for (const NumberField& f : kNumbers) {
    const QString text = Control<QLineEdit>(*this, f.id)->text();
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse successfully, but JSON has no number for them, hence the separate
    // finite test.
    if (!ok || !std::isfinite(v)) {
      const QLabel* label = LabelOf(*this, f.id);
      refusal = QStringLiteral("%1: \"%2\" is not a number.")
                    .arg(label ? label->text() : QLatin1String(f.key), text);
      return false;
    }
    SetAt(s, QLatin1String(f.key), NumberValue(v));
  }
  // The item texts themselves are written as the values, and the constructor finds the row by the
  // same text, so renaming an item changes what the file holds.
  for (const ChoiceField& c : kChoices)
    SetAt(s, QLatin1String(c.key),
          Control<QComboBox>(*this, c.id)->currentText());
  out = s;
  return true;
}

// A bad edit and a refusal by apply_ end in the same message, with the dialog left open. settings_
// changes only after apply_ has returned an empty text, so it never holds settings that were
// turned down.
void StationSettingsDialog::accept() {
  QJsonObject s;
  QString refusal;
  if (Collect(s, refusal)) {
    const std::string message = apply_(StationSettingsText(s));
    if (message.empty()) {
      settings_ = s;
      QDialog::accept();
      return;
    }
    refusal = QString::fromStdString(message);
  }
  desk_.Message(this, refusal, windowTitle(), Icon::Exclamation, Buttons::Ok);
}

}  // namespace kavro

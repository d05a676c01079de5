// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIM_STATION, caption "Simulated station": the cell model and its
// parameters, the microbalance, the current noise, the clock and the seed
// of the simulated station, edited as the keys of its settings file (JSON,
// SI units). Keys of the file that the dialog does not show ("electrodes",
// "notReady", "rangeErrors") are kept as they are.
//
// OK collects the edits and hands the settings to `apply`, which gives them
// to the station and keeps them; the station's refusal (it names the key)
// is shown and the dialog stays open with the texts as typed.

#include <QByteArray>
#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <string>

namespace kavro {

class Desk;

// The settings as the text of the station's settings file.
QByteArray StationSettingsText(const QJsonObject& settings);
// The settings object of a settings file's text; an empty object for a
// text that is not a JSON object (the built-in settings).
QJsonObject ParseStationSettings(const QByteArray& text);

class StationSettingsDialog : public QDialog {
 public:
  // Gives the station `text` and keeps it: the empty text when the station
  // took it, else the message to show (its refusal, a failed write).
  using Apply = std::function<std::string(const QByteArray& text)>;

  // `settings`: the station's settings file as it stands (empty: the
  // built-in settings); the edits show its values, the defaults elsewhere.
  StationSettingsDialog(Desk& desk, QJsonObject settings, Apply apply, QWidget* parent = nullptr);

  // The settings the edits give, over the keys the dialog does not show.
  // false, with `refusal` naming the field, when an edit holds no number.
  bool Collect(QJsonObject& out, QString& refusal) const;
  // What the last accepted OK handed to the station.
  const QJsonObject& settings() const { return settings_; }

  void accept() override;

 private:
  // Only the fields the chosen cell model uses can be edited.
  void EnableForModel();

  Desk& desk_;
  QJsonObject settings_;
  Apply apply_;
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// Command 606: the simulated station's settings. The dialog's settings are
// first tried by the station on a scratch copy, so a refused value writes
// nothing; accepted ones are written over the station's settings file (the
// one given with --station-config, else kavro-station.json in the start
// directory) and the station is set up from that file.
#include "app/Commands.h"
#include "app/Messages.h"
#include "data/SafeFile.h"
#include "dialogs/DeviceDetectDialog.h"
#include "dialogs/StationSettingsDialog.h"
#include "session/StationDevices.h"

namespace kavro {

namespace {

QJsonObject ReadSettings(const std::string& path) {
  return ParseStationSettings(QByteArray::fromStdString(ReadStationSettingsText(path)));
}

}  // namespace

bool HasSimulatedStationSettings(Station& station) {
  double volts = 0;
  return station.services.HasSettingsFile() && station.services.CellPotential(volts);
}

void SimulatedStationSettings(Context& c) {
  StationServices& station = c.station.services;
  if (!HasSimulatedStationSettings(c.station)) return;
  const std::string previous = station.SettingsFile();
  const std::string target = StationSettingsTarget(c.wb, c.station);
  StationSettingsDialog dialog(
      c.desk, ReadSettings(target),
      [&](const QByteArray& text) {
        return ApplyStationSettings(station, target, previous, std::string_view(text.constData(), std::size_t(text.size())));
      },
      c.shell.Window());
  c.desk.Exec(dialog);
}

// Command 608: the probes take a few seconds (a potentiostat's answers, a
// microbalance's gate and a half) under the wait cursor.
void DetectDevices(Context& c) {
  StationDevices d;
  c.shell.SetWaitCursor(true);
  const bool offered = DetectStationDevices(c.wb, c.station, d);
  c.shell.SetWaitCursor(false);
  if (!offered) return ShowError(c, QStringLiteral("This station has no devices to detect."));
  if (!d.error.empty()) return ShowError(c, QString::fromStdString(d.error));
  DeviceDetectDialog dialog(
      c.desk, d.devices, d.current,
      [&](const DeviceDetectDialog::Choice& chosen) { return WriteStationPorts(c.station, d, chosen); },
      c.shell.Window());
  c.desk.Exec(dialog);
}

}  // namespace kavro

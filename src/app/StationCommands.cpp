// SPDX-License-Identifier: GPL-3.0-or-later
// Command 606: the simulated station's settings. The dialog's settings are
// first tried by the station on a scratch copy, so a refused value writes
// nothing; accepted ones are written over the station's settings file (the
// one given with --station-config, else kavro-station.json in the start
// directory) and the station is set up from that file.
#include <QDir>
#include <QTemporaryFile>

#include "acquisition/FoundDevices.h"
#include "app/Commands.h"
#include "app/Messages.h"
#include "data/SafeFile.h"
#include "dialogs/DeviceDetectDialog.h"
#include "dialogs/StationSettingsDialog.h"

namespace kavro {

namespace {

// Far above any settings file the station reads.
constexpr std::size_t kSettingsLimit = 1 << 20;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The file's text; empty when there is none or it cannot be read.
std::string ReadSettingsText(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (ReadFileStart(path, kSettingsLimit, bytes, reason, Naming::Own) != ReadStatus::Ok) return {};
  return std::string(bytes.begin(), bytes.end());
}

QJsonObject ReadSettings(const std::string& path) {
  return ParseStationSettings(QByteArray::fromStdString(ReadSettingsText(path)));
}

// The station's settings file: the one in force, else the station's own
// name in the settings folder.
std::string SettingsTarget(Context& c) {
  const std::string previous = c.station.services.SettingsFile();
  return previous.empty() ? JoinPath(c.wb.folders.config, c.station.services.SettingsName()) : previous;
}

// The station's message for `text`, or the empty text once it runs on
// `target` holding `text`.
std::string ApplySettings(StationServices& station, const std::string& target,
                          const std::string& previous, const QByteArray& text) {
  QTemporaryFile scratch(
      QDir(QDir::tempPath()).filePath(QStringLiteral("kavro-station-XXXXXX.json")));
  if (!scratch.open() || scratch.write(text) != text.size() || !scratch.flush())
    return "The settings cannot be tried: " + scratch.errorString().toStdString();
  const std::string scratchPath = scratch.fileName().toStdString();
  std::string error;
  // The station names the file it read; the user knows only the target.
  if (!station.Configure(scratchPath, error)) return ReplaceAll(error, scratchPath, target);
  std::string reason;
  const std::string_view bytes(text.constData(), std::size_t(text.size()));
  if (!WriteFileSafely(target, bytes, reason, Naming::Own)) {
    // Back to the settings in force before, which are still on disk.
    std::string ignored;
    if (!station.Configure(previous, ignored)) station.Configure("", ignored);
    return target + " cannot be written: " + reason;
  }
  if (!station.Configure(target, error)) return error;
  return {};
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
  const std::string target = SettingsTarget(c);
  StationSettingsDialog dialog(
      c.desk, ReadSettings(target),
      [&](const QByteArray& text) { return ApplySettings(station, target, previous, text); },
      c.shell.Window());
  c.desk.Exec(dialog);
}

bool DetectStationDevices(Context& c, StationDevices& out) {
  out = {};
  if (!c.station.services.DetectDevices(out.lines)) return false;
  out.target = SettingsTarget(c);
  out.current = SettingsPorts(ReadSettingsText(out.target));
  if (!ParseFoundDevices(out.lines, out.devices, out.error)) out.devices.clear();
  return true;
}

std::string WriteStationPorts(Context& c, const StationDevices& d, const std::map<std::string, std::string>& chosen) {
  std::string text, error;
  if (!SettingsWithPorts(ReadSettingsText(d.target), chosen, text, error))
    return d.target + " is not written over: " + error;
  StationServices& station = c.station.services;
  return ApplySettings(station, d.target, station.SettingsFile(), QByteArray::fromStdString(text));
}

// Command 608: the probes take a few seconds (a potentiostat's answers, a
// microbalance's gate and a half) under the wait cursor.
void DetectDevices(Context& c) {
  StationDevices d;
  c.shell.SetWaitCursor(true);
  const bool offered = DetectStationDevices(c, d);
  c.shell.SetWaitCursor(false);
  if (!offered) return ShowError(c, QStringLiteral("This station has no devices to detect."));
  if (!d.error.empty()) return ShowError(c, QString::fromStdString(d.error));
  DeviceDetectDialog dialog(
      c.desk, d.devices, d.current,
      [&](const DeviceDetectDialog::Choice& chosen) { return WriteStationPorts(c, d, chosen); },
      c.shell.Window());
  c.desk.Exec(dialog);
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// Command 606: the simulated station's settings. The dialog's settings are
// first tried by the station on a scratch copy, so a refused value writes
// nothing; accepted ones are written over the station's settings file (the
// one given with --station-config, else kavro-station.json in the start
// directory) and the station is set up from that file.
#include <QDir>
#include <QTemporaryFile>

#include "app/Commands.h"
#include "data/SafeFile.h"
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

QJsonObject ReadSettings(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (ReadFileStart(path, kSettingsLimit, bytes, reason, Naming::Own) != ReadStatus::Ok) return {};
  return ParseStationSettings(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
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
  const std::string target =
      previous.empty() ? JoinPath(c.wb.folders.config, station.SettingsName()) : previous;
  StationSettingsDialog dialog(
      c.desk, ReadSettings(target),
      [&](const QByteArray& text) { return ApplySettings(station, target, previous, text); },
      c.shell.Window());
  c.desk.Exec(dialog);
}

}  // namespace kavro

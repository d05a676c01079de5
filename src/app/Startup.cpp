// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include <QDir>

#include "app/Commands.h"
#include "acquisition/RunRegisters.h"
#include "app/Messages.h"
#include "app/OptionItems.h"
#include "data/CalibrationFile.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "data/SettingsRanges.h"
#include "resources/StatusField.h"

namespace kavro {

namespace {

std::string CurrentDirectory() { return QDir::currentPath().toStdString(); }

}  // namespace

void LoadSettings(Context& c) {
  Workbench& wb = c.wb;
  wb.table = SettingsRecord::Defaults();
  std::string error;
  // Refused: the defaults stay and the file is not touched. Loaded: a field
  // out of its range is replaced by its default, in memory only.
  switch (LoadSettingsFile(wb.folders.config, wb.table, error)) {
    case LoadResult::Refused: ShowError(c, QString::fromStdString(error)); break;
    case LoadResult::Absent: break;
    case LoadResult::Loaded: {
      const ModuleNumbering modules{c.station.sampl.FirstInput(), c.station.sampl.LastInput(),
                                    c.station.herza.FirstInput(), c.station.herza.LastInput(),
                                    c.station.herza.FirstRange(), c.station.herza.LastRange()};
      const std::vector<std::string> lines = DefaultOutOfRange(wb.table, modules);
      if (!lines.empty())
        ShowError(c, QString::fromStdString(OutOfRangeMessage(SettingsPath(wb.folders.config), lines)));
      break;
    }
  }
  wb.parameters = wb.table.methods[wb.table.currentMethod];
  wb.displaySettings = wb.table.displaySettings;
  wb.writtenTable = wb.table;
}

void InitCalibration(Context& c) {
  std::string error;
  switch (LoadCalibrationFile(c.wb.folders.data, c.wb.calibration, error)) {
    case LoadResult::Refused: ShowError(c, QString::fromStdString(error)); break;
    case LoadResult::Absent: break;
    case LoadResult::Loaded:
      if (const std::vector<std::string> lines = DefaultOutOfRange(c.wb.calibration); !lines.empty())
        ShowError(c, QString::fromStdString(OutOfRangeMessage(CalibrationPath(c.wb.folders.data), lines)));
      break;
  }
}

void ConstructState(Context& c) {
  c.wb.startDirectory = CurrentDirectory();
  std::string problem;
  c.wb.folders = DecideProgramFolders(c.wb.startDirectory, &problem);
  if (!problem.empty()) ShowError(c, QString::fromStdString(problem));
  LoadSettings(c);
  InitCalibration(c);
  DeriveAll(c.wb.parameters, c.wb.derived);
  c.wb.run.latestFrequency = c.wb.derived.baseFrequency;
  // Temporaries of saves here that a killed Kavro left behind.
  RemoveStaleTemporaries(c.wb.startDirectory);
  if (!c.wb.folders.startFolder) {
    RemoveStaleTemporaries(c.wb.folders.config);
    RemoveStaleTemporaries(c.wb.folders.data);
  }
  // And those of the reports, made in the temporary folder.
  RemoveStaleTemporaries(QDir::tempPath().toStdString());
  LoadCrystal(c);
  LoadView(c);
}

void LoadView(Context& c) {
  Workbench& wb = c.wb;
  wb.view = ViewSettings{};
  std::string error;
  wb.viewRefused = LoadViewSettings(JoinPath(wb.folders.config, kViewSettingsName), wb.view, error,
                                    Naming::Own) == LoadResult::Refused;
  if (wb.viewRefused) ShowError(c, QString::fromStdString(error));
}

void LoadCrystal(Context& c) {
  Workbench& wb = c.wb;
  wb.crystal = CrystalSettings{};
  std::string error;
  wb.crystalRefused =
      LoadCrystalSettings(CrystalSettingsPath(wb.folders.config, wb.crystalSettingsFile),
                          wb.crystal, error, CrystalSettingsNaming(wb.crystalSettingsFile)) ==
      LoadResult::Refused;
  // Refused: the defaults stay and the file is not touched.
  if (wb.crystalRefused) ShowError(c, QString::fromStdString(error));
}

void SetUpWindow(Context& c) {
  Workbench& wb = c.wb;
  for (int n = 2; n <= 4; ++n)
    if (!c.station.posta.SupportsElectrodes(static_cast<uint8_t>(n)))
      c.shell.DeleteMenuItem(ElectrodeItem(n));
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
  // The ranges of kavro.ini leave both named.
  if (const auto item = MenuItemOf(wb.displaySettings.analysisMode)) c.shell.CheckMenuItem(*item, true);
  if (const auto item = MenuItemOf(wb.displaySettings.frequencySource)) c.shell.CheckMenuItem(*item, true);
  wb.measurement.dataModified = false;
  wb.measurement.untitled = true;
  wb.measurement.saveFilterIndex = 1;
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(wb.parameters.sweepSpeedText.str()));
  for (int i = 1; i <= wb.table.lastMethodIndex; ++i)
    c.shell.InsertMenuItemBefore(MethodItem(i - 1), MethodItem(i), QStringLiteral(" "));
  SelectMethod(c);
  c.shell.CheckMenuItem(Command::FollowRun, wb.view.followRun);
  c.shell.CheckMenuItem(Command::ShowLegend, wb.view.legend);
  ComputeDampingWeights(wb.run, wb.displaySettings.dampingPercent);
}

}  // namespace kavro

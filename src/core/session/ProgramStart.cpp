// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ProgramStart.h"

#include "acquisition/RunRegisters.h"
#include "data/CalibrationFile.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "data/SettingsRanges.h"

namespace kavro {

namespace {

// kavro.ini from the settings folder: the methods table, parameters and
// display settings, or the defaults when absent. A field outside the
// limits the station's modules give is replaced by its default in memory
// only, and said.
void LoadSettings(Workbench& wb, Station& station, Notices& notices) {
  wb.table = SettingsRecord::Defaults();
  std::string error;
  // Refused: the defaults stay and the file is not touched. Loaded: a field
  // out of its range is replaced by its default, in memory only.
  switch (LoadSettingsFile(wb.folders.config, wb.table, error)) {
    case LoadResult::Refused: notices.Tell(error); break;
    case LoadResult::Absent: break;
    case LoadResult::Loaded: {
      const ModuleNumbering modules{station.sampl.FirstInput(), station.sampl.LastInput(),
                                    station.herza.FirstInput(), station.herza.LastInput(),
                                    station.herza.FirstRange(), station.herza.LastRange()};
      const std::vector<std::string> lines = DefaultOutOfRange(wb.table, modules);
      if (!lines.empty()) notices.Tell(OutOfRangeMessage(SettingsPath(wb.folders.config), lines));
      break;
    }
  }
  wb.parameters = wb.table.methods[wb.table.currentMethod];
  wb.displaySettings = wb.table.displaySettings;
  wb.writtenTable = wb.table;
}

// posta.cal from the data folder, or neutral constants when absent.
void InitCalibration(Workbench& wb, Notices& notices) {
  std::string error;
  switch (LoadCalibrationFile(wb.folders.data, wb.calibration, error)) {
    case LoadResult::Refused: notices.Tell(error); break;
    case LoadResult::Absent: break;
    case LoadResult::Loaded:
      if (const std::vector<std::string> lines = DefaultOutOfRange(wb.calibration); !lines.empty())
        notices.Tell(OutOfRangeMessage(CalibrationPath(wb.folders.data), lines));
      break;
  }
}

// kavro-view.json in the settings folder; refused: defaults, viewRefused.
void LoadView(Workbench& wb, Notices& notices) {
  wb.view = ViewSettings{};
  std::string error;
  wb.viewRefused = LoadViewSettings(JoinPath(wb.folders.config, kViewSettingsName), wb.view, error,
                                    Naming::Own) == LoadResult::Refused;
  if (wb.viewRefused) notices.Tell(error);
}

// kavro-crystal.json or the file named by crystalSettingsFile; refused:
// defaults, crystalRefused.
void LoadCrystal(Workbench& wb, Notices& notices) {
  wb.crystal = CrystalSettings{};
  std::string error;
  wb.crystalRefused =
      LoadCrystalSettings(CrystalSettingsPath(wb.folders.config, wb.crystalSettingsFile), wb.crystal, error,
                          CrystalSettingsNaming(wb.crystalSettingsFile)) == LoadResult::Refused;
  // Refused: the defaults stay and the file is not touched.
  if (wb.crystalRefused) notices.Tell(error);
}

}  // namespace

void StartWorkbench(Workbench& wb, Station& station, Notices& notices) {
  wb.startDirectory = CurrentFolder();
  std::string problem;
  wb.folders = DecideProgramFolders(wb.startDirectory, &problem);
  if (!problem.empty()) notices.Tell(problem);
  LoadSettings(wb, station, notices);
  InitCalibration(wb, notices);
  DeriveAll(wb.parameters, wb.derived);
  wb.run.latestFrequency = wb.derived.baseFrequency;
  // Temporaries of saves here that a killed Kavro left behind.
  RemoveStaleTemporaries(wb.startDirectory);
  if (!wb.folders.startFolder) {
    RemoveStaleTemporaries(wb.folders.config);
    RemoveStaleTemporaries(wb.folders.data);
  }
  // And those of the reports, made in the temporary folder.
  RemoveStaleTemporaries(TemporaryFolder());
  LoadCrystal(wb, notices);
  LoadView(wb, notices);
  ComputeDampingWeights(wb.run, wb.displaySettings.dampingPercent);
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the main window owns, grouped by what it belongs to. The
// command handlers take the records they need; the window composes them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/RunRegisters.h"
#include "analysis/AnalysisStretch.h"
#include "data/CalibrationTables.h"
#include "data/CrystalSettings.h"
#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "data/Overlay.h"
#include "data/ProgramFolders.h"
#include "data/PointCollection.h"
#include "data/QuantityParser.h"
#include "data/SettingsRecord.h"
#include "data/ViewSettings.h"

namespace kavro {

// The measurement in memory and its file.
struct Measurement {
  PointCollection points;
  bool dataModified = false;  // the points are not saved
  bool untitled = true;       // no file name yet: Save asks for one
  std::string fileName;       // name without directory
  std::string filePath;       // full path of that file (valid while !untitled)
  int saveFilterIndex = 1;    // 1 .kvr, 2 .txt, 3 .csv
  uint64_t ignoredBytes = 0;  // after the method record of the file opened, not read
  // The parameters the file holds (valid while !untitled): what Save writes
  // of the measurement's own (its description, base frequency and axes) is
  // compared with them.
  MethodParameters savedParameters = MethodParameters::Defaults();
  // An opened file without points: no frequency of it to take as the base.
  bool noPointFrequency = false;
  // The current (A) the converter's end codes read in the run's range, for
  // the peaks' "at the converter's limit". A file holds no such figure: 0
  // (unknown) for a measurement opened from one.
  long double currentLimit = 0;
  // The background stretch picked on the graph (Shift+Ctrl-click): taken
  // off the analyses of these points and gone with them.
  std::optional<Background> background;
  // The method the points were measured with (the run's at its start, the
  // file's when opened); none while there is no measurement. Its
  // potentials, sweep speed, step, cycles and electrodes are the
  // measurement's own: Range and Work > Measurement edit the next run's.
  std::optional<MethodParameters> measuredWith;
  // The station the points were measured on, as it names itself ("USB
  // potentiostat 10V_microAmpV0.2"): a run's. A file does not record it,
  // so a measurement opened or recovered from one has none (empty).
  std::string station;
};

// What Save, the exports and the report write of the measurement: the run's
// parameters as measured, with the texts the window edits for the
// measurement itself (its description, base frequency and axes) as they
// are now. No measurement: the method as it stands.
inline MethodParameters MeasurementParameters(const Measurement& m, const MethodParameters& now) {
  if (!m.measuredWith) return now;
  MethodParameters p = *m.measuredWith;
  p.description = now.description;
  p.baseFrequencyText = now.baseFrequencyText;
  p.currentMinText = now.currentMinText;
  p.currentMaxText = now.currentMaxText;
  p.frequencyMinText = now.frequencyMinText;
  p.frequencyMaxText = now.frequencyMaxText;
  return p;
}

// The derived quantities of MeasurementParameters: the potentials and the
// sweep speed as measured, the axes and the base frequency as now.
inline DerivedQuantities MeasurementDerived(const Measurement& m, const MethodParameters& now,
                                            const DerivedQuantities& derived) {
  DerivedQuantities d = derived;
  if (!m.measuredWith) return d;
  const MethodParameters p = MeasurementParameters(m, now);
  DerivePotentials(PotentialTexts::Of(p), d);
  d.potentialAxis = derived.potentialAxis;
  d.potentialAxisTexts[0] = derived.potentialAxisTexts[0];
  d.potentialAxisTexts[1] = derived.potentialAxisTexts[1];
  if (!ParseSweepSpeed(p.sweepSpeedText.str(), d.sweepSpeed)) d.sweepSpeed = 0;
  return d;
}

// Whether Save would write something of the measurement the file does not
// hold: points not saved, or a description, base frequency or axis changed
// since the file was opened or saved. (The potentials, the sweep speed,
// the step, the cycles and the electrodes are the next run's method.)
inline bool Unsaved(const Measurement& m, const MethodParameters& p) {
  if (m.dataModified) return true;
  if (m.untitled) return false;
  // The texts as read: bytes after a terminator are no part of them.
  const MethodParameters& s = m.savedParameters;
  return p.description.str() != s.description.str() || p.baseFrequencyText.str() != s.baseFrequencyText.str() ||
         p.currentMinText.str() != s.currentMinText.str() || p.currentMaxText.str() != s.currentMaxText.str() ||
         p.frequencyMinText.str() != s.frequencyMinText.str() || p.frequencyMaxText.str() != s.frequencyMaxText.str();
}

struct Workbench {
  // methods, methodNames, lastMethodIndex, currentMethod; its
  // displaySettings member is the copy that "&Config write" stores.
  SettingsRecord table = SettingsRecord::Defaults();
  // The record as kavro.ini holds it: read at start (the defaults where none
  // was read) and renewed by every write; Exit asks when the record to
  // write differs from it.
  SettingsRecord writtenTable = SettingsRecord::Defaults();
  MethodParameters parameters = MethodParameters::Defaults();
  DisplaySettings displaySettings = DisplaySettings::Defaults();
  CalibrationTables calibration = CalibrationTables::Neutral();
  DerivedQuantities derived;
  Measurement measurement;
  RunRegisters run;
  std::string startDirectory;  // current directory when the window was made
  // Where kavro.ini, posta.cal, the journal and the JSON settings are:
  // decided once at construction (DecideProgramFolders).
  ProgramFolders folders;
  CrystalSettings crystal;
  // --crystal-config; empty: kavro-crystal.json in folders.config.
  std::string crystalSettingsFile;
  bool crystalRefused = false;  // the file was there but refused (reported); defaults in use
  // kavro-view.json in folders.config; a refused file (reported)
  // leaves the defaults and is not written over by "&Config write".
  ViewSettings view;
  bool viewRefused = false;
  // File > Overlay...: files drawn beside the measurement, at most
  // kMaxOverlays; File > Clear overlays empties the list.
  std::vector<Overlay> overlays;
};

// The method in slot `slot` of the table becomes the current one (as its
// item in the Methods menu makes it): its parameters, and the numbers
// derived from them.
inline void UseMethod(Workbench& wb, int slot) {
  wb.table.currentMethod = static_cast<uint8_t>(slot);
  wb.parameters = wb.table.methods[wb.table.currentMethod];
  DeriveAll(wb.parameters, wb.derived);
}

}  // namespace kavro

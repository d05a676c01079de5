#pragma once
// Everything the main window owns, grouped by what it belongs to. The
// command handlers take the records they need; the window composes them.

#include <cstdint>
#include <string>

#include "data/CalibrationTables.h"
#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"
#include "data/SettingsRecord.h"

namespace kavro {

// The measurement in memory and its file.
struct Measurement {
  PointCollection points;
  bool dataModified = false;  // the points are not saved
  bool untitled = true;       // no file name yet: Save asks for one
  std::string fileName;       // name without directory
  int saveFilterIndex = 1;    // 1 .kvr, 2 .txt
};

// Registers of the run and of the frequency smoothing.
struct RunRegisters {
  long double timePerPoint = 0;      // seconds per potential step
  long double nominalDuration = 0;   // seconds
  long double measuredDuration = 0;  // seconds
  uint64_t stepCounter = 0;
  uint8_t cycleNumber = 0;
  long double lastCurrent = 0;       // amperes
  long double dampingWeight = 0;     // damping / 100
  long double freshWeight = 1;       // 1 - dampingWeight
  long double latestFrequency = 0;   // smoothed, hertz
  long double rawFrequency = 0;      // latest meter reading, hertz
  uint8_t timerChannel = 0;          // CLOKK channel of the last claim
};

struct Workbench {
  // methods, methodNames, lastMethodIndex, currentMethod; its
  // displaySettings member is the copy that "&Config write" stores.
  SettingsRecord table = SettingsRecord::Defaults();
  MethodParameters parameters = MethodParameters::Defaults();
  DisplaySettings displaySettings = DisplaySettings::Defaults();
  CalibrationTables calibration = CalibrationTables::Neutral();
  DerivedQuantities derived;
  Measurement measurement;
  RunRegisters run;
  std::string startDirectory;  // current directory when the window was made
};

}  // namespace kavro

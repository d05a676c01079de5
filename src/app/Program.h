// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's start: binding of the station and the main window, shown.

#include <QStringList>
#include <memory>
#include <string>

#include "session/StationBinding.h"

namespace kavro {

class Desk;
class MainWindow;

// A started program: the station, the desk and the main window, shown.
struct StartedProgram {
  std::unique_ptr<BoundStation> bound;
  std::unique_ptr<Desk> desk;
  std::unique_ptr<MainWindow> window;
  ~StartedProgram();
};

// The window's command line: the station, its settings file, and a
// measurement file to open (absolute; empty: none).
struct WindowArguments {
  std::string stationDirectory;  // empty: the simulated station
  std::string stationSettings;   // empty: kavro-station.json here, if any
  std::string crystalSettings;   // empty: kavro-crystal.json here, if any
  std::string measurementFile;
};
// Reads `args` (the program's name first). false, with the usage printed,
// for an argument it does not understand.
bool ParseWindowArguments(const QStringList& args, WindowArguments& out);

// Everything of the start after the application object exists: the
// arguments (QApplication::arguments()), the station binding, the main
// window, shown, and opened on the measurement file named. false when the program must not go on, with the process
// exit code in `exitCode` (the reason has been reported).
bool StartProgram(StartedProgram& out, int& exitCode);

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "args/CommandLine.h"
#include "app/Commands.h"
#include "app/MainWindow.h"
#include "ui/QtDesk.h"

namespace kavro {

namespace {

constexpr const char* kUsage =
    "usage: kavro [--station NAME|DIR] [--station-config FILE] [--crystal-config FILE] "
    "[FILE.kvr]\n";

// Says why the program does not start: always on stderr, and in a box when
// there is a screen to show it on.
void ReportStartFailure(const std::string& text) {
  // stderr gets the text first, so the reason is on record even when no box follows or while the
  // box waits for its click.
  std::fprintf(stderr, "kavro: %s\n", text.c_str());
  // qApp is null until the application object exists, and no box can be made without it. On the
  // offscreen and minimal platforms nobody could close a modal box, and the start would hang
  // there.
  if (qApp && QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal")) {
    QMessageBox::critical(nullptr, QStringLiteral("Kavro"), QString::fromStdString(text));
  }
}

}  // namespace

bool ParseWindowArguments(const QStringList& args, WindowArguments& out) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < args.size(); ++i) words.push_back(args[i].toStdString());
  ParsedArguments parsed;
  std::string error;
  // The checks inside run only on arguments that parsed, and report through the same string, so
  // line order decides which text is shown: with an empty option value and two files, the message
  // about the files replaces the one about the value.
  if (ParseArguments(words, StationOptions(), parsed, error)) {
    for (const auto& [name, value] : parsed.values)
      if (value.empty()) error = name + " needs a value";
    if (parsed.files.size() > 1)
      error = "one measurement file only: " + parsed.files[0] + ", " + parsed.files[1];
    else if (parsed.files.size() == 1 && parsed.files[0].empty())
      error = "the measurement file's name is empty";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "kavro: %s\n%s", error.c_str(), kUsage);
    return false;
  }
  // `out` is written only at the end, so a caller that gets false finds it unchanged.
  WindowArguments o;
  o.stationDirectory = parsed.Value("--station");
  o.stationSettings = parsed.Value("--station-config");
  o.crystalSettings = parsed.Value("--crystal-config");
  // Made absolute: the window remembers its directory for the file dialogs.
  if (!parsed.files.empty())
    o.measurementFile = QFileInfo(QString::fromStdString(parsed.files[0])).absoluteFilePath().toStdString();
  out = o;
  return true;
}

// Defined here because the header only forward-declares Desk and MainWindow, and unique_ptr needs
// the complete types to delete them.
StartedProgram::~StartedProgram() {
  // The window goes before the desk and the station it uses.
  window.reset();
  desk.reset();
  bound.reset();
}

// Fills `out` in the order of dependence: station, desk, then the window built on both. The exit
// code is 2 for a bad command line, 1 for a station that cannot be bound, and 0 once the window is
// up.
bool StartProgram(StartedProgram& out, int& exitCode) {
  WindowArguments options;
  if (!ParseWindowArguments(QApplication::arguments(), options)) {
    exitCode = 2;
    return false;
  }
  std::string error;
  out.bound = BindStation(options.stationDirectory, options.stationSettings, error);
  if (!out.bound) {
    ReportStartFailure(error);
    exitCode = 1;
    return false;
  }
  out.desk = std::make_unique<QtDesk>();
  out.window = std::make_unique<MainWindow>(*out.desk, out.bound->station(), nullptr,
                                            options.crystalSettings);
  out.window->show();
  // The start counts as done whatever comes of opening the file: exitCode is 0 either way.
  if (!options.measurementFile.empty()) OpenGivenMeasurement(out.window->context(), options.measurementFile);
  exitCode = 0;
  return true;
}

}  // namespace kavro

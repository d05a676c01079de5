// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start, up to the main window's first frame.
#include <QApplication>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "startup_bench_shown.h"

int main(int argc, char** argv) {
  // As RunProgram does it.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KAVRO"));
  kavro::StartedProgram program;
  int exitCode = 0;
  if (!kavro::StartProgram(program, exitCode)) return exitCode;
  ReportFirstFrameAndExit(*program.window);
}

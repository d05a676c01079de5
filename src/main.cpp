// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the window, or the command line for a subcommand. The two
// share the core and nothing of each other; only this start knows both.
#include <QApplication>
#include <cstdio>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "resources/ApplicationName.h"
#include "cli/Cli.h"
#include "data/SafeFile.h"

namespace kavro {
namespace {

int RunProgram(int argc, char** argv) {
  // A kill in the middle of a save takes its temporary file along.
  InstallTemporaryCleanup();
  // Subcommands, help and unknown arguments need no display.
  if (!IsWindowInvocation(argc, argv)) return RunCommandLine(argc, argv);
  // Without any display Qt would abort inside the application object with
  // a message about platform plugins; say plainly what is missing instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("kavro: no display to open the window on (DISPLAY is not set); \"kavro run\" measures "
               "without one, \"kavro --help\" lists the command line\n",
               stderr);
    return 1;
  }
  QApplication app(argc, argv);
  NameApplication();
  StartedProgram program;
  int exitCode = 0;
  if (!StartProgram(program, exitCode)) return exitCode;
  return QApplication::exec();
}

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) { return kavro::RunProgram(argc, argv); }

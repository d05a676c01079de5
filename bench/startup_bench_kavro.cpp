// The program's own start, up to the shown main window.
#include <QApplication>

#include "app/FontPreload.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "startup_bench_shown.h"

int main(int argc, char** argv) {
  // As RunProgram does it.
  kavro::BeginFontPreload();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KAVRO"));
  kavro::StartedProgram program;
  int exitCode = 0;
  if (!kavro::StartProgram(program, exitCode)) return exitCode;
  ReportShownAndExit(*program.window);
}

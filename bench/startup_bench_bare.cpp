// The baseline: a bare Qt program that shows an empty QMainWindow.
#include <QApplication>
#include <QMainWindow>

#include "startup_bench_shown.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  ReportShownAndExit(window);
}

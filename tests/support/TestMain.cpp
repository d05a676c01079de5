// The main() of every test program: a QApplication (offscreen unless the
// environment names a platform) around the GoogleTest run, so widget and
// dialog tests need no set-up of their own. A test program that defines
// its own main() takes precedence over this one.
//
// Each test process gets a holder file of the simulated station of its
// own, so tests that ctest runs side by side never see each other's claims
// (a test about two programs sharing one station names a file itself).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir stationState;
  if (qEnvironmentVariableIsEmpty("KAVRO_STATION_STATE") && stationState.isValid())
    setenv("KAVRO_STATION_STATE", stationState.filePath("station.state").toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

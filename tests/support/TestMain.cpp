// The main() of every test program: a QApplication (offscreen unless the
// environment names a platform) around the GoogleTest run, so widget and
// dialog tests need no set-up of their own. A test program that defines
// its own main() takes precedence over this one.
//
// Each test process keeps everything temporary under one directory of its
// own, removed when it ends: TMPDIR points there, so the scratch folders of
// tests, of the child processes they start and of death tests' children
// (which end by a signal and never clean up) go with it. A child started
// by a test finds the variables set and keeps its parent's directory.
// The simulated station's holder file lives there too, so tests that ctest
// runs side by side never see each other's claims (a test about two
// programs sharing one station names a file itself).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::optional<QTemporaryDir> scratch;
  if (qEnvironmentVariableIsEmpty("KAVRO_TEST_SCRATCH")) {
    scratch.emplace(QDir::tempPath() + "/kavro-tests-XXXXXX");
    if (scratch->isValid()) {
      const QByteArray path = scratch->path().toLocal8Bit();
      setenv("KAVRO_TEST_SCRATCH", path.constData(), 1);
      setenv("TMPDIR", path.constData(), 1);
      if (qEnvironmentVariableIsEmpty("KAVRO_STATION_STATE"))
        setenv("KAVRO_STATION_STATE", (path + "/station.state").constData(), 1);
    }
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The main() of every test program: a QApplication (offscreen unless the
// environment names a platform) around the GoogleTest run, so widget and
// dialog tests need no set-up of their own. A test program that defines
// its own main() takes precedence over this one.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

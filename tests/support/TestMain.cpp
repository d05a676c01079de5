// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of the test programs of the window, its dialogs, the graph,
// the printout, the drivers and the command line: a QApplication
// (offscreen unless the environment names a platform) around the
// GoogleTest run, so widget and dialog tests need no set-up of their own,
// in a scratch directory of the process's own (TestScratch). A test
// program that defines its own main() takes precedence over this one.

#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestScratch.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kavro::test::TestScratch scratch;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of the test programs that need no Qt (the data and the
// acquisition tests): the GoogleTest run in a scratch directory of the
// process's own.

#include <gtest/gtest.h>

#include "support/TestScratch.h"

int main(int argc, char** argv) {
  kavro::test::TestScratch scratch;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

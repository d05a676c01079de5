// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The temporary directory of one test process.
//
// Each test process keeps everything temporary under one directory of its
// own, removed when it ends: TMPDIR points there, so the scratch folders of
// tests, of the child processes they start and of death tests' children
// (which end by a signal and never clean up) go with it. A child started
// by a test finds the variables set and keeps its parent's directory.
// The simulated station's holder file lives there too, so tests that ctest
// runs side by side never see each other's claims (a test about two
// programs sharing one station names a file itself).

#include <string>

namespace kavro::test {

class TestScratch {
 public:
  // Makes the directory and sets KAVRO_TEST_SCRATCH, TMPDIR, HOME and the
  // XDG settings and data folders (under home/ there) and, unless set,
  // KAVRO_STATION_STATE, when KAVRO_TEST_SCRATCH is not set already.
  TestScratch();
  // Removes the directory this object made, with everything in it.
  ~TestScratch();
  TestScratch(const TestScratch&) = delete;
  TestScratch& operator=(const TestScratch&) = delete;

 private:
  std::string made_;
};

}  // namespace kavro::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestScratch.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kavro::test {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

TestScratch::TestScratch() {
  if (IsSet("KAVRO_TEST_SCRATCH")) return;
  std::string pattern = std::string(IsSet("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kavro-tests-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;  // the tests then use the system's directory
  made_ = pattern;
  setenv("KAVRO_TEST_SCRATCH", made_.c_str(), 1);
  setenv("TMPDIR", made_.c_str(), 1);
  if (!IsSet("KAVRO_STATION_STATE")) setenv("KAVRO_STATION_STATE", (made_ + "/station.state").c_str(), 1);
  // A test whose folder holds none of the program's files would otherwise
  // write kavro.ini and the journal into the real home's XDG folders.
  setenv("HOME", (made_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (made_ + "/home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (made_ + "/home/.local/share").c_str(), 1);
}

TestScratch::~TestScratch() {
  if (made_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(made_, ignored);
}

}  // namespace kavro::test

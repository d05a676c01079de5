// SPDX-License-Identifier: GPL-3.0-or-later
// The driver libraries come only from the directory given with --station
// or from the program's own installation: a library missing there is not
// looked for in the current directory, and neither the program nor the
// simulated station's libraries name a search path that the current
// directory could answer (an empty or relative run path).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/DriverStation.h"
#include "DriverTestSupport.h"

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

TEST(DriverSource, AModuleMissingFromTheStationDirectoryIsNotTakenFromTheCurrentOne) {
  TempDir station, current;
  for (const char* m : {"SAMPL", "VOUT", "POSTA", "CLOKK", "HERZA"}) {
    const std::string name = std::string("lib") + m + ".so";
    fs::copy_file(TestDriverDir() + "/" + name, current.File(name));
    if (std::string(m) != "POSTA") fs::copy_file(TestDriverDir() + "/" + name, station.File(name));
  }
  const fs::path before = fs::current_path();
  fs::current_path(current.path());
  std::string error;
  auto bound = DriverStation::Bind(station.path(), &error);
  // A bare or relative directory is the user's own choice: "." is the one
  // way to mean the current directory.
  std::string relativeError;
  auto fromDot = DriverStation::Bind(".", &relativeError);
  fs::current_path(before);
  EXPECT_EQ(bound, nullptr);
  EXPECT_NE(error.find("libPOSTA.so"), std::string::npos) << error;
  EXPECT_NE(error.find(station.path()), std::string::npos) << error;
  EXPECT_NE(fromDot, nullptr) << relativeError;
}

// RUNPATH and RPATH entries of an ELF file, as readelf shows them.
std::vector<std::string> RunPaths(const std::string& file) {
  std::vector<std::string> entries;
  const std::string command = "readelf -d '" + file + "' 2>/dev/null";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {"(readelf failed)"};
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    if (s.find("(RUNPATH)") == std::string::npos && s.find("(RPATH)") == std::string::npos) continue;
    const std::size_t open = s.find('['), close = s.rfind(']');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::stringstream list(s.substr(open + 1, close - open - 1));
    std::string entry;
    // A trailing or doubled ':' is an empty entry: the current directory.
    while (std::getline(list, entry, ':')) entries.push_back(entry);
    if (!s.empty() && s[close - 1] == ':') entries.push_back("");
  }
  ::pclose(p);
  return entries;
}

TEST(DriverSource, NoSearchPathLeadsToTheCurrentDirectory) {
  std::vector<std::string> files;
  if (fs::exists(KAVRO_BINARY_DIR "/bin/kavro")) files.push_back(KAVRO_BINARY_DIR "/bin/kavro");
  for (const auto& e : fs::directory_iterator(SimStationDir()))
    if (e.path().extension() == ".so") files.push_back(e.path().string());
  ASSERT_GE(files.size(), 5u);
  for (const std::string& f : files)
    for (const std::string& entry : RunPaths(f)) {
      SCOPED_TRACE(f);
      EXPECT_TRUE(entry.rfind("$ORIGIN", 0) == 0 || (!entry.empty() && entry[0] == '/')) << "'" << entry << "'";
    }
}

}  // namespace
}  // namespace kavro::test

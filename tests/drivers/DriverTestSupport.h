// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths and helpers shared by the driver tests: the built drivers, a
// private temporary directory, and running station_probe as a second
// program.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/DriverStation.h"

namespace kavro::test {

inline std::string SimStationDir() { return KAVRO_STATION_ROOT "/station-sim"; }
inline std::string TestDriverDir() { return KAVRO_BINARY_DIR "/testdrivers/fixed"; }
inline std::string TestDriverVariant(const std::string& name) {
  return KAVRO_BINARY_DIR "/testdrivers/variants/lib" + name + ".so";
}
inline std::string ProbePath() { return KAVRO_BINARY_DIR "/testdrivers/station_probe"; }

// A fresh directory under the system's temporary directory, removed with
// its files when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// A station directory of symbolic links: the five test drivers, with
// `replace` = {module, library path} swapped in, or a module left out
// when the library path is empty.
void MakeStationDir(const TempDir& dir, const std::string& module, const std::string& library);

struct ProbeResult {
  int exitCode = -1;
  std::string output;
};

// Runs station_probe with `args` and waits for it.
ProbeResult RunProbe(const std::vector<std::string>& args);

// Starts several probes that wait, then lets them go at one moment and
// collects their results.
std::vector<ProbeResult> RunProbesTogether(const std::vector<std::vector<std::string>>& argsEach);

// The simulated station bound through the program's binding, on a holder
// file of its own for this test process (the station opens it on first
// use; probes started by the test inherit it).
class SimStationFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;  // frees every holder

  // Hands the station these settings; false with the message when refused.
  bool Settings(const std::string& json);
  Station& st() { return bound->station(); }
  static std::string StatePath();

  TempDir files;
  std::string error;
  std::unique_ptr<DriverStation> bound;
};

}  // namespace kavro::test

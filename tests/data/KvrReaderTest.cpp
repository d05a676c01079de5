// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "DataTestSupport.h"
#include "data/MeasurementFile.h"
#include "data/Real48.h"

namespace kavro {
namespace {

using namespace testing_data;

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

class KvrReaderTest : public ScratchDir {};

// The Python reader of the documentation reads what the program writes,
// value for value (a stored real is exact in a double).
TEST_F(KvrReaderTest, PythonReaderReadsTheProgramsFile) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> potential(-1, 1), current(-1e-6, 1e-6), frequency(5e6, 5.001e6);
  PointCollection points;
  for (int i = 0; i < 500; ++i)
    points.Append(MeasurePoint{static_cast<uint8_t>(1 + i / 100), potential(rng), current(rng), frequency(rng)});
  MethodParameters p = MethodParameters::Defaults();
  p.sweepSpeedText.set("50 mV/s");
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(Path("m.kvr"), points, p, error)) << error;

  const std::string reader = std::string("python3 ") + KAVRO_SOURCE_DIR + "/tools/kvr_reader.py ";
  std::istringstream lines(RunCommand(reader + Path("m.kvr")));
  std::size_t i = 0;
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_LT(i, points.size());
    int cycle = 0;
    double e = 0, c = 0, f = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%lf\t%lf\t%lf", &cycle, &e, &c, &f), 4) << line;
    const MeasurePoint& m = points[i++];
    EXPECT_EQ(cycle, m.cycle);
    EXPECT_EQ(e, static_cast<double>(RoundToReal48(m.potential))) << i;
    EXPECT_EQ(c, static_cast<double>(RoundToReal48(m.current))) << i;
    EXPECT_EQ(f, static_cast<double>(RoundToReal48(m.frequency))) << i;
  }
  EXPECT_EQ(i, points.size());

  std::string parameters = RunCommand(reader + "--parameters " + Path("m.kvr"));
  EXPECT_NE(parameters.find("sweepSpeedText\t'50 mV/s'\n"), std::string::npos) << parameters;
  EXPECT_NE(parameters.find("potentialStep\t0.0009999999999994458\n"), std::string::npos) << parameters;
}

}  // namespace
}  // namespace kavro

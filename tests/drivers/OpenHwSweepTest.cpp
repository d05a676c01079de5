// SPDX-License-Identifier: GPL-3.0-or-later
// The open-hardware station's sweep on the potentiostat's own clock,
// through the program's binding against the emulated board: which methods
// its tests make and why the others are stepped by the host, the samples
// of a cyclic test and of a linear sweep against the method's path worked
// out here leg by leg, the cell's potential never moving by more than a
// step, Stop, a board lost mid-test, and the firmware's own replies to the
// test commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "DriverTestSupport.h"
#include "PotentiostatLink.h"
#include "acquisition/DriverStation.h"
#include "support/DeviceEmulators.h"

namespace kavro::test {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OpenHwSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(files.path().c_str(), 0777);
    setenv("KAVRO_LOCK_DIR", files.path().c_str(), 1);
    bound = DriverStation::Bind(KAVRO_STATION_ROOT "/station-openhw", &error);
    ASSERT_TRUE(bound) << error;
  }
  void TearDown() override {
    if (bound) {
      Hold("");
      bound->Configure("", &error);
    }
    unsetenv("KAVRO_LOCK_DIR");
  }
  bool Settings(const std::string& port, const std::string& more = "") {
    files.Write("kavro-openhw.json", "{\"potentiostat\": {\"port\": \"" + port + "\"}" + more + "}");
    return bound->Configure(files.File("kavro-openhw.json"), &error);
  }
  void Hold(const std::string& holder) {
    for (Module* m : {static_cast<Module*>(&st().posta), static_cast<Module*>(&st().sampl),
                      static_cast<Module*>(&st().vout), static_cast<Module*>(&st().herza)})
      m->SetUser(holder);
  }
  // The cell on at the begin potential on the range the board will pick,
  // as a run leaves it before it starts the sweep.
  void CellOnAt(double begin, double extent) {
    Hold("Kavro");
    st().vout.SelectRangeFor(extent);
    st().posta.SelectCurrentRange(2);  // 100 uA
    st().vout.SetOutput(begin);
    st().posta.CellOn();
  }
  // Every sample until the sweep ends (at most `limit` s of waiting).
  std::vector<DeviceSample> Samples(double limit = 30) {
    std::vector<DeviceSample> out;
    DeviceSample s;
    for (double waited = 0; waited < limit;) {
      const SampleWait w = services().NextSample(0.02, s);
      if (w == SampleWait::kSample) out.push_back(s);
      if (w == SampleWait::kEnded || w == SampleWait::kLost) break;
      if (w == SampleWait::kNone) waited += 0.02;
    }
    return out;
  }
  Station& st() { return bound->station(); }
  StationServices& services() { return st().services; }

  TempDir files;
  std::string error;
  std::unique_ptr<DriverStation> bound;
};

// The method's potential and cycle `t` seconds after its first point,
// walked leg by leg at the sweep speed; a point on a vertex closes the leg
// that reaches it.
struct Path {
  double potential;
  int cycle;
};
Path MethodAt(double t, double begin, double max, double min, double end, int cycles, double speed) {
  struct Leg {
    double from, to;
    int cycle;
  };
  std::vector<Leg> legs{{begin, max, 1}, {max, min, 1}};
  for (int c = 2; c <= cycles; ++c) {
    legs.push_back({min, max, c});
    legs.push_back({max, min, c});
  }
  legs.push_back({min, end, std::max(cycles, 1)});
  double left = t * speed;  // volts still to sweep
  Path at{begin, 1};
  for (const Leg& l : legs) {
    const double length = std::fabs(l.to - l.from);
    if (length == 0) continue;
    at.cycle = l.cycle;
    if (left <= length + 1e-9) {
      at.potential = l.from + (l.to > l.from ? left : -left);
      return at;
    }
    left -= length;
    at.potential = l.to;
  }
  return at;
}

TEST_F(OpenHwSweep, PlanningSaysWhichTimingAMethodGetsAndWhy) {
  PotentiostatEmulator device;
  struct Case {
    const char* settings;
    DeviceSweepRequest method;
    double period;  // s; 0 host, -1 refused
    const char* says;
  } cases[] = {
      // begin = end: the cyclic test; 1 mV at 1 V/s is 1 ms a sample.
      {"", {0, 0.5, -0.5, 0, 3, 1.0, 1e-3, 0}, 1e-3, "Device timing: the potentiostat's cyclic test, a sample every 1 ms."},
      // A step time of 1.5 ms is sampled every 2 ms, and said so.
      {"", {0, 0.5, -0.5, 0, 1, 1.0, 1.5e-3, 0}, 2e-3, "(the step time 1.5 ms rounded to whole milliseconds)"},
      // max -> min alone: the linear sweep.
      {"", {0.5, 0.5, -0.5, -0.5, 1, 0.1, 0.01, 0}, 0.01, "linear sweep, a sample every 10 ms"},
      {"", {0, 0.5, -0.5, 0, 1, 1.0, 0.5e-3, 0}, 0, "step time 0.5 ms is below the board's shortest sample period"},
      {"", {0, 0.5, -0.5, 0, 1, 1e-3, 1.5, 0}, 0, "above the board's longest sample period of 1000 ms"},
      {"", {0, 0.5, -0.5, 0.2, 1, 1.0, 1e-3, 0}, 0, "the board ends every test at 0 V"},
      // A cycle of 133.3 ms is not whole milliseconds within 0.1 %.
      {"", {0, 0.05, -0.05, 0, 1, 1.5, 1e-3, 0}, 0, "not within 0.1 % of the whole milliseconds"},
      {R"(, "timing": "host")", {0, 0.5, -0.5, 0, 1, 1.0, 1e-3, 0}, 0, "Host timing, as \"timing\": \"host\""},
      {R"(, "timing": "device")", {0, 0.5, -0.5, 0.2, 1, 1.0, 1e-3, 0}, -1, "ask for device timing"},
      {R"(, "timing": "device")", {0, 0.5, -0.5, 0, 1, 1.0, 1e-3, 0}, 1e-3, "Device timing"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Settings(device.port(), c.settings)) << error;
    double period = 99;
    std::string note;
    ASSERT_TRUE(services().PlanSweep(c.method, period, note));
    EXPECT_NEAR(period, c.period, 1e-12) << c.says;
    EXPECT_TRUE(Contains(note, c.says)) << note;
  }
  EXPECT_EQ(device.requests(), 0u) << "planning asks nothing of the board";
  files.Write("bad.json", R"({"potentiostat": {"port": "/dev/ttyACM0"}, "timing": "fast"})");
  std::string message;
  EXPECT_FALSE(bound->Configure(files.File("bad.json"), &message));
  EXPECT_TRUE(Contains(message, files.File("bad.json")) && Contains(message, "\"timing\": \"device\", \"host\" or \"auto\""))
      << message;
}

// The samples a cyclic test streams follow the method's path to the end
// potential, its cycles, and the resistor's current, on both boards; the
// cell's potential moves by at most a step (and a DAC code) at a time.
TEST_F(OpenHwSweep, ATestsSamplesFollowTheMethodOnTheBoardsClock) {
  struct Case {
    const char* variant;
    double begin, max, min, end;
    int cycles;
  } cases[] = {
      {"10V_microAmpV0.2", 0.0, 0.1, -0.1, 0.0, 3},    // from the middle
      {"10V_microAmpV0.1", -0.1, 0.1, -0.1, -0.1, 1},  // from min
      {"10V_microAmpV0.2", 0.1, 0.1, -0.1, 0.1, 2},    // from max, first down
      {"10V_microAmpV0.1", 0.1, 0.1, -0.1, -0.1, 1},   // max -> min: the linear sweep
  };
  const double speed = 1.0, step = 2e-3, ohms = 10e3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " begin " + std::to_string(c.begin));
    PotentiostatEmulator device({.variant = c.variant, .ohms = ohms});
    ASSERT_TRUE(Settings(device.port())) << error;
    ASSERT_TRUE(st().posta.IsReady());
    double period = 0;
    std::string note;
    const DeviceSweepRequest method{c.begin, c.max, c.min, c.end, uint8_t(c.cycles), speed, step / speed, 0};
    ASSERT_TRUE(services().PlanSweep(method, period, note));
    ASSERT_DOUBLE_EQ(period, 2e-3) << note;
    CellOnAt(c.begin, 0.1);
    const size_t before = device.cellPotentials().size();
    ASSERT_TRUE(services().StartSweep()) << services().Fault();
    const std::vector<DeviceSample> samples = Samples();
    ASSERT_TRUE(services().Fault().empty()) << services().Fault();
    // Legs of 0.2 V at 1 V/s: the whole path is swept in this many 2 ms
    // samples, the first at the begin potential.
    double length = std::fabs(c.max - c.begin) + (c.max - c.min) * (2 * c.cycles - 1) + std::fabs(c.end - c.min);
    ASSERT_EQ(samples.size(), size_t(std::lround(length / speed / period)) + 1);
    for (size_t k = 0; k < samples.size(); ++k) {
      const DeviceSample& s = samples[k];
      ASSERT_NEAR(s.time, k * period, 1e-9);
      const Path p = MethodAt(s.time, c.begin, c.max, c.min, c.end, c.cycles, speed);
      ASSERT_NEAR(s.volts, p.potential, 2e-6) << "sample " << k;
      ASSERT_EQ(s.cycle, p.cycle) << "sample " << k << " at " << s.time << " s";
      // The filter lags the ramp by about a millisecond: 1 mV, 0.1 uA.
      ASSERT_NEAR(s.amperes, s.volts / ohms, 0.3e-6) << "sample " << k;
    }
    EXPECT_NEAR(samples.back().volts, c.end, 2e-6);
    // Until the test's own end at 0 V, no move larger than a step.
    const std::vector<double> cell = device.cellPotentials();
    ASSERT_GT(cell.size(), before + 2);
    double largest = 0;
    for (size_t k = before + 1; k + 1 < cell.size(); ++k) largest = std::max(largest, std::fabs(cell[k] - cell[k - 1]));
    EXPECT_LE(largest, step + 2.0 / 4095 + 1e-9);
    EXPECT_NEAR(cell.back(), 0.0, 1e-3) << "the test ends at 0 V";
    EXPECT_FALSE(device.testRunning());
    if (std::string(c.variant).find("V0.2") != std::string::npos) {
      EXPECT_FALSE(device.connected());
    }
    Hold("");
  }
}

TEST_F(OpenHwSweep, StopEndsTheTestKeepingTheSamplesThatCame) {
  PotentiostatEmulator device({.variant = "10V_microAmpV0.2", .latencyMs = 5});
  ASSERT_TRUE(Settings(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  double period = 0;
  std::string note;
  ASSERT_TRUE(services().PlanSweep({0, 0.5, -0.5, 0, 5, 0.1, 0.01, 0}, period, note));  // 100 s
  CellOnAt(0, 0.5);
  ASSERT_TRUE(services().StartSweep());
  DeviceSample s;
  int taken = 0;
  while (taken < 20)
    if (services().NextSample(0.05, s) == SampleWait::kSample) ++taken;
  services().StopSweep();
  EXPECT_FALSE(device.testRunning());
  const std::vector<DeviceSample> rest = Samples(5);
  // What was on its way when the stop came still arrives, in order.
  for (size_t k = 0; k < rest.size(); ++k) EXPECT_NEAR(rest[k].time, (taken + k) * 0.01, 1e-9);
  EXPECT_LT(rest.size(), 10u);
  EXPECT_TRUE(services().Fault().empty()) << services().Fault();
  EXPECT_NEAR(device.appliedPotential(), 0.0, 1e-3);
  EXPECT_FALSE(device.connected());
}

TEST_F(OpenHwSweep, ABoardLostMidTestEndsTheSweepNamingIt) {
  PotentiostatEmulator device({.variant = "10V_microAmpV0.1", .unplugAfterSamples = 30});
  ASSERT_TRUE(Settings(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  double period = 0;
  std::string note;
  ASSERT_TRUE(services().PlanSweep({0, 0.5, -0.5, 0, 1, 0.1, 0.01, 0}, period, note));
  CellOnAt(0, 0.5);
  ASSERT_TRUE(services().StartSweep());
  DeviceSample s;
  SampleWait w = SampleWait::kNone;
  int taken = 0;
  for (int i = 0; i < 2000 && (w = services().NextSample(0.02, s)) != SampleWait::kLost && w != SampleWait::kEnded; ++i)
    taken += w == SampleWait::kSample;
  EXPECT_EQ(w, SampleWait::kLost);
  EXPECT_LE(taken, 30);
  const std::string fault = services().Fault();
  EXPECT_TRUE(Contains(fault, device.port()) && Contains(fault, "lost")) << fault;
}

// The firmware's answers to the test commands, line by line.
TEST(OpenHwTestCommands, TheBoardRefusesAndEchoesAsItsFirmwareDoes) {
  PotentiostatEmulator device;
  openhw::PotentiostatLink link;
  std::string reason;
  ASSERT_TRUE(link.Connect(device.port(), &reason)) << reason;
  struct Case {
    const char* line;
    const char* command;
    bool accepted;
    const char* says;  // the refusal's message
  } cases[] = {
      {R"({"command":"setSamplePeriod","samplePeriod":0})", "setSamplePeriod", false, "json samplePeriod value is too small"},
      {R"({"command":"setSamplePeriod","samplePeriod":1001})", "setSamplePeriod", false, "json samplePeriod value is too large"},
      {R"({"command":"setSamplePeriod","samplePeriod":2.5})", "setSamplePeriod", false, "json samplePeriod value is not uin32_t"},
      {R"({"command":"setSamplePeriod","samplePeriod":1000})", "setSamplePeriod", true, ""},
      {R"({"command":"setParam","param":{}})", "setParam", false, "test key not found"},
      {R"({"command":"setParam","test":"cyclc","param":{}})", "setParam", false, "test not found"},
      {R"({"command":"setParam","test":"cyclic"})", "setParam", false, "key param missing"},
      {R"({"command":"setParam","test":"cyclic","param":{"period":1000.0}})", "setParam", false, "period not uint32"},
      {R"({"command":"setParam","test":"cyclic","param":{"amplitude":"1"}})", "setParam", false, "amplitude not a float"},
      {R"({"command":"setParam","test":"cyclic","param":{"amplitude":0.5,"period":1000}})", "setParam", true, ""},
      {R"({"command":"runTest"})", "runTest", false, "json does not contain key: test"},
  };
  for (const Case& c : cases) {
    std::string why;
    const bool accepted = link.Exchange(std::string(c.line) + "\n", c.command, nullptr, nullptr, nullptr, &why);
    EXPECT_EQ(accepted, c.accepted) << c.line << ": " << why;
    if (!c.accepted) {
      EXPECT_TRUE(Contains(why, c.says)) << c.line << ": " << why;
    }
  }
  EXPECT_EQ(device.samplePeriodMs(), 1000u);
  // The reply echoes what was set under "param".
  ASSERT_TRUE(link.Exchange(R"({"command":"setParam","test":"linearSweep","param":{"duration":40}})" "\n",
                            "setParam", "param", nullptr, nullptr, &reason));
  // While a test runs, the board goes on answering; its samples come
  // between the replies and are kept, the end after stopTest's reply.
  ASSERT_TRUE(link.SetSamplePeriod(10, &reason)) << reason;
  ASSERT_TRUE(link.RunTest("linearSweep", &reason)) << reason;
  EXPECT_EQ(device.lastTest(), "linearSweep");
  double volts = 0;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(link.Exchange("{\"command\":\"getVolt\"}\n", "getVolt", "v", &volts, nullptr, &reason));
  while (!link.streamEnded()) ASSERT_TRUE(link.Collect(100, &reason)) << reason;
  // 40 ms at a sample every 10 ms after no quiet time: t = 10, 20, 30, 40.
  ASSERT_EQ(link.streamed().size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(link.streamed()[k].ms, 10 * (k + 1));
}

}  // namespace
}  // namespace kavro::test

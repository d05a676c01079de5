// SPDX-License-Identifier: GPL-3.0-or-later
// The open-hardware station through the program's own binding, against
// the device emulators on pseudo-terminals: settings, faults, holders and
// their lock files, first contact with each firmware's variant, readings
// through a V0.2 board's switches, the DAC's applied potential, refused
// and lost devices left safe, the measured round trip, and the
// microbalance's three firmwares; the detection of the boards.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "DeviceLock.h"
#include "DriverTestSupport.h"
#include "acquisition/DriverStation.h"
#include "acquisition/FoundDevices.h"
#include "acquisition/InstrumentClaim.h"
#include "support/DeviceEmulators.h"

namespace kavro::test {
namespace {

// Runs the open-hardware station against emulated devices and compares what the station reports
// with what the emulator saw. A test creates its emulators, names their ports through Ports, takes
// the modules with Claim, then sets ranges and output and measures with Current. Device trouble
// does not show in the calls themselves but in IsReady and services.Fault(). Release sets 0 V and
// frees the modules, and TearDown repeats it before dropping the settings. Two tests fork a child
// that carries on with the inherited station as another user or another program.
std::string OpenHwDir() { return KAVRO_STATION_ROOT "/station-openhw"; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class OpenHw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(files.path().empty());
    // Lock files of this test only; every user may create them there.
    chmod(files.path().c_str(), 0777);
    // Set before Bind, so the station sees it from its first moment.
    setenv("KAVRO_LOCK_DIR", files.path().c_str(), 1);
    bound = DriverStation::Bind(OpenHwDir(), &error);
    ASSERT_TRUE(bound) << error;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no station. Emulators are locals of
    // the test body and are gone by now, so this release has to work without a device.
    if (bound) {
      Release();
      bound->Configure("", &error);
    }
    unsetenv("KAVRO_LOCK_DIR");
  }

  // Settings naming these ports; false with the station's message.
  bool Ports(const std::string& potentiostat, const std::string& microbalance = "") {
    std::string json = "{\"potentiostat\": {\"port\": \"" + potentiostat + "\"}";
    if (!microbalance.empty()) json += ", \"microbalance\": {\"port\": \"" + microbalance + "\"}";
    files.Write("kavro-openhw.json", json + "}");
    return bound->Configure(files.File("kavro-openhw.json"), &error);
  }
  void Claim() {
    for (Module* m : {static_cast<Module*>(&st().posta), static_cast<Module*>(&st().sampl),
                      static_cast<Module*>(&st().vout), static_cast<Module*>(&st().herza)})
      m->SetUser("Kavro");
  }
  void Release() {
    st().vout.SetOutput(0.0);
    st().posta.CellOff();
    for (Module* m : {static_cast<Module*>(&st().posta), static_cast<Module*>(&st().sampl),
                      static_cast<Module*>(&st().vout), static_cast<Module*>(&st().herza)})
      m->SetUser("");
  }
  // One conversion of the current input, in amperes.
  double Current() {
    st().sampl.StartConversion();
    return st().sampl.RawToVolts(st().sampl.ReadRaw()) * st().posta.AmperesPerVolt();
  }
  Station& st() { return bound->station(); }

  TempDir files;
  std::string error;
  std::unique_ptr<DriverStation> bound;
};

TEST_F(OpenHw, SettingsRefusalsNameTheFileAndTheKey) {
  struct Case {
    const char* json;
    const char* names;
  } cases[] = {
      {R"({"potentiostat": {"port": "/dev/ttyACM0"}, "baud": 9600})", "unknown key \"baud\""},
      {R"({"potentiostat": {"port": "/dev/ttyACM0", "speed": 1}})", "\"potentiostat.speed\""},
      {R"({"potentiostat": {"port": 5}})", "\"potentiostat.port\""},
      {R"({"potentiostat": {"port": ""}})", "\"potentiostat.port\""},
      {R"({"potentiostat": "/dev/ttyACM0"})", "\"potentiostat\": an object is expected"},
      {R"({"potentiostat": {}})", "\"potentiostat.port\""},
      {R"({"potentiostat": {"port": "/a"}, "microbalance": {"port": null}})", "\"microbalance.port\""},
      {R"({"microbalance": {"port": "/dev/ttyUSB0"}})", "\"potentiostat\""},
      {R"([1, 2])", "(top level)"},
      {R"({"potentiostat": {"port": "/a"},)", "not valid JSON"},
      // Two ports for one device: refused, not the last one taken.
      {R"({"potentiostat": {"port": "/a"}, "potentiostat": {"port": "/b"}})", "\"potentiostat\" given twice"},
      {R"({"potentiostat": {"port": "/a", "port": "/b"}})", "\"port\" given twice"},
  };
  // Good settings are loaded first, so that the end of the test can show that a dozen refusals did
  // not disturb them.
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  for (const Case& c : cases) {
    files.Write("bad.json", c.json);
    std::string message;
    EXPECT_FALSE(bound->Configure(files.File("bad.json"), &message)) << c.json;
    EXPECT_TRUE(Contains(message, files.File("bad.json"))) << message;
    EXPECT_TRUE(Contains(message, c.names)) << c.json << " -> " << message;
  }
  // Refused settings leave the station as it was.
  EXPECT_TRUE(st().posta.IsReady());
  // A refusal is told through Configure's message alone and does not become a fault of the
  // station.
  EXPECT_EQ(st().services.Fault(), "");
}

TEST_F(OpenHw, WithoutSettingsTheStationIsNotReadyAndSaysWhy) {
  ASSERT_TRUE(bound->Configure("", &error)) << error;
  EXPECT_FALSE(st().posta.IsReady());
  EXPECT_FALSE(st().sampl.IsReady());
  EXPECT_TRUE(Contains(st().services.Fault(), "kavro-openhw.json")) << st().services.Fault();
}

TEST_F(OpenHw, APortWithoutADeviceIsNotReadyNamingThePortAndTheReason) {
  PotentiostatEmulator silent({.behaviour = PotentiostatEmulator::Behaviour::kSilent});
  PotentiostatEmulator garbage({.behaviour = PotentiostatEmulator::Behaviour::kGarbage});
  files.Write("plain-file", "not a tty");
  struct Case {
    std::string port, reason;
  } cases[] = {
      {"/dev/serial/by-id/usb-none-if00", "no device"},
      {silent.port(), "no reply within 2 s"},
      {garbage.port(), "no valid reply within 2 s"},
      {files.File("plain-file"), "not a serial port"},
  };
  for (const Case& c : cases) {
    // Settings are accepted whether or not a device answers; the failure appears when readiness is
    // asked for. Each case hands over new settings, so the station tries the new port.
    ASSERT_TRUE(Ports(c.port)) << error;
    EXPECT_FALSE(st().sampl.IsReady()) << c.port;
    EXPECT_FALSE(st().vout.IsReady()) << c.port;
    EXPECT_FALSE(st().posta.IsReady()) << c.port;
    // The clock does not depend on the potentiostat.
    EXPECT_TRUE(st().clokk.IsReady());
    // rfind from position 0 tests for a beginning: the fault must start with this text but may go
    // on after it.
    EXPECT_EQ(st().services.Fault().rfind("potentiostat on " + c.port + ": " + c.reason, 0), 0u)
        << st().services.Fault();
    EXPECT_TRUE(Contains(st().posta.Identify(), c.port)) << st().posta.Identify();
  }
}

// Root opens any file; the refusal a user meets is seen from a child
// that runs as nobody.
TEST_F(OpenHw, PermissionDeniedSaysToJoinTheDialoutGroup) {
  files.Write("ttyACM0", "");
  chmod(files.File("ttyACM0").c_str(), 0600);
  // The test program's temporary root is made private; nobody must pass it.
  const std::string root = files.path().substr(0, files.path().rfind('/'));
  // Others may pass through the directory by name but not list it.
  chmod(root.c_str(), 0711);
  // The settings are read here, before the fork, so the child has only the port itself left to
  // open.
  ASSERT_TRUE(Ports(files.File("ttyACM0"))) << error;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // The group is changed first, because a process that has given up root may no longer change
    // it.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // The answer travels through the pipe: a failed EXPECT in the child would be recorded only in
    // the child's copy of the test framework.
    std::string text = st().posta.IsReady() ? "ready|" : "not ready|";
    text += st().services.Fault();
    (void)!write(out[1], text.data(), text.size());
    // _exit keeps the child from returning into the test and running the fixture's TearDown.
    _exit(0);
  }
  // Without this close the loop below would never reach the end of the input.
  close(out[1]);
  std::string seen;
  char chunk[256];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(seen, "not ready|potentiostat on " + files.File("ttyACM0") +
                      ": permission denied: add the user to the dialout group");
}

// ps_range.h's truncation, written out: the code of v on +-fs is
// floor(4095 (fs + v) / (2 fs)), and the DAC gives code / 4095 * 2 fs - fs.
double Dac(double v, double fs) {
  const double code = std::clamp(std::floor(4095.0 * (fs + v) / (2 * fs)), 0.0, 4095.0);
  return code / 4095.0 * 2 * fs - fs;
}

// Every firmware's variant word, the ranges it stands for and whether the
// board has electrode switches; each is found, listed, switched and
// released.
TEST_F(OpenHw, FirstContactWithEachVariantAndHardwareVersion) {
  struct Case {
    const char* variant;
    double volts[4];
    double amperes[4];
    const char* names[4];
    bool switches;
  } cases[] = {
      {"microAmp", {1, 2, 5, 10}, {1e-6, 1e-5, 1e-4, 1e-3}, {"1 uA", "10 uA", "100 uA", "1000 uA"}, false},
      {"nanoAmpV0.1", {1, 2, 5, 10}, {60e-9, 100e-9, 1e-6, 1e-5}, {"60 nA", "100 nA", "1 uA", "10 uA"}, false},
      {"milliAmpV0.1", {1, 2, 5, 10}, {1e-4, 1e-3, 12.024e-3, 24.048e-3}, {"100 uA", "1000 uA", "12 mA", "24 mA"}, false},
      {"AD8250_microAmpV0.1", {1, 2, 5, 10}, {1e-6, 1e-5, 1e-4, 1e-3}, {"1 uA", "10 uA", "100 uA", "1000 uA"}, false},
      {"AD8251_24MilliAmpV0.1", {1, 2, 4, 8}, {1e-4, 1e-3, 12.024e-3, 24.048e-3}, {"100 uA", "1000 uA", "12 mA", "24 mA"}, false},
      {"10V_microAmpV0.1", {1, 2, 5, 10}, {1e-6, 1e-5, 1e-4, 1e-3}, {"1 uA", "10 uA", "100 uA", "1000 uA"}, false},
      {"10V_microAmpV0.2", {1, 2, 5, 10}, {1e-6, 1e-5, 1e-4, 1e-3}, {"1 uA", "10 uA", "100 uA", "1000 uA"}, true},
      {"10V_10MilliAmpV0.2", {1, 2, 5, 10}, {1e-5, 1e-4, 1e-3, 1e-2}, {"10 uA", "100 uA", "1000 uA", "10 mA"}, true},
  };
  for (const Case& c : cases) {
    // A test another program left running overrides every setVolt until
    // it is stopped.
    PotentiostatEmulator device({.variant = c.variant, .deviceId = 7, .testRunning = true});
    ASSERT_TRUE(Ports(device.port())) << error;
    ASSERT_TRUE(st().posta.IsReady()) << c.variant << ": " << st().services.Fault();
    EXPECT_FALSE(device.testRunning()) << c.variant;
    EXPECT_EQ(st().posta.Identify(), std::string(c.variant) + " id 7 FW0.0.9");
    EXPECT_EQ(st().services.StationName(), std::string("USB potentiostat ") + c.variant);
    for (uint8_t r = 0; r < 4; ++r) {
      EXPECT_DOUBLE_EQ(st().vout.RangeFullScale(r), c.volts[r]) << c.variant;
      EXPECT_DOUBLE_EQ(st().posta.CurrentRangeFullScale(r), c.amperes[r]) << c.variant;
      EXPECT_EQ(st().posta.CurrentRangeName(r), c.names[r]) << c.variant;
    }
    EXPECT_DOUBLE_EQ(st().posta.PotentialLimit(), c.volts[3]);
    Claim();
    st().posta.SelectCurrentRangeFor(c.amperes[1]);
    EXPECT_DOUBLE_EQ(st().posta.AmperesPerVolt(), c.amperes[1]);
    st().vout.SetOutput(0.25);
    EXPECT_NEAR(device.appliedPotential(), 0.25, 2 * c.volts[3] / 4095) << c.variant;
    st().posta.CellOn();
    EXPECT_EQ(device.connected(), c.switches) << c.variant;
    Release();
    EXPECT_FALSE(device.connected()) << c.variant;
    // 0 V is half a step below, the DAC's code 2047 of 0..4095.
    EXPECT_NEAR(device.appliedPotential(), 0.0, c.volts[3] / 4095 + 1e-6) << c.variant;
    EXPECT_EQ(st().services.Fault(), "") << c.variant;
  }
  for (const char* unknown : {"15V_microAmpV0.2", "10V_microAmpV0.3", "picoAmpV0.1"}) {
    PotentiostatEmulator device({.variant = unknown});
    ASSERT_TRUE(Ports(device.port())) << error;
    EXPECT_FALSE(st().posta.IsReady()) << unknown;
    EXPECT_TRUE(Contains(st().services.Fault(), std::string("unknown variant \"") + unknown)) << st().services.Fault();
  }
}

// A V0.2 board measures nothing with its switches open; on, the current
// is the resistor's at the potential the DAC applies, which is also the
// one recorded.
TEST_F(OpenHw, ReadingsThroughAV02BoardAreTheResistorsCurrentAtTheAppliedPotential) {
  PotentiostatEmulator device({.ohms = 10e3});
  ASSERT_TRUE(Ports(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  Claim();
  st().sampl.SelectInput(2, 2.0);
  st().vout.SelectRangeFor(1.0);
  st().posta.SelectCurrentRange(2);
  st().vout.SetOutput(0.2);
  EXPECT_LT(std::fabs(Current()), 0.2e-6) << "open switches: only the amplifier's noise";
  st().posta.CellOn();
  struct Case {
    double volts;
    uint8_t outputRange, currentRange;
    const char* voltRange;
    const char* currRange;
  } cases[] = {
      {0.002, 0, 0, "1V", "1uA"},    {-0.0093, 0, 0, "1V", "1uA"}, {0.05, 0, 1, "1V", "10uA"},
      {-0.5, 1, 2, "2V", "100uA"},   {0.77, 2, 2, "5V", "100uA"}, {2.5, 3, 3, "10V", "1000uA"},
  };
  for (const Case& c : cases) {
    st().vout.SelectRange(c.outputRange);
    st().posta.SelectCurrentRange(c.currentRange);
    EXPECT_EQ(device.voltRange(), c.voltRange);
    EXPECT_EQ(device.currRange(), c.currRange);
    st().vout.SetOutput(c.volts);
    const double applied = Dac(c.volts, st().vout.RangeFullScale(c.outputRange));
    double reported = NAN;
    ASSERT_TRUE(st().services.AppliedOutput(reported));
    EXPECT_NEAR(reported, applied, 1e-6) << c.volts;
    EXPECT_NEAR(device.appliedPotential(), applied, 1e-6) << c.volts;
    const double fs = st().posta.CurrentRangeFullScale(c.currentRange);
    // 12 bits over +-fs on the board, 16 bits in the station's code.
    EXPECT_NEAR(Current(), applied / 10e3, fs / 2048 + fs / 32768) << c.volts;
  }
  // 2 mV asked on +-1 V is 1.709 mV applied: the DAC truncates.
  st().vout.SelectRange(0);
  st().vout.SetOutput(0.002);
  double reported = NAN;
  ASSERT_TRUE(st().services.AppliedOutput(reported));
  EXPECT_NEAR(reported, 2051.0 / 4095 * 2 - 1, 1e-7);
  Release();
  EXPECT_FALSE(device.connected());
  EXPECT_EQ(st().posta.GetUser(), "");
  EXPECT_TRUE(st().posta.IsReady());
}

// The DAC keeps its code across a range change: the potential is sent
// again, or +-1 V's 0.5 V would become 5 V on +-10 V.
TEST_F(OpenHw, AVoltageRangeChangeSendsThePotentialAgain) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  Claim();
  st().vout.SelectRange(0);
  st().vout.SetOutput(0.5);
  st().vout.SelectRange(3);
  EXPECT_EQ(device.voltRange(), "10V");
  EXPECT_NEAR(device.appliedPotential(), Dac(0.5, 10.0), 1e-5);
}

// A refused command is a fault with the device's message, as a lost
// device is; before it is given up the device is left at 0 V with its
// switches open, or the message says it could not be.
TEST_F(OpenHw, ARefusedOrLostDeviceIsLeftSafeAndTheFaultSaysWhetherItWas) {
  using O = PotentiostatEmulator::Options;
  struct Case {
    O options;
    const char* named;
    const char* outcome;
    bool safe;
  } cases[] = {
      {O{.refusedRange = "100uA"}, ": setCurrRange refused: currRange, 100uA, not found",
       "; it was left at 0 V with the electrodes disconnected", true},
      {O{.refuseVoltsFrom = 0.1}, ": setVolt refused: voltage out of range",
       "; it was left at 0 V with the electrodes disconnected", true},
      {O{.variant = "10V_microAmpV0.1", .refuseVoltsFrom = 0.1}, ": setVolt refused: voltage out of range",
       "; it was left at 0 V", true},
      {O{.refuseCurrAfter = 5}, ": getCurr refused: current reading failed",
       "; it was left at 0 V with the electrodes disconnected", true},
      {O{.silentAfterReadings = 5}, " lost: no reply within 2 s",
       "; the potentiostat did not confirm 0 V: disconnect the cell", false},
      {O{.behaviour = PotentiostatEmulator::Behaviour::kOneLate}, ": no reply within 2 s",
       "; the potentiostat did not confirm 0 V: disconnect the cell", false},
  };
  for (const Case& c : cases) {
    PotentiostatEmulator device(c.options);
    ASSERT_TRUE(Ports(device.port())) << error;
    if (c.options.behaviour == PotentiostatEmulator::Behaviour::kOneLate) {
      EXPECT_FALSE(st().posta.IsReady());
      EXPECT_TRUE(Contains(st().services.Fault(), c.named)) << st().services.Fault();
      continue;
    }
    ASSERT_TRUE(st().posta.IsReady()) << st().services.Fault();
    Claim();
    st().sampl.SelectInput(2, 2.0);
    st().posta.CellOn();
    st().vout.SetOutput(0.055);
    st().vout.SetOutput(0.15);
    st().posta.SelectCurrentRange(2);
    for (int i = 0; i < 20 && st().services.Fault().empty(); ++i) Current();
    const std::string fault = st().services.Fault();
    EXPECT_EQ(fault, "potentiostat on " + device.port() + c.named + c.outcome);
    if (c.safe) {
      EXPECT_NEAR(device.appliedPotential(), 0.0, 10.0 / 4095 + 1e-6);
      EXPECT_FALSE(device.connected());
    }
    const uint64_t sent = device.requests();
    Current();
    st().vout.SetOutput(0.3);
    EXPECT_EQ(device.requests(), sent) << "nothing more is sent to a device given up";
    Release();
    EXPECT_EQ(st().services.Fault(), fault) << "the fault outlives the release";
  }
}

// The round trip is measured when the device is found; the tests' links
// answer at once or after the emulated latency.
TEST_F(OpenHw, TheRoundTripIsMeasuredWhenTheDeviceIsFound) {
  for (int latencyMs : {0, 1, 5}) {
    PotentiostatEmulator device({.latencyMs = latencyMs});
    ASSERT_TRUE(Ports(device.port())) << error;
    EXPECT_EQ(st().services.ExchangeTime(), 0.0) << "not measured before it is found";
    ASSERT_TRUE(st().posta.IsReady());
    const double t = st().services.ExchangeTime();
    EXPECT_GE(t, latencyMs * 1e-3);
    EXPECT_LT(t, latencyMs * 1e-3 + 20e-3);
  }
}

// Found, then unplugged before the claim: no claim, "not ready" for that
// reason, and the station is not ready until the device is back.
TEST_F(OpenHw, ADeviceUnpluggedBetweenProbeAndClaimIsNotClaimed) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  device.Unplug();
  uint8_t channel = 0;
  EXPECT_EQ(ClaimInstrument(st(), channel), ClaimResult::kNotReady);
  EXPECT_EQ(st().services.Fault(), "potentiostat on " + device.port() + ": no device");
  EXPECT_EQ(st().posta.GetUser(), "");
  EXPECT_FALSE(st().posta.IsReady());
}

TEST_F(OpenHw, MicrobalanceReadingIsDoneWhenANewFrameHasArrived) {
  PotentiostatEmulator device;
  MicrobalanceEmulator qcm(4999321.0, 50);
  ASSERT_TRUE(Ports(device.port(), qcm.port())) << error;
  ASSERT_TRUE(st().herza.IsReady());
  EXPECT_EQ(st().herza.Identify(), "QCM 20240117");
  EXPECT_EQ(st().herza.FirstInput(), 4);
  EXPECT_EQ(st().herza.LastInput(), 4);
  // There is a single range, just as there is a single input.
  EXPECT_EQ(st().herza.FirstRange(), st().herza.LastRange());
  Claim();
  st().herza.SelectInput(4);
  st().herza.StartMeasurement();
  EXPECT_NE(st().herza.IsDone(), 1) << "no gate has ended since the start";
  // One deadline serves both waiting loops, so a silent device ends the test instead of hanging
  // it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (st().herza.IsDone() != 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(st().herza.IsDone(), 1);
  EXPECT_DOUBLE_EQ(st().herza.Frequency(), 4999321.0);
  // The new value differs from the first, so a stale reading cannot pass for the second one.
  qcm.SetFrequency(4999300.0);
  // A frame sent before the new start belongs to the earlier one.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  st().herza.StartMeasurement();
  // Frames that came in during the pause must not complete this measurement.
  EXPECT_NE(st().herza.IsDone(), 1);
  while (st().herza.IsDone() != 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_DOUBLE_EQ(st().herza.Frequency(), 4999300.0);
}

// Each firmware's frame and a crystal on either side of the counter's
// 8 MHz: the frequency read is the crystal's, and the board's temperature
// is kept and shown.
TEST_F(OpenHw, TheMicrobalancesFrequencyOnEachFirmwareAndBothSidesOfTheAlias) {
  using F = MicrobalanceEmulator::Firmware;
  struct Case {
    F firmware;
    double hertz, f0, celsius;
    const char* identity;
  } cases[] = {
      {F::kOne, 4999321, 5e6, 23.5, "QCM 20240117"},
      {F::kOne, 9998765, 10e6, 23.5, "QCM 20240117"},
      {F::kTwo, 9998765, 10e6, 23.5, "QCM (firmware 2.0)"},
      {F::kTwo, 5001234, 5e6, 23.5, "QCM (firmware 2.0)"},
      {F::kZero, 9998765, 10e6, 23.0, "QCM (firmware 0)"},
  };
  PotentiostatEmulator device;
  for (const Case& c : cases) {
    MicrobalanceEmulator qcm({.hertz = c.hertz, .gateMs = 50, .firmware = c.firmware});
    ASSERT_TRUE(Ports(device.port(), qcm.port())) << error;
    ASSERT_TRUE(st().herza.IsReady()) << st().services.Fault();
    EXPECT_EQ(st().herza.Identify(), c.identity);
    st().services.NominalFrequency(c.f0);
    Claim();
    st().herza.SelectInput(4);
    st().herza.StartMeasurement();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (st().herza.IsDone() != 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(st().herza.IsDone(), 1);
    EXPECT_DOUBLE_EQ(st().herza.Frequency(), c.hertz) << c.hertz;
    double celsius = NAN;
    ASSERT_TRUE(st().services.Temperature(celsius));
    EXPECT_DOUBLE_EQ(celsius, c.celsius);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%s, %.1f C", c.identity, c.celsius);
    EXPECT_EQ(st().herza.Identify(), shown);
    Release();
  }
}

// A count no board can make is a garbage frame, not a reading.
TEST_F(OpenHw, AMicrobalanceSendingCountsNoBoardMakesIsNotReady) {
  PotentiostatEmulator device;
  for (const char* frame : {"RAWMONITOR999999999999_235\xFF", "RAWMONITOR12_235\xFF"}) {
    MicrobalanceEmulator qcm({.gateMs = 50, .firmware = MicrobalanceEmulator::Firmware::kZero, .raw = frame});
    ASSERT_TRUE(Ports(device.port(), qcm.port())) << error;
    EXPECT_FALSE(st().herza.IsReady()) << frame;
    EXPECT_EQ(st().services.Fault(), "microbalance on " + qcm.port() + ": no valid reply within 2 s");
  }
}

// The lock file may be another user's, or planted: a link or anything
// but a plain file is refused and left as it was; a holder that wrote no
// name yet is named as unknown, never as nobody.
TEST_F(OpenHw, LockFilesFollowTheOwnFileRule) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  const std::string lock = openhw::DeviceLock::PathFor(device.port());
  files.Write("victim", "another user's data\n");
  chmod(files.File("victim").c_str(), 0600);
  struct stat before {};
  ASSERT_EQ(stat(files.File("victim").c_str(), &before), 0);
  struct Case {
    const char* what;
    const char* reason;
  } cases[] = {{"link", "a link, not a lock file"},
               {"hard link", "a file with another name too, not a lock file"},
               {"fifo", "not a regular file"}};
  for (const Case& c : cases) {
    unlink(lock.c_str());
    const std::string what = c.what;
    const int made = what == "link"        ? symlink(files.File("victim").c_str(), lock.c_str())
                     : what == "hard link" ? link(files.File("victim").c_str(), lock.c_str())
                                           : mkfifo(lock.c_str(), 0666);
    ASSERT_EQ(made, 0) << c.what;
    ASSERT_TRUE(Ports(device.port())) << error;
    EXPECT_FALSE(st().posta.IsReady()) << c.what;
    EXPECT_EQ(st().services.Fault(), "potentiostat on " + device.port() + ": lock file " + lock + ": " + c.reason);
  }
  unlink(lock.c_str());
  struct stat after {};
  ASSERT_EQ(stat(files.File("victim").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mode, before.st_mode);

  // Another program holds the lock and has written no name yet.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(2);
    (void)!write(ready[1], "y", 1);
    char x;
    (void)!read(done[0], &x, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_TRUE(Ports(device.port())) << error;
  EXPECT_EQ(st().posta.GetUser(), "an unknown program");
  st().posta.SetUser("Kavro");
  EXPECT_EQ(st().services.Fault(), "potentiostat on " + device.port() + ": in use by an unknown program");
  (void)!write(done[1], "y", 1);
  waitpid(pid, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(OpenHw, WithoutAMicrobalanceHerzaIsReadyAndReportsNoReading) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  EXPECT_TRUE(st().herza.IsReady());
  EXPECT_EQ(st().herza.Identify(), "not connected");
  Claim();
  // Starting is accepted with nothing connected. The measurement simply does not finish, and this
  // is no fault, so the rest of the station stays usable.
  st().herza.StartMeasurement();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(st().herza.IsDone(), 1);
  EXPECT_EQ(st().services.Fault(), "");
}

TEST_F(OpenHw, ADeviceLostWhileHeldIsNamedAndTheStationStops) {
  struct Case {
    bool potentiostat;
    const char* named;
  } cases[] = {{true, "potentiostat on "}, {false, "microbalance on "}};
  for (const Case& c : cases) {
    PotentiostatEmulator device({.unplugAfterReadings = c.potentiostat ? 20u : 0u});
    MicrobalanceEmulator qcm(5e6, 20);
    ASSERT_TRUE(Ports(device.port(), qcm.port())) << error;
    ASSERT_TRUE(st().posta.IsReady());
    Claim();
    st().sampl.SelectInput(2, 2.0);
    st().herza.StartMeasurement();
    // Unplugged only after the claim and the start, so the loss happens while the device is held.
    if (!c.potentiostat) qcm.Unplug();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int readings = 0;
    // Every turn uses both devices, as either may be the one that is lost; the deadline ends the
    // loop if no fault appears.
    while (st().services.Fault().empty() && std::chrono::steady_clock::now() < until) {
      Current();
      st().herza.IsDone();
      ++readings;
    }
    const std::string port = c.potentiostat ? device.port() : qcm.port();
    EXPECT_TRUE(Contains(st().services.Fault(), c.named + port + " lost")) << st().services.Fault();
    if (c.potentiostat) {
      // The fault must come in the middle of use: with the unplugging set at 20 readings, at least
      // 19 turns have to pass first.
      EXPECT_GE(readings, 19);
      EXPECT_FALSE(st().posta.IsReady());
    } else {
      EXPECT_FALSE(st().herza.IsReady());
    }
    // Releasing has to work with the device already gone.
    Release();
    // The loss is still there for the program to report after the release.
    EXPECT_TRUE(Contains(st().services.Fault(), c.named + port)) << st().services.Fault();
  }
}

// The holder of a device is the program with its lock; one that dies
// frees the device with its lock.
TEST_F(OpenHw, AHolderThatDiedReleasesTheDevice) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t pid = fork();
  // The child inherits the bound station and claims the device as a program of its own would.
  if (pid == 0) {
    close(held[0]);
    st().posta.SetUser("Other");
    (void)!write(held[1], st().services.Fault().empty() ? "y" : "n", 1);
    // It holds the claim until it is killed, so it never releases anything itself.
    pause();
    _exit(0);
  }
  close(held[1]);
  char answer = 0;
  // Blocks until the child has made its claim, so the holder checks below cannot run too early.
  ASSERT_EQ(read(held[0], &answer, 1), 1);
  close(held[0]);
  EXPECT_EQ(answer, 'y');
  const std::string holder = "Other (process " + std::to_string(pid) + ")";
  EXPECT_EQ(st().posta.GetUser(), holder);
  // The claim was made on POSTA but shows on SAMPL as well, because both belong to one device.
  EXPECT_EQ(st().sampl.GetUser(), holder);
  EXPECT_TRUE(st().posta.IsReady()) << "held elsewhere, the device is there";
  // A claim that races past the holder check learns it at once.
  st().posta.SetUser("Kavro");
  EXPECT_TRUE(Contains(st().services.Fault(), "in use by " + holder)) << st().services.Fault();
  // SIGKILL cannot be caught, so no code of the child can tidy up; only the system's own release
  // of the lock is left.
  kill(pid, SIGKILL);
  // Waiting makes sure the process has ended before the holder is asked for again.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(st().posta.GetUser(), "");
  Claim();
  // The successful claim also clears the "in use by" fault left by the refused one.
  EXPECT_EQ(st().services.Fault(), "");
  EXPECT_EQ(st().posta.GetUser(), "Kavro");
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// Another process with `port` open, as a script that opened it without an
// exclusive open would have it: "sleep" with the port as its input.
pid_t HoldOpen(const std::string& port) {
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) ::dup2(fd, 0);
    ::close_range(3, ~0u, 0);  // nothing else of the test's goes with it
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Its descriptor is there once its command is sleep.
  for (int ms = 0; holder > 0 && ms < 5000; ms += 10) {
    std::ifstream comm("/proc/" + std::to_string(holder) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "sleep") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return holder;
}

void EndHolder(pid_t holder) {
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A port another process has open is that program's: the station neither
// probes it (not ready, naming the process) nor claims it when the process
// opened it after the probe; once it is closed the device is found again.
TEST_F(OpenHw, APortAnotherProcessHasOpenIsNeitherProbedNorClaimed) {
  PotentiostatEmulator device;
  ASSERT_TRUE(Ports(device.port())) << error;
  pid_t holder = HoldOpen(device.port());
  ASSERT_GT(holder, 0);
  EXPECT_FALSE(st().posta.IsReady());
  const std::string open = "potentiostat on " + device.port() + ": open in sleep (process ";
  EXPECT_EQ(st().services.Fault(), open + std::to_string(holder) + ")");
  EndHolder(holder);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the probe's interval
  ASSERT_TRUE(st().posta.IsReady()) << st().services.Fault();
  const uint64_t asked = device.requests();

  holder = HoldOpen(device.port());
  ASSERT_GT(holder, 0);
  uint8_t channel = 0;
  EXPECT_EQ(ClaimInstrument(st(), channel), ClaimResult::kNotReady);
  EXPECT_EQ(st().services.Fault(), open + std::to_string(holder) + ")");
  EXPECT_EQ(st().posta.GetUser(), "");
  EXPECT_EQ(device.requests(), asked) << "nothing was sent to the device meanwhile";
  EndHolder(holder);
}

// Detection through the program's binding: each board by its USB id, asked
// as at first contact and left safe; a port of another board, one another
// Kavro holds and one another process has open are not probed at all.
TEST_F(OpenHw, DetectionProbesEachBoardByItsUsbIdAndTouchesNoPortAnotherProgramHas) {
  PotentiostatEmulator v02;  // 10V_microAmpV0.2, id 4294967295, FW0.0.9
  PotentiostatEmulator v01({.variant = "microAmpV0.1", .deviceId = 12, .testRunning = true});
  PotentiostatEmulator silent({.behaviour = PotentiostatEmulator::Behaviour::kSilent});
  MicrobalanceEmulator qcm(5e6);
  PotentiostatEmulator otherBoard, heldByKavro, openElsewhere;
  openhw::DeviceLock lock;
  std::string other, reason;
  ASSERT_TRUE(lock.Take(heldByKavro.port(), "Kavro (window)", &other, &reason)) << reason;
  const pid_t holder = HoldOpen(openElsewhere.port());
  ASSERT_GT(holder, 0);
  const std::string list = v02.port() + "=239a:802b;" + v01.port() + "=16c0:0483;" + silent.port() +
                           "=16c0:0483;" + qcm.port() + "=2341:8037;" + otherBoard.port() + "=0403:6001;" +
                           heldByKavro.port() + "=239a:802b;" + openElsewhere.port() + "=16c0:0483";
  setenv("KAVRO_SERIAL_PORTS", list.c_str(), 1);
  StationServices& services = bound->station().services;
  ASSERT_TRUE(services.CanDetectDevices());
  std::string lines;
  ASSERT_TRUE(services.DetectDevices(lines));
  unsetenv("KAVRO_SERIAL_PORTS");
  EndHolder(holder);

  std::vector<FoundDevice> found;
  ASSERT_TRUE(ParseFoundDevices(lines, found, error)) << error;
  ASSERT_EQ(found.size(), 7u) << lines;
  auto at = [&](const std::string& port) {
    for (const FoundDevice& d : found)
      if (d.port == port) return d;
    ADD_FAILURE() << port << " not listed";
    return FoundDevice{};
  };
  const FoundDevice a = at(v02.port());
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.usb, "239a:802b");
  EXPECT_EQ(a.board, "ItsyBitsy M4");
  EXPECT_EQ(a.device, "potentiostat");
  EXPECT_EQ(a.Details(), "10V_microAmpV0.2, hardware V0.2, firmware FW0.0.9, id 4294967295");
  EXPECT_FALSE(v02.connected()) << "the V0.2 board's electrodes stay disconnected";
  EXPECT_EQ(v02.lastPotential(), 0.0);

  const FoundDevice b = at(v01.port());
  EXPECT_TRUE(b.found);
  EXPECT_EQ(b.Details(), "microAmpV0.1, hardware V0.1, firmware FW0.0.9, id 12");
  EXPECT_FALSE(v01.testRunning()) << "the test left running is stopped";
  EXPECT_EQ(v01.lastPotential(), 0.0);

  EXPECT_FALSE(at(silent.port()).found);
  EXPECT_EQ(at(silent.port()).Details(), "not found: no reply within 2 s");

  const FoundDevice q = at(qcm.port());
  EXPECT_TRUE(q.found);
  EXPECT_EQ(q.device, "microbalance");
  EXPECT_EQ(q.Details(), "firmware 1.x, serial number 20240117");

  EXPECT_EQ(at(otherBoard.port()).Details(), "not probed: not a board of this station");
  EXPECT_EQ(at(heldByKavro.port()).Details(),
            "not probed: in use by Kavro (window) (process " + std::to_string(getpid()) + ")");
  EXPECT_EQ(at(openElsewhere.port()).Details(),
            "not probed: open in sleep (process " + std::to_string(holder) + ")");
  for (const PotentiostatEmulator* untouched : {&otherBoard, &heldByKavro, &openElsewhere})
    EXPECT_EQ(untouched->requests(), 0u) << untouched->port();

  // A list that cannot be read is said, not taken as no ports.
  setenv("KAVRO_SERIAL_PORTS", "/dev/ttyACM0", 1);
  ASSERT_TRUE(services.DetectDevices(lines));
  unsetenv("KAVRO_SERIAL_PORTS");
  EXPECT_FALSE(ParseFoundDevices(lines, found, error));
  EXPECT_EQ(error, "KAVRO_SERIAL_PORTS: \"/dev/ttyACM0\" is not PATH=VID:PID");
}

}  // namespace
}  // namespace kavro::test

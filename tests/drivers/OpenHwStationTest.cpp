// SPDX-License-Identifier: GPL-3.0-or-later
// The open-hardware station through the program's own binding, against
// the device emulators on pseudo-terminals: settings, faults, holders,
// ranges of both potentiostat variants, readings, release to 0 V, the
// microbalance and a device lost while held.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "DriverTestSupport.h"
#include "acquisition/DriverStation.h"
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
    // The port goes into the JSON as it stands, so it must hold no quote or backslash. The outer
    // brace is closed only when the file is written, which lets the microbalance key be left out
    // altogether.
    std::string json = "{\"potentiostat\": {\"port\": \"" + potentiostat + "\"}";
    if (!microbalance.empty()) json += ", \"microbalance\": {\"port\": \"" + microbalance + "\"}";
    files.Write("kavro-station.json", json + "}");
    return bound->Configure(files.File("kavro-station.json"), &error);
  }
  void Claim() {
    // CLOKK is not claimed: it works without either device.
    for (Module* m : {static_cast<Module*>(&st().posta), static_cast<Module*>(&st().sampl),
                      static_cast<Module*>(&st().vout), static_cast<Module*>(&st().herza)})
      m->SetUser("Kavro");
  }
  void Release() {
    // The output goes to 0 V and the cell off while the modules are still held; the holder texts
    // are cleared last.
    st().vout.SetOutput(0.0);
    st().posta.CellOff();
    for (Module* m : {static_cast<Module*>(&st().posta), static_cast<Module*>(&st().sampl),
                      static_cast<Module*>(&st().vout), static_cast<Module*>(&st().herza)})
      m->SetUser("");
  }
  // One conversion of the current input, in amperes.
  double Current() {
    st().sampl.StartConversion();
    // Code to volts, then volts to amperes by the selected range. With 0.05 V across 10 kOhm on
    // the 10 uA range, 5 uA reads as 0.5 V times 1e-5 A/V.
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
  // Having no settings is not an error for Configure. The station only reports itself not ready,
  // and the fault names the file that is wanted.
  ASSERT_TRUE(bound->Configure("", &error)) << error;
  EXPECT_FALSE(st().posta.IsReady());
  EXPECT_FALSE(st().sampl.IsReady());
  EXPECT_TRUE(Contains(st().services.Fault(), "kavro-station.json")) << st().services.Fault();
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

TEST_F(OpenHw, ReadingsAreTheResistorsCurrentWithinTheRangesResolution) {
  PotentiostatEmulator device({.ohms = 10e3});
  ASSERT_TRUE(Ports(device.port())) << error;
  ASSERT_TRUE(st().posta.IsReady());
  EXPECT_EQ(st().posta.Identify(), "EMU-0042 0.1.2");
  Claim();
  st().sampl.SelectInput(2, 2.0);
  // Each voltage across 10 kOhm fits its range: 0.005 V is 0.5 uA on 1 uA, and 2.5 V is 250 uA on
  // 1000 uA.
  struct Case {
    double volts;
    uint8_t range;
    const char* deviceRange;
  } cases[] = {
      {0.005, 0, "1uA"}, {-0.0093, 0, "1uA"}, {0.05, 1, "10uA"},
      {-0.5, 2, "100uA"}, {0.77, 2, "100uA"}, {2.5, 3, "1000uA"},
  };
  st().vout.SelectRangeFor(5.0);
  EXPECT_EQ(device.voltRange(), "5V");
  for (const Case& c : cases) {
    st().posta.SelectCurrentRange(c.range);
    EXPECT_EQ(device.currRange(), c.deviceRange);
    st().vout.SetOutput(c.volts);
    EXPECT_NEAR(device.lastPotential(), c.volts, 5e-6);
    const double fs = st().posta.CurrentRangeFullScale(c.range);
    // One volt of converted signal stands for the full scale of the current range.
    EXPECT_DOUBLE_EQ(st().posta.AmperesPerVolt(), fs);
    // The allowance is one part in 32768 of full scale plus 5 pA, which is about 35.5 pA on the 1
    // uA range.
    EXPECT_NEAR(Current(), c.volts / 10e3, fs / 32768 + 5e-12) << c.volts;
  }
  // Beyond full scale the code saturates, as a converter's does.
  st().posta.SelectCurrentRange(0);
  // 1 V drives 100 uA, a hundred times the range, yet the reading must stay at 1 uA.
  st().vout.SetOutput(1.0);
  EXPECT_NEAR(Current(), 1e-6, 1e-6 / 32768 + 5e-12);
  // Every release leaves the cell at 0 V, and the device free.
  Release();
  EXPECT_EQ(device.lastPotential(), 0.0);
  EXPECT_EQ(st().posta.GetUser(), "");
  EXPECT_TRUE(st().posta.IsReady());
}

TEST_F(OpenHw, RangesOfBothVariants) {
  struct Case {
    const char* variant;
    double fullScale[4];
    const char* names[4];
    double forAmperes;
    const char* chosen;
  } cases[] = {
      {"microAmp", {1e-6, 1e-5, 1e-4, 1e-3}, {"1 uA", "10 uA", "100 uA", "1000 uA"}, 2e-5, "100uA"},
      {"nanoAmp", {60e-9, 100e-9, 1e-6, 1e-5}, {"60 nA", "100 nA", "1 uA", "10 uA"}, 5e-8, "60nA"},
  };
  for (const Case& c : cases) {
    // The variant comes from the device, so the station has to learn the range table anew after
    // each change of port.
    PotentiostatEmulator device({.variant = c.variant, .ohms = 1e6});
    ASSERT_TRUE(Ports(device.port())) << error;
    ASSERT_TRUE(st().posta.IsReady()) << c.variant;
    EXPECT_EQ(st().posta.FirstCurrentRange(), 0);
    EXPECT_EQ(st().posta.LastCurrentRange(), 3);
    for (uint8_t r = 0; r < 4; ++r) {
      EXPECT_DOUBLE_EQ(st().posta.CurrentRangeFullScale(r), c.fullScale[r]) << c.variant;
      EXPECT_EQ(st().posta.CurrentRangeName(r), c.names[r]) << c.variant;
    }
    Claim();
    // The smallest range that holds the current is chosen: 20 uA is too much for 10 uA and gets
    // 100 uA, while 50 nA fits in 60 nA.
    st().posta.SelectCurrentRangeFor(c.forAmperes);
    EXPECT_EQ(device.currRange(), c.chosen) << c.variant;
    st().sampl.SelectInput(2, 2.0);
    st().vout.SetOutput(0.02);
    const double fs = st().posta.AmperesPerVolt();
    EXPECT_NEAR(Current(), 0.02 / 1e6, fs / 32768 + 5e-12) << c.variant;
    // Released while this emulator still exists, before the next turn replaces it.
    Release();
  }
  // These answers do not need a device: the last emulator went with the loop.
  EXPECT_TRUE(st().posta.SupportsElectrodes(2));
  EXPECT_TRUE(st().posta.SupportsElectrodes(3));
  EXPECT_FALSE(st().posta.SupportsElectrodes(4));
  EXPECT_DOUBLE_EQ(st().posta.PotentialLimit(), 10.0);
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

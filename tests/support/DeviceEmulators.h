// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Emulators of the open-hardware station's two USB devices, each on a
// pseudo-terminal that the test opens: the program under test opens the
// slave side (port()) as it would /dev/ttyACM0, a thread of the emulator
// serves the master side. Written from the devices' published firmware
// (each fact names its source file beside it in DeviceEmulators.cpp):
// - the potentiostat (IO Rodeo's firmware/libraries/potentiostat) answers
//   JSON lines ended by "\r\n" and has a cell behind it (a resistor, or a
//   redox couple through the simulated station's cell);
// - the microbalance (openQCM firmware 0, 1.3 and 2.0) sends a count and a
//   temperature once a gate, framed as each firmware frames it.
// The potentiostat runs the firmware's cyclic and linear-sweep tests on
// its own clock (the host's steady clock, as the real board's timer runs
// beside the host's): the DAC rewritten every 200 us, the current
// filtered, a sample streamed every sample period and the empty object at
// the end. Faults: silence, garbage in place of replies, replies one
// command late, refusals, a test left running, the device unplugged (the
// master closed), at once or after a number of current readings, of
// potential steps or of streamed samples.

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::sim {
class Cell;
}

namespace kavro::test {

// A pseudo-terminal in raw mode. The test keeps no descriptor of the
// program's side: the station refuses a port another process has open, as
// a script talking to the board would, and the test's would be one (the
// emulators wait out the master's hang-up while no program has the port
// open).
class PtyPort {
 public:
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;
  const std::string& port() const { return port_; }
  int master() const { return master_; }
  // Closes the master: the program's port hangs up.
  void Unplug();

 private:
  int master_ = -1;
  int gone_ = -1;  // after Unplug: the port's side, holding its number
  std::string port_;
};

class PotentiostatEmulator {
 public:
  enum class Behaviour { kAnswer, kSilent, kGarbage, kOneLate };
  enum class CellKind { kResistor, kRedox };
  struct Options {
    // getVariant's word: voltage variant, current variant, hardware version.
    std::string variant = "10V_microAmpV0.2";
    uint32_t deviceId = 4294967295u;  // an unwritten ItsyBitsy flash
    std::string firmware = "FW0.0.9";
    Behaviour behaviour = Behaviour::kAnswer;
    CellKind cell = CellKind::kResistor;
    double ohms = 10e3;
    uint64_t unplugAfterReadings = 0;  // 0: never
    uint64_t unplugAfterSteps = 0;     // 0: never; unplugged once that many setVolt were answered
    uint64_t silentAfterReadings = 0;  // 0: never; then it answers nothing more
    uint64_t unplugAfterSamples = 0;   // 0: never; unplugged once a test streamed that many
    int latencyMs = 0;                 // before each reply and each streamed sample
    bool testRunning = false;          // a test another program started, held at 0.5 V
    std::string refusedRange = {};     // a setVoltRange/setCurrRange name it refuses
    double refuseVoltsFrom = INFINITY; // setVolt |v| from here refused
    uint64_t refuseCurrAfter = 0;      // 0: never; getCurr refused after that many
    // 0: the redox cell's step lasts from one setVolt to the next on the
    // host's clock; else each step lasts this long on the cell's own clock
    // (s), whenever the host sends the next one.
    double cellStepSeconds = 0.0;
    // A slow device: each answer to the identity requests of a connection
    // (getVariant, getDeviceId, getVersion) comes this late.
    int identityDelayMs = 0;
  };
  explicit PotentiostatEmulator(Options options);
  PotentiostatEmulator() : PotentiostatEmulator(Options{}) {}
  ~PotentiostatEmulator();

  const std::string& port() const { return pty_.port(); }
  void Unplug();

  // Every potential set, in order (volts, as received).
  std::vector<double> potentials() const;
  double lastPotential() const;    // as received by the last setVolt
  double appliedPotential() const; // what the DAC's code gives on the range in use
  std::string voltRange() const;
  std::string currRange() const;
  bool connected() const;          // a V0.2 board's electrode switches
  bool testRunning() const;
  uint64_t readings() const { return readings_.load(); }
  uint64_t samplesStreamed() const { return streamed_.load(); }
  // The potentials the DAC put on the cell while it was connected (a V0.1
  // board's always is), in order, each change once (V).
  std::vector<double> cellPotentials() const;
  std::string lastTest() const;    // the test runTest started last, "" before
  uint32_t samplePeriodMs() const; // as setSamplePeriod left it
  uint64_t requests() const { return requests_.load(); }  // command lines received
  bool unplugged() const { return unplugged_.load(); }

 private:
  void Serve();
  std::string Answer(const std::string& line);
  double CellCurrent(double now);  // amperes
  double StepSoFar(double now) const;  // s into the step on the cell's clock
  double FullScale() const;        // amperes of currRange_
  double VoltFullScale() const;    // volts of voltRange_
  double Applied() const;          // volts the DAC code gives

  Options options_;
  bool v02_ = false;
  PtyPort pty_;
  std::unique_ptr<sim::Cell> cell_;
  mutable std::mutex mutex_;
  std::vector<double> potentials_;
  double volts_ = 0.0;
  int dacCode_ = 2047;
  std::string voltRange_ = "1V", currRange_;
  bool connected_ = false, testRunning_ = false;
  uint32_t noise_ = 12345;
  std::string late_;  // kOneLate: the reply held back
  void FilterTo(double t);  // t: s into the step
  double stepStart_ = 0.0;  // s, the last setVolt
  double chargeSoFar_ = 0.0, filteredAt_ = 0.0, filtered_ = 0.0;  // C, s into the step, A

  // The firmware's tests as setParam left them (times in us).
  struct CyclicTest {
    float quietValue = 0, amplitude = 0, offset = 0, shift = 0;
    uint64_t quietTime = 0, period = 0;
    uint32_t numCycles = 0;
  };
  struct LinearSweepTest {
    float quietValue = 0, startValue = 0, finalValue = 0;
    uint64_t quietTime = 0, duration = 0;
  };
  std::string SetParam(const nlohmann::json& cmd, const std::string& name);
  std::string RunTest(const nlohmann::json& cmd, const std::string& name);
  void StartTest(const std::string& test);
  void StopTest();
  float TestValue(uint64_t t) const;  // V the running test asks at t us
  bool TestDone(uint64_t t) const;
  // Runs the test's timer ticks up to `now` (s): DAC, current, filter,
  // samples into the outbox.
  void Advance(double now);
  void SetDac(float volts);
  void Send(const std::string& line, double due);  // into the outbox
  double MeasuredCurrent(double amperes) const;    // as the converter reads it
  CyclicTest cyclic_;
  LinearSweepTest linearSweep_;
  std::string test_, lastTest_;  // running ("" none), started last
  uint32_t samplePeriodUs_ = 10000;
  double testStart_ = 0.0;       // s
  uint64_t tick_ = 0;            // the next timer tick of the running test
  float stage_[3] = {0, 0, 0};   // the low-pass filter's input and two stages (uA)
  std::vector<double> cellPotentials_;
  void NoteCell();
  struct Line {
    double due;  // s
    std::string text;
  };
  std::vector<Line> outbox_;
  std::atomic<uint64_t> readings_{0}, requests_{0}, streamed_{0}, steps_{0};
  std::atomic<bool> stop_{false}, unplugged_{false};
  std::thread thread_;
};

class MicrobalanceEmulator {
 public:
  // openQCM_FW_0.ino sends 16 MHz minus the count and whole degrees, with
  // no serial number; openQCM_FW_1_3.ino the count and tenths, answering
  // "1" with its serial number; openQCM_FW_2.ino the count and tenths
  // behind "alp://cevnt/", ended by a newline.
  enum class Firmware { kZero, kOne, kTwo };
  struct Options {
    double hertz = 5e6;       // the crystal's frequency
    int gateMs = 100;         // the firmware's gate is 1 s; tests run faster
    Firmware firmware = Firmware::kOne;
    std::string serial = "20240117";
    double celsius = 23.5;
    std::string raw = {};     // sent in place of each frame when not empty
  };
  explicit MicrobalanceEmulator(Options options);
  MicrobalanceEmulator(double hertz, int gateMs = 100) : MicrobalanceEmulator(Options{.hertz = hertz, .gateMs = gateMs}) {}
  ~MicrobalanceEmulator();
  const std::string& port() const { return pty_.port(); }
  void SetFrequency(double hertz) { hertz_.store(hertz); }
  void Unplug();
  uint64_t sent() const { return sent_.load(); }

 private:
  void Serve();
  std::string Frame() const;
  Options options_;
  PtyPort pty_;
  std::atomic<double> hertz_;
  std::atomic<uint64_t> sent_{0};
  std::atomic<bool> stop_{false}, unplugged_{false};
  std::thread thread_;
};

}  // namespace kavro::test

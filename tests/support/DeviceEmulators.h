// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Emulators of the open-hardware station's two USB devices, each on a
// pseudo-terminal that the test opens: the program under test opens the
// slave side (port()) as it would /dev/ttyACM0, a thread of the emulator
// serves the master side. Written from the devices' serial protocols:
// - the potentiostat answers JSON lines and has a cell behind it (a
//   resistor, or a redox couple through the simulated station's cell);
// - the microbalance sends RAWMONITOR<count>_<temperature> and 0xFF once
//   a gate, the count being the frequency the test sets.
// Faults: silence, garbage in place of replies, the device unplugged
// (the master closed), at once or after a number of current readings.

#include <atomic>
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

// A pseudo-terminal in raw mode; the emulator keeps a slave descriptor
// open so that the master does not see a hang-up before the program
// opens the port.
class PtyPort {
 public:
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;
  const std::string& port() const { return port_; }
  int master() const { return master_; }
  // Closes both sides: the program's port hangs up.
  void Unplug();

 private:
  int master_ = -1, slave_ = -1;
  std::string port_;
};

class PotentiostatEmulator {
 public:
  enum class Behaviour { kAnswer, kSilent, kGarbage };
  enum class CellKind { kResistor, kRedox };
  struct Options {
    std::string variant = "microAmp";
    Behaviour behaviour = Behaviour::kAnswer;
    CellKind cell = CellKind::kResistor;
    double ohms = 10e3;
    uint64_t unplugAfterReadings = 0;  // 0: never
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
  double lastPotential() const;
  std::string voltRange() const;
  std::string currRange() const;
  uint64_t readings() const { return readings_.load(); }
  uint64_t requests() const { return requests_.load(); }  // command lines received
  bool unplugged() const { return unplugged_.load(); }

 private:
  void Serve();
  std::string Answer(const std::string& line);
  double CellCurrent(double now);  // amperes
  double FullScale() const;        // amperes of currRange_

  Options options_;
  PtyPort pty_;
  std::unique_ptr<sim::Cell> cell_;
  mutable std::mutex mutex_;
  std::vector<double> potentials_;
  double volts_ = 0.0;
  std::string voltRange_ = "10V", currRange_;
  void FilterTo(double t);  // t: s into the step
  double stepStart_ = 0.0;  // s, the last setVolt
  double chargeSoFar_ = 0.0, filteredAt_ = 0.0, filtered_ = 0.0;  // C, s into the step, A
  std::atomic<uint64_t> readings_{0}, requests_{0};
  std::atomic<bool> stop_{false}, unplugged_{false};
  std::thread thread_;
};

class MicrobalanceEmulator {
 public:
  // A reading every `gateMs` (the firmware's gate is 1 s; tests run faster).
  explicit MicrobalanceEmulator(double hertz, int gateMs = 100, std::string serial = "20240117");
  ~MicrobalanceEmulator();
  const std::string& port() const { return pty_.port(); }
  void SetFrequency(double hertz) { hertz_.store(hertz); }
  void Unplug();
  uint64_t sent() const { return sent_.load(); }

 private:
  void Serve();
  PtyPort pty_;
  std::atomic<double> hertz_;
  int gateMs_;
  std::string serial_;
  std::atomic<uint64_t> sent_{0};
  std::atomic<bool> stop_{false}, unplugged_{false};
  std::thread thread_;
};

}  // namespace kavro::test

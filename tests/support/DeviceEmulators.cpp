// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DeviceEmulators.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Cell.h"

namespace kavro::test {
namespace {

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

std::string Fixed5(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", x);
  return text;
}

}  // namespace

PtyPort::PtyPort() {
  termios raw{};
  cfmakeraw(&raw);
  char name[256] = {};
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
  port_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPort::~PtyPort() { Unplug(); }

void PtyPort::Unplug() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

// ---- potentiostat ------------------------------------------------------

PotentiostatEmulator::PotentiostatEmulator(Options options) : options_(std::move(options)) {
  currRange_ = options_.variant == "nanoAmp" ? "10uA" : "1000uA";
  if (options_.cell == CellKind::kRedox) {
    sim::CellSettings s;
    s.model = sim::CellModel::Redox;
    // A small double layer: its charging at every potential step would
    // otherwise hide the couple's peaks at the sweep speeds tests can afford.
    s.Cdl = 0.01;
    cell_ = sim::MakeCell(s);
  }
  stepStart_ = Seconds();
  thread_ = std::thread([this] { Serve(); });
}

PotentiostatEmulator::~PotentiostatEmulator() {
  stop_.store(true);
  thread_.join();
}

void PotentiostatEmulator::Unplug() {
  std::lock_guard<std::mutex> hold(mutex_);
  unplugged_.store(true);
  pty_.Unplug();
}

std::vector<double> PotentiostatEmulator::potentials() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return potentials_;
}
double PotentiostatEmulator::lastPotential() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return volts_;
}
std::string PotentiostatEmulator::voltRange() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return voltRange_;
}
std::string PotentiostatEmulator::currRange() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return currRange_;
}

double PotentiostatEmulator::FullScale() const {
  static const std::pair<const char*, double> kRanges[] = {
      {"60nA", 60e-9}, {"100nA", 100e-9}, {"1uA", 1e-6}, {"10uA", 1e-5}, {"100uA", 1e-4}, {"1000uA", 1e-3}};
  for (const auto& [name, fs] : kRanges)
    if (currRange_ == name) return fs;
  return 1e-3;
}

// The redox cell's step runs from one setVolt to the next and is solved
// from its start to each reading (its charge so far); the firmware's
// 200 Hz low-pass filter smooths the current between readings, so a
// reading does not depend on when in the step it falls. (The resistor's
// current is steady within a step: no filter is modelled for it.)
double PotentiostatEmulator::CellCurrent(double now) {
  if (!cell_) return volts_ / options_.ohms;
  FilterTo(std::max(now - stepStart_, 1e-5));
  return filtered_;
}

void PotentiostatEmulator::FilterTo(double t) {
  constexpr double kTau = 1.0 / (2.0 * M_PI * 200.0);  // s
  if (t <= filteredAt_) return;
  const double charge = cell_->Preview(volts_, t, true) * t;
  const double mean = (charge - chargeSoFar_) / (t - filteredAt_);
  filtered_ += (1.0 - std::exp(-(t - filteredAt_) / kTau)) * (mean - filtered_);
  chargeSoFar_ = charge;
  filteredAt_ = t;
}

std::string PotentiostatEmulator::Answer(const std::string& line) {
  using nlohmann::json;
  json cmd;
  try {
    cmd = json::parse(line);
  } catch (const json::exception&) {
    return R"({"success": false, "message": "unable to parse command"})";
  }
  if (!cmd.is_object() || !cmd.contains("command") || !cmd["command"].is_string())
    return R"({"success": false, "message": "no command"})";
  const std::string name = cmd["command"].get<std::string>();
  if (options_.identityDelayMs > 0 && (name == "getVariant" || name == "getDeviceId" || name == "getVersion"))
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.identityDelayMs));
  auto ok = [&](const std::string& values) {
    return R"({"success": true, "response": {"command": ")" + name + "\"" + values + "}}";
  };
  std::lock_guard<std::mutex> hold(mutex_);
  if (name == "getVariant") return ok(R"(, "variant": ")" + options_.variant + "\"");
  if (name == "getDeviceId") return ok(R"(, "deviceId": "EMU-0042")");
  if (name == "getVersion") return ok(R"(, "version": "0.1.2")");
  if (name == "getVoltRange") return ok(R"(, "voltRange": ")" + voltRange_ + "\"");
  if (name == "getCurrRange") return ok(R"(, "currRange": ")" + currRange_ + "\"");
  if (name == "getVolt") return ok(R"(, "v": )" + Fixed5(volts_));
  if (name == "setVoltRange" && cmd.contains("voltRange") && cmd["voltRange"].is_string()) {
    std::string r = cmd["voltRange"].get<std::string>();
    if (r != "1V" && r != "2V" && r != "5V" && r != "10V")
      return R"({"success": false, "message": "unknown voltRange"})";
    voltRange_ = r;
    return ok(R"(, "voltRange": ")" + r + "\"");
  }
  if (name == "setCurrRange" && cmd.contains("currRange") && cmd["currRange"].is_string()) {
    std::string r = cmd["currRange"].get<std::string>();
    const bool nano = options_.variant == "nanoAmp";
    const bool known = nano ? (r == "60nA" || r == "100nA" || r == "1uA" || r == "10uA")
                            : (r == "1uA" || r == "10uA" || r == "100uA" || r == "1000uA");
    if (!known) return R"({"success": false, "message": "unknown currRange"})";
    currRange_ = r;
    return ok(R"(, "currRange": ")" + r + "\"");
  }
  if (name == "setVolt" && cmd.contains("v") && cmd["v"].is_number()) {
    const double v = cmd["v"].get<double>();
    const double now = Seconds();
    if (cell_) {
      FilterTo(std::max(now - stepStart_, 1e-5));
      cell_->Commit();  // the step as solved to its end just now
      chargeSoFar_ = filteredAt_ = 0.0;
    }
    stepStart_ = now;
    volts_ = v;
    potentials_.push_back(v);
    return ok(R"(, "v": )" + Fixed5(v));
  }
  if (name == "getCurr") {
    // The firmware's 16-bit converter over +-full scale, given in uA.
    const double fs = FullScale();
    const double amperes = std::clamp(CellCurrent(Seconds()), -fs, fs * 32767.0 / 32768.0);
    const double quantised = std::nearbyint(amperes / fs * 32768.0) / 32768.0 * fs;
    readings_.fetch_add(1);
    return ok(R"(, "i": )" + Fixed5(quantised * 1e6));
  }
  return R"({"success": false, "message": "unknown command"})";
}

void PotentiostatEmulator::Serve() {
  std::string pending;
  while (!stop_.load()) {
    int fd;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      fd = pty_.master();
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
    char chunk[512];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) continue;
    pending.append(chunk, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      requests_.fetch_add(1);
      switch (options_.behaviour) {
        case Behaviour::kSilent: break;
        case Behaviour::kGarbage: WriteAll(fd, "\x13\x7f?OK> ready\r\n{\"succ\n"); break;
        case Behaviour::kAnswer: WriteAll(fd, Answer(line) + "\n"); break;
      }
      if (options_.unplugAfterReadings && readings_.load() >= options_.unplugAfterReadings) {
        Unplug();
        break;
      }
    }
  }
}

// ---- microbalance ------------------------------------------------------

MicrobalanceEmulator::MicrobalanceEmulator(double hertz, int gateMs, std::string serial)
    : hertz_(hertz), gateMs_(gateMs), serial_(std::move(serial)) {
  thread_ = std::thread([this] { Serve(); });
}

MicrobalanceEmulator::~MicrobalanceEmulator() {
  stop_.store(true);
  thread_.join();
}

void MicrobalanceEmulator::Unplug() { unplugged_.store(true); }

void MicrobalanceEmulator::Serve() {
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(gateMs_);
  while (!stop_.load()) {
    if (unplugged_.load()) {
      pty_.Unplug();
      return;
    }
    const int fd = pty_.master();
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 5);
    if (p.revents & POLLIN) {
      char chunk[64];
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      for (ssize_t i = 0; i < n; ++i)
        if (chunk[i] == '1') WriteAll(fd, "SERIALNUMBER" + serial_ + "\xFF");
    }
    if (std::chrono::steady_clock::now() >= next) {
      next += std::chrono::milliseconds(gateMs_);
      const long long count = std::llround(hertz_.load());
      WriteAll(fd, "RAWMONITOR" + std::to_string(count) + "_235\xFF");
      sent_.fetch_add(1);
    }
  }
}

}  // namespace kavro::test

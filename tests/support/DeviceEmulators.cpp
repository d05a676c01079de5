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

namespace {

struct RangeName {
  const char* name;
  double fullScale;  // V or A
};
// ps_constants.cpp: the output ranges of each voltage variant (10V and
// AD8250: 1, 2, 5, 10 V; AD8251: 1, 2, 4, 8 V) and the current ranges of
// each current variant (the 24 mA board's large ones are 12.024 and
// 24.048 mA; "milliAmp" is that board's first name).
std::vector<RangeName> VoltRangesOf(const std::string& variant) {
  if (variant.rfind("AD8251_", 0) == 0) return {{"1V", 1}, {"2V", 2}, {"4V", 4}, {"8V", 8}};
  return {{"1V", 1}, {"2V", 2}, {"5V", 5}, {"10V", 10}};
}
std::vector<RangeName> CurrRangesOf(const std::string& variant) {
  auto has = [&](const char* part) { return variant.find(part) != std::string::npos; };
  if (has("nanoAmp")) return {{"1uA", 1e-6}, {"10uA", 1e-5}, {"60nA", 60e-9}, {"100nA", 100e-9}};
  if (has("10MilliAmp")) return {{"10uA", 1e-5}, {"100uA", 1e-4}, {"1000uA", 1e-3}, {"10000uA", 1e-2}};
  if (has("milliAmp") || has("24MilliAmp"))
    return {{"100uA", 1e-4}, {"1000uA", 1e-3}, {"12000uA", 12.024e-3}, {"24000uA", 24.048e-3}};
  return {{"1uA", 1e-6}, {"10uA", 1e-5}, {"100uA", 1e-4}, {"1000uA", 1e-3}};
}

// ArduinoJson 5.13 (third-party/ArduinoJson/ArduinoJson.h) prints a float
// with up to 9 digits, in exponent form below 1e-5 and from 1e7.
std::string FloatText(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", double(float(x)));
  return text;
}

}  // namespace

PotentiostatEmulator::PotentiostatEmulator(Options options) : options_(std::move(options)) {
  // ps_constants.cpp: HardwareVariant = VoltageVariant + "_" +
  // CurrentVariant + HardwareVersion.
  v02_ = options_.variant.size() >= 4 && options_.variant.compare(options_.variant.size() - 4, 4, "V0.2") == 0;
  // ps_analog_subsystem.cpp, initialize(): the 1V range, 10uA (1000uA on
  // the milliAmp board), the DAC at mid-scale.
  currRange_ = "10uA";
  bool has10uA = false;
  for (const RangeName& r : CurrRangesOf(options_.variant)) has10uA |= r.name == std::string("10uA");
  if (!has10uA) currRange_ = "1000uA";
  testRunning_ = options_.testRunning;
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
double PotentiostatEmulator::appliedPotential() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return Applied();
}
std::string PotentiostatEmulator::voltRange() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return voltRange_;
}
std::string PotentiostatEmulator::currRange() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return currRange_;
}
bool PotentiostatEmulator::connected() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return connected_;
}
bool PotentiostatEmulator::testRunning() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return testRunning_;
}

double PotentiostatEmulator::FullScale() const {
  for (const RangeName& r : CurrRangesOf(options_.variant))
    if (currRange_ == r.name) return r.fullScale;
  return 1e-3;
}

double PotentiostatEmulator::VoltFullScale() const {
  for (const RangeName& r : VoltRangesOf(options_.variant))
    if (voltRange_ == r.name) return r.fullScale;
  return 1.0;
}

// ps_range.h and ps_analog_subsystem.h: the 12-bit DAC (MaxValueDac 4095)
// spans -fs..+fs; SignDac is -1 (ps_constants.cpp), so the code of v is
// int(4095 / (2 fs) * (fs + v)), truncated, and getVolt gives back
// code / 4095 * 2 fs - fs, in float.
double PotentiostatEmulator::Applied() const {
  const float fs = float(VoltFullScale());
  return double(float(dacCode_) / 4095.0f * 2.0f * fs - fs);
}

// The redox cell's step runs from one setVolt to the next and is solved
// from its start to each reading (its charge so far), smoothed by the
// cell's own double layer and the 200 Hz of the current amplifier's
// filter (ps_constants.cpp, CurrLowPassParam), so a reading does not
// depend on when in the step it falls. The resistor's current is steady
// within a step. A V0.2 board's open switches leave the amplifier's
// noise, some 0.1 uA.
double PotentiostatEmulator::CellCurrent(double now) {
  if (v02_ && !connected_) {
    noise_ = noise_ * 1103515245u + 12345u;
    return (double((noise_ >> 8) % 2001) / 1000.0 - 1.0) * 1e-7;
  }
  if (!cell_) return Applied() / options_.ohms;
  FilterTo(std::max(now - stepStart_, 1e-5));
  return filtered_;
}

void PotentiostatEmulator::FilterTo(double t) {
  constexpr double kTau = 1.0 / (2.0 * M_PI * 200.0);  // s
  if (t <= filteredAt_) return;
  const double charge = cell_->Preview(Applied(), t, true) * t;
  const double mean = (charge - chargeSoFar_) / (t - filteredAt_);
  filtered_ += (1.0 - std::exp(-(t - filteredAt_) / kTau)) * (mean - filtered_);
  chargeSoFar_ = charge;
  filteredAt_ = t;
}

std::string PotentiostatEmulator::Answer(const std::string& line) {
  using nlohmann::json;
  json cmd;
  // ps_system_state.cpp, processMessages(): a line that is no JSON object.
  try {
    cmd = json::parse(line);
  } catch (const json::exception&) {
    return R"({"success":false,"message":"unable to parse json","response":{}})";
  }
  // ps_command_table.h, apply(): the command's name goes into the
  // response first; an unknown one is refused with an empty response.
  if (!cmd.is_object() || !cmd.contains("command") || !cmd["command"].is_string())
    return R"({"success":false,"message":"CommandTable: command not found","response":{}})";
  const std::string name = cmd["command"].get<std::string>();
  std::string values;
  auto reply = [&](bool success, const std::string& message = {}) {
    std::string text = std::string(R"({"success":)") + (success ? "true" : "false");
    if (!message.empty()) text += R"(,"message":")" + message + "\"";
    return text + R"(,"response":{"command":")" + name + "\"" + values + "}}";
  };
  auto notFound = [&] {
    return R"({"success":false,"message":"command, )" + name + R"(, not found","response":{}})";
  };
  if (options_.identityDelayMs > 0 && (name == "getVariant" || name == "getDeviceId" || name == "getVersion"))
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.identityDelayMs));
  std::lock_guard<std::mutex> hold(mutex_);
  const bool v02 = v02_;
  if (name == "getVariant") return values = R"(,"variant":")" + options_.variant + "\"", reply(true);
  // ps_device_id_nvmem.cpp: a uint32.
  if (name == "getDeviceId") return values = R"(,"deviceId":)" + std::to_string(options_.deviceId), reply(true);
  if (name == "getVersion") return values = R"(,"version":")" + options_.firmware + "\"", reply(true);
  // ps_system_state.cpp: getHardwareVersion and the electrode switches
  // exist on V0.2 firmware only.
  if (name == "getHardwareVersion") {
    if (!v02) return notFound();
    return values = R"(,"version":"V0.2")", reply(true);
  }
  if (name == "setAllElectConnected") {
    if (!v02) return notFound();
    if (!cmd.contains("connected") || !cmd["connected"].is_boolean())
      return reply(false, "unable to convert 'connected' to bool");
    connected_ = cmd["connected"].get<bool>();
    return values = std::string(R"(,"connected":)") + (connected_ ? "true" : "false"), reply(true);
  }
  // ps_system_state.cpp, stopTest(): 0 V, and with autoConnect (on at
  // boot) the switches open.
  if (name == "stopTest") {
    testRunning_ = false;
    dacCode_ = int(4095.0f / (2.0f * float(VoltFullScale())) * float(VoltFullScale()));
    connected_ = false;
    return reply(true);
  }
  if (name == "getVolt") return values = R"(,"v":)" + FloatText(Applied()), reply(true);
  if (name == "setVoltRange" || name == "setCurrRange") {
    const bool volt = name == "setVoltRange";
    const char* key = volt ? "voltRange" : "currRange";
    std::string& range = volt ? voltRange_ : currRange_;
    if (!cmd.contains(key)) return reply(false, std::string("json does not contain key: ") + key);
    const std::string asked = cmd[key].is_string() ? cmd[key].get<std::string>() : std::string();
    bool known = false;
    for (const RangeName& r : volt ? VoltRangesOf(options_.variant) : CurrRangesOf(options_.variant))
      known |= asked == r.name;
    // ps_analog_subsystem.cpp, set*RangeByName: refused, the range kept
    // and named in the response. The DAC's code stays.
    if (known && asked != options_.refusedRange) range = asked;
    values = std::string(",\"") + key + "\":\"" + range + "\"";
    if (range != asked) return reply(false, std::string(key) + ", " + asked + ", not found");
    return reply(true);
  }
  if (name == "setVolt") {
    if (!cmd.contains("v")) return reply(false, "json does not contain key: v");
    if (!cmd["v"].is_number()) return reply(false, "unable to convert volt to float");
    const double v = cmd["v"].get<double>();
    if (std::fabs(v) >= options_.refuseVoltsFrom) return reply(false, "voltage out of range");
    const double now = Seconds();
    if (cell_) {
      FilterTo(std::max(now - stepStart_, 1e-5));
      cell_->Commit();  // the step as solved to its end just now
      chargeSoFar_ = filteredAt_ = 0.0;
    }
    stepStart_ = now;
    volts_ = v;
    potentials_.push_back(v);
    // A running test rewrites the DAC every 200 us (ps_system_state.cpp,
    // updateTestOnTimer): what was asked is overwritten at once.
    const float fs = float(VoltFullScale());
    const float asked = testRunning_ ? 0.5f : float(v);
    dacCode_ = std::clamp(int(4095.0f / (2.0f * fs) * (fs + asked)), 0, 4095);
    return values = R"(,"v":)" + FloatText(Applied()), reply(true);
  }
  if (name == "getCurr") {
    if (options_.refuseCurrAfter && readings_.load() >= options_.refuseCurrAfter)
      return reply(false, "current reading failed");
    // ps_analog_subsystem.h: a 16-bit reading on the Teensy 3.2 of V0.1
    // (DefaultAnalogReadResolution), over -fs..+fs, in uA. The 12 bits of
    // the ItsyBitsy M4 of V0.2 are not in the stored sources; they are
    // the board's description.
    const double fs = FullScale();
    const double codes = v02 ? 4095.0 : 65535.0;
    const double amperes = std::clamp(CellCurrent(Seconds()), -fs, fs);
    const double code = std::nearbyint((fs - amperes) / (2 * fs) * codes);
    const double reading = fs - code / codes * 2 * fs;
    readings_.fetch_add(1);
    return values = R"(,"i":)" + FloatText(reading * 1e6), reply(true);
  }
  return notFound();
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
      if (options_.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.latencyMs));
      const bool silent = options_.silentAfterReadings && readings_.load() >= options_.silentAfterReadings;
      if (silent) continue;
      // ps_message_sender.cpp: the object, then println's "\r\n".
      std::string out;
      switch (options_.behaviour) {
        case Behaviour::kSilent: break;
        case Behaviour::kGarbage: out = "\x13\x7f?OK> ready\r\n{\"succ\r\n"; break;
        case Behaviour::kAnswer: out = Answer(line) + "\r\n"; break;
        case Behaviour::kOneLate: out = late_, late_ = Answer(line) + "\r\n"; break;
      }
      // A running test streams its samples between the replies
      // (ps_message_sender.cpp, sendSample), and stopTest's end of the
      // test is an empty object (sendSampleEnd).
      if (options_.behaviour == Behaviour::kAnswer) {
        if (testRunning()) out = R"({"t":12,"v":0.5,"i":0.01})" "\r\n" + out;
        if (line.find("stopTest") != std::string::npos) out += "{}\r\n";
      }
      if (!out.empty()) WriteAll(fd, out);
      if (options_.unplugAfterReadings && readings_.load() >= options_.unplugAfterReadings) {
        Unplug();
        break;
      }
    }
  }
}

// ---- microbalance ------------------------------------------------------

MicrobalanceEmulator::MicrobalanceEmulator(Options options)
    : options_(std::move(options)), hertz_(options_.hertz) {
  thread_ = std::thread([this] { Serve(); });
}

MicrobalanceEmulator::~MicrobalanceEmulator() {
  stop_.store(true);
  thread_.join();
}

void MicrobalanceEmulator::Unplug() { unplugged_.store(true); }

// The count of one gate. FreqCount on the boards' 16 MHz clock counts a
// signal above 8 MHz as 16 MHz minus it (openQCM_FW_0.ino: ALIAS 8000000,
// frequency = 2 * ALIAS - count).
std::string MicrobalanceEmulator::Frame() const {
  if (!options_.raw.empty()) return options_.raw;
  const double f = hertz_.load();
  const long long count = std::llround(f > 8e6 ? 16e6 - f : f);
  switch (options_.firmware) {
    // openQCM_FW_0.ino: the board corrects the alias itself and sends
    // whole degrees, then the byte 255.
    case Firmware::kZero:
      return "RAWMONITOR" + std::to_string(16000000 - count) + "_" +
             std::to_string(int(options_.celsius)) + "\xFF";
    // openQCM_FW_1_3.ino: the count and tenths of a degree, then 255.
    case Firmware::kOne:
      return "RAWMONITOR" + std::to_string(count) + "_" + std::to_string(int(options_.celsius * 10)) + "\xFF";
    // openQCM_FW_2.ino: behind "alp://cevnt/", ended by '\n'.
    case Firmware::kTwo:
      return "alp://cevnt/RAWMONITOR" + std::to_string(count) + "_" +
             std::to_string(int(options_.celsius * 10)) + "\n";
  }
  return {};
}

void MicrobalanceEmulator::Serve() {
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.gateMs);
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
      // openQCM_FW_1_3.ino: Serial.parseInt() == 1 sends the serial number
      // from EEPROM; firmware 0 and 2 have no such answer.
      for (ssize_t i = 0; i < n; ++i)
        if (chunk[i] == '1' && options_.firmware == Firmware::kOne)
          WriteAll(fd, "SERIALNUMBER" + options_.serial + "\xFF");
    }
    if (std::chrono::steady_clock::now() >= next) {
      next += std::chrono::milliseconds(options_.gateMs);
      WriteAll(fd, Frame());
      sent_.fetch_add(1);
    }
  }
}

}  // namespace kavro::test

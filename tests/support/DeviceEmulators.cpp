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
  int slave = -1;
  if (openpty(&master_, &slave, name, &raw, nullptr) != 0) return;
  ::close(slave);
  port_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Not inherited by the program under test: its port hangs up when the
  // emulator closes the master.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyPort::~PtyPort() {
  Unplug();
  if (gone_ >= 0) ::close(gone_);
}

// The number of the pseudo-terminal stays taken while one side is open:
// held here, it is not handed to another test's new port, which the
// program would then open under the unplugged one's name. Opening it now
// fails (EIO), as a vanished device's node does.
void PtyPort::Unplug() {
  if (master_ >= 0 && gone_ < 0) gone_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ >= 0) ::close(master_);
  master_ = -1;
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
  // A test left running by another program: a linear sweep held at 0.5 V
  // for an hour, sampled at the firmware's default 10 ms
  // (ps_constants.cpp, DefaultSamplePeriod).
  if (options_.testRunning) {
    linearSweep_.quietValue = linearSweep_.startValue = linearSweep_.finalValue = 0.5f;
    linearSweep_.duration = 3600000000ull;
    StartTest("linearSweep");
  }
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
  return !test_.empty();
}
std::vector<double> PotentiostatEmulator::cellPotentials() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return cellPotentials_;
}
std::string PotentiostatEmulator::lastTest() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastTest_;
}
uint32_t PotentiostatEmulator::samplePeriodMs() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return samplePeriodUs_ / 1000;
}

// Each new potential on a connected cell once.
void PotentiostatEmulator::NoteCell() {
  if (v02_ && !connected_) return;
  const double v = Applied();
  if (cellPotentials_.empty() || cellPotentials_.back() != v) cellPotentials_.push_back(v);
}

// ps_analog_subsystem.cpp, setVolt: the code of v on the range in use.
void PotentiostatEmulator::SetDac(float volts) {
  const float fs = float(VoltFullScale());
  dacCode_ = std::clamp(int(4095.0f / (2.0f * fs) * (fs + volts)), 0, 4095);
  NoteCell();
}

void PotentiostatEmulator::Send(const std::string& line, double due) { outbox_.push_back({due, line + "\r\n"}); }

// ps_analog_subsystem.h: a 16-bit reading on the Teensy 3.2 of V0.1
// (DefaultAnalogReadResolution), over -fs..+fs, in uA. The 12 bits of the
// ItsyBitsy M4 of V0.2 are not in the stored sources; they are the
// board's description.
double PotentiostatEmulator::MeasuredCurrent(double amperes) const {
  const double fs = FullScale();
  const double codes = v02_ ? 4095.0 : 65535.0;
  const double code = std::nearbyint((fs - std::clamp(amperes, -fs, fs)) / (2 * fs) * codes);
  return fs - code / codes * 2 * fs;
}

// ps_cyclic_test.cpp, getValue: the quiet value for the quiet time, then
// a triangle rising from offset - amplitude at phase 0, the phase moved on
// by shift x period (ps_periodic_test.cpp, updateShiftInUs: truncated to
// whole us). ps_linearsweep_test.cpp: from startValue to finalValue over
// the duration, after its quiet time.
float PotentiostatEmulator::TestValue(uint64_t t) const {
  if (test_ == "cyclic") {
    const CyclicTest& c = cyclic_;
    if (t < c.quietTime || c.period == 0) return c.quietValue;
    const uint64_t shiftUs = uint64_t(double(c.shift) * double(c.period));
    const uint64_t phase = (t - c.quietTime + shiftUs) % c.period;
    const uint64_t half = c.period >> 1;
    if (phase < half) return float((4.0 * c.amplitude * double(phase)) / double(c.period) + c.offset - c.amplitude);
    return float((4.0 * c.amplitude * double(c.period - phase)) / double(c.period) + c.offset - c.amplitude);
  }
  const LinearSweepTest& l = linearSweep_;
  if (t < l.quietTime || l.duration == 0) return l.quietValue;
  return float(double(l.finalValue - l.startValue) * double(t - l.quietTime) / double(l.duration) + l.startValue);
}

// ps_periodic_test.cpp, isDone: numCycles whole periods after the quiet
// time; ps_linearsweep_test.cpp: quiet time plus duration.
bool PotentiostatEmulator::TestDone(uint64_t t) const {
  if (test_ == "cyclic") {
    const CyclicTest& c = cyclic_;
    return t >= c.quietTime && c.period > 0 && (t - c.quietTime) / c.period >= c.numCycles;
  }
  return t >= linearSweep_.duration + linearSweep_.quietTime;
}

// ps_system_state.cpp, startTest: a V0.2 board's switches connected
// (autoConnect is on from boot), the output put on the smallest range
// that holds the test's minimum and maximum (ps_analog_subsystem.cpp,
// autoVoltRange), the filter reset, the 200 us timer begun. A test
// started while another runs replaces it, without the other's end.
void PotentiostatEmulator::StartTest(const std::string& test) {
  const double now = Seconds();
  if (cell_ && test_.empty()) {
    FilterTo(StepSoFar(now));
    cell_->Commit();
    chargeSoFar_ = filteredAt_ = 0.0;
  }
  test_ = lastTest_ = test;
  if (v02_) connected_ = true;
  float low, high;
  if (test == "cyclic") {
    // ps_periodic_test.cpp, getMinValue/getMaxValue.
    low = cyclic_.offset - cyclic_.amplitude;
    high = cyclic_.offset + cyclic_.amplitude;
  } else {
    // ps_linearsweep_test.cpp: the quiet value counts too.
    low = std::min({linearSweep_.startValue, linearSweep_.finalValue, linearSweep_.quietValue});
    high = std::max({linearSweep_.startValue, linearSweep_.finalValue, linearSweep_.quietValue});
  }
  bool found = false;
  float best = 0;
  for (const RangeName& r : VoltRangesOf(options_.variant)) {
    const float fs = float(r.fullScale);
    if (low < -fs || high > fs) continue;
    const float delta = std::max(low + fs, fs - high);
    if (!found || delta < best) {
      // The range swaps the amplifier's gain; the DAC keeps its code.
      voltRange_ = r.name;
      best = delta;
      found = true;
    }
  }
  stage_[0] = stage_[1] = stage_[2] = 0.0f;  // ps_filter.cpp, reset: the initial value 0
  testStart_ = now;
  tick_ = 0;
  NoteCell();
}

// ps_system_state.cpp, stopTest: the timer ended, 0 V, and with
// autoConnect a V0.2 board's switches opened; the empty object follows
// the last sample (serviceDataBuffer, sendSampleEnd).
void PotentiostatEmulator::StopTest() {
  if (test_.empty()) return;
  test_.clear();
  SetDac(0.0f);
  if (v02_) connected_ = false;
  Send("{}", Seconds() + options_.latencyMs * 1e-3);
  stepStart_ = Seconds();
  chargeSoFar_ = filteredAt_ = 0.0;
}

// ps_system_state.cpp, updateTestOnTimer, every TestTimerPeriod (200 us,
// ps_constants.cpp): the DAC set to the test's value, the current read and
// low-pass filtered (ps_filter.cpp: `order` first-order stages of
// 1 / (2 pi fc / sqrt(2^(1/order) - 1)) each; CurrLowPassParam 200 Hz,
// order 2), and from the first tick on every samplePeriod / 200 us-th tick
// a sample {t ms, v asked, i filtered} (ps_message_sender.cpp, sendSample:
// t in whole ms, convertUsToMs truncates); isDone ends it with stopTest.
void PotentiostatEmulator::Advance(double now) {
  constexpr uint64_t kTickUs = 200;
  static const float kAlpha = [] {
    const double fc = 200.0 / std::sqrt(std::pow(2.0, 1.0 / 2.0) - 1.0);
    const double rc = 1.0 / (2.0 * M_PI * fc);
    return float(200e-6 / (rc + 200e-6));
  }();
  const uint64_t modulus = std::max<uint32_t>(1, samplePeriodUs_ / uint32_t(kTickUs));
  while (!test_.empty() && testStart_ + double(tick_ * kTickUs) * 1e-6 <= now) {
    const uint64_t t = tick_ * kTickUs;
    const float volt = TestValue(t);
    SetDac(volt);
    double amperes;
    if (v02_ && !connected_)
      amperes = 0.0;
    else if (cell_) {
      amperes = cell_->Preview(Applied(), kTickUs * 1e-6, true);
      cell_->Commit();
    } else {
      amperes = Applied() / options_.ohms;
    }
    stage_[0] = float(MeasuredCurrent(amperes) * 1e6);
    for (int i = 1; i <= 2; ++i) stage_[i] = (1.0f - kAlpha) * stage_[i] + kAlpha * stage_[i - 1];
    if (tick_ > 0 && tick_ % modulus == 0) {
      Send("{\"t\":" + std::to_string(t / 1000) + ",\"v\":" + FloatText(volt) + ",\"i\":" + FloatText(stage_[2]) +
               "}",
           testStart_ + double(t) * 1e-6 + options_.latencyMs * 1e-3);
      streamed_.fetch_add(1);
    }
    const bool done = TestDone(t);
    ++tick_;
    if (done) StopTest();
  }
}

// ps_voltammetry.cpp, setParam: the test by its name ("test key not
// found", "test not found"), its parameters under "param" (ps_base_test.cpp,
// "key param missing"); each given parameter is set and echoed, a value of
// the wrong kind refused by name ("<key> not a float", "<key> not
// uint32"). Of the firmware's tests the emulator runs cyclic and
// linearSweep; the others count as not found here.
std::string PotentiostatEmulator::SetParam(const nlohmann::json& cmd, const std::string& name) {
  using nlohmann::json;
  auto refuse = [&](const std::string& message, const json& response) {
    json r = response;
    r["command"] = name;
    return json{{"success", false}, {"message", message}, {"response", r}}.dump();
  };
  if (!cmd.contains("test")) return refuse("test key not found", json::object());
  const std::string test = cmd["test"].is_string() ? cmd["test"].get<std::string>() : std::string();
  json response{{"test", cmd["test"]}};
  if (test != "cyclic" && test != "linearSweep") return refuse("test not found", response);
  if (!cmd.contains("param")) return refuse("key param missing", response);
  if (!cmd["param"].is_object()) return refuse("param not JsonObject", response);
  const json& in = cmd["param"];
  json echo = json::object();
  std::string errors;
  auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : ", ") + e; };
  auto real = [&](const char* key, float* out) {
    if (!in.contains(key)) return;
    if (!in[key].is_number()) return fail(std::string(key) + " not a float");
    *out = in[key].get<float>();
    echo[key] = json(double(*out));
  };
  auto whole = [&](const char* key, uint64_t* us) {
    if (!in.contains(key)) return;
    if (!in[key].is_number_unsigned()) return fail(std::string(key) + " not uint32");
    const uint32_t ms = uint32_t(in[key].get<uint64_t>());
    *us = uint64_t(ms) * 1000;  // ps_time_utils.h, convertMsToUs
    echo[key] = ms;
  };
  if (test == "cyclic") {
    CyclicTest& c = cyclic_;
    real("quietValue", &c.quietValue);
    whole("quietTime", &c.quietTime);
    real("amplitude", &c.amplitude);
    real("offset", &c.offset);
    whole("period", &c.period);
    if (in.contains("numCycles")) {
      if (!in["numCycles"].is_number_unsigned())
        fail("numCycles not uint32");
      else
        echo["numCycles"] = c.numCycles = uint32_t(in["numCycles"].get<uint64_t>());
    }
    real("shift", &c.shift);
  } else {
    LinearSweepTest& l = linearSweep_;
    real("quietValue", &l.quietValue);
    whole("quietTime", &l.quietTime);
    real("startValue", &l.startValue);
    real("finalValue", &l.finalValue);
    whole("duration", &l.duration);
  }
  response["param"] = echo;
  if (!errors.empty()) return refuse(errors, response);
  response["command"] = name;
  return json{{"success", true}, {"response", response}}.dump();
}

// ps_system_state.cpp, onCommandRunTest: the test by its name, started at
// once; the reply names it.
std::string PotentiostatEmulator::RunTest(const nlohmann::json& cmd, const std::string& name) {
  using nlohmann::json;
  if (!cmd.contains("test"))
    return json{{"success", false}, {"message", "json does not contain key: test"}, {"response", {{"command", name}}}}
        .dump();
  const std::string test = cmd["test"].is_string() ? cmd["test"].get<std::string>() : std::string();
  json response{{"command", name}, {"test", cmd["test"]}};
  if (test != "cyclic" && test != "linearSweep")
    return json{{"success", false}, {"message", "test not found"}, {"response", response}}.dump();
  StartTest(test);
  return json{{"success", true}, {"response", response}}.dump();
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
  FilterTo(StepSoFar(now));
  return filtered_;
}

double PotentiostatEmulator::StepSoFar(double now) const {
  if (options_.cellStepSeconds > 0) return options_.cellStepSeconds;
  return std::max(now - stepStart_, 1e-5);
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
  // Commands are answered while a test runs (the main loop's
  // processMessages beside the timer's ticks), each seeing the test as far
  // as it has run.
  Advance(Seconds());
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
    NoteCell();
    return values = std::string(R"(,"connected":)") + (connected_ ? "true" : "false"), reply(true);
  }
  // ps_system_state.cpp, stopTest(): 0 V, and with autoConnect (on at
  // boot) the switches open.
  if (name == "stopTest") {
    // The reply is sent before the empty object that ends the test
    // (processMessages answers; serviceDataBuffer sends the end later).
    const bool running = !test_.empty();
    if (running) test_.clear();
    SetDac(0.0f);
    if (v02_) connected_ = false;
    stepStart_ = Seconds();
    chargeSoFar_ = filteredAt_ = 0.0;
    std::string text = reply(true);
    if (running) text += "\r\n{}";
    return text;
  }
  // ps_system_state.cpp, onCommandSetSamplePeriod: whole ms as uint32,
  // MinimumSamplePeriod 1000 us to MaximumSamplePeriod 1000000 us
  // (ps_constants.cpp); the reply gives the period set.
  if (name == "setSamplePeriod") {
    if (!cmd.contains("samplePeriod")) return reply(false, "json does not contain key: samplePeriod");
    if (!cmd["samplePeriod"].is_number_unsigned() || cmd["samplePeriod"].get<uint64_t>() > 0xFFFFFFFFull)
      return reply(false, "json samplePeriod value is not uin32_t");
    const uint64_t us = cmd["samplePeriod"].get<uint64_t>() * 1000;
    if (us > 1000000) return reply(false, "json samplePeriod value is too large");
    if (us < 1000) return reply(false, "json samplePeriod value is too small");
    samplePeriodUs_ = uint32_t(us);
    return values = ",\"samplePeriod\":" + std::to_string(samplePeriodUs_ / 1000), reply(true);
  }
  if (name == "setParam") return SetParam(cmd, name);
  if (name == "runTest") return RunTest(cmd, name);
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
    if (cell_ && test_.empty()) {
      FilterTo(StepSoFar(now));
      cell_->Commit();  // the step as solved to its end just now
      chargeSoFar_ = filteredAt_ = 0.0;
    }
    stepStart_ = now;
    volts_ = v;
    potentials_.push_back(v);
    // ps_system_state.cpp, onCommandSetVolt: the DAC set and read back; a
    // running test rewrites it at its next 200 us tick (updateTestOnTimer).
    SetDac(float(v));
    steps_.fetch_add(1);
    return values = R"(,"v":)" + FloatText(Applied()), reply(true);
  }
  if (name == "getCurr") {
    if (options_.refuseCurrAfter && readings_.load() >= options_.refuseCurrAfter)
      return reply(false, "current reading failed");
    // ps_system_state.cpp, onCommandGetCurr: one reading, unfiltered.
    const double reading = test_.empty() ? MeasuredCurrent(CellCurrent(Seconds())) : stage_[0] * 1e-6;
    readings_.fetch_add(1);
    return values = R"(,"i":)" + FloatText(reading * 1e6), reply(true);
  }
  return notFound();
}

void PotentiostatEmulator::Serve() {
  std::string pending;
  while (!stop_.load()) {
    int fd;
    std::vector<std::string> due;
    bool busy;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      fd = pty_.master();
      // The test's ticks and the lines whose time has come: the reply
      // latency holds replies and samples alike (a Teensy's USB core
      // keeps a partial packet up to 5 ms), in the order they were made.
      const double now = Seconds();
      Advance(now);
      size_t n = 0;
      while (n < outbox_.size() && outbox_[n].due <= now) due.push_back(std::move(outbox_[n++].text));
      outbox_.erase(outbox_.begin(), outbox_.begin() + long(n));
      busy = !test_.empty() || !outbox_.empty();
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    for (const std::string& line : due) WriteAll(fd, line);
    if (options_.unplugAfterSamples && streamed_.load() >= options_.unplugAfterSamples) {
      Unplug();
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, busy ? 1 : 20) <= 0 || !(p.revents & POLLIN)) {
      // No program has the port open: poll returns at once.
      if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    char chunk[512];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) continue;
    pending.append(chunk, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      requests_.fetch_add(1);
      const bool silent = options_.silentAfterReadings && readings_.load() >= options_.silentAfterReadings;
      if (silent) continue;
      // ps_message_sender.cpp: the object, then println's "\r\n".
      std::string out;
      switch (options_.behaviour) {
        case Behaviour::kSilent: break;
        case Behaviour::kGarbage: out = "\x13\x7f?OK> ready\r\n{\"succ\r\n"; break;
        case Behaviour::kAnswer: out = Answer(line); break;
        case Behaviour::kOneLate: out = late_, late_ = Answer(line) + "\r\n"; break;
      }
      if (!out.empty()) {
        std::lock_guard<std::mutex> hold(mutex_);
        const bool raw = options_.behaviour != Behaviour::kAnswer;
        outbox_.push_back({Seconds() + options_.latencyMs * 1e-3, raw ? out : out + "\r\n"});
      }
      if ((options_.unplugAfterReadings && readings_.load() >= options_.unplugAfterReadings) ||
          (options_.unplugAfterSteps && steps_.load() >= options_.unplugAfterSteps)) {
        // The last reply goes out before the cable does.
        std::vector<Line> left;
        {
          std::lock_guard<std::mutex> hold(mutex_);
          left.swap(outbox_);
        }
        for (const Line& l : left) WriteAll(fd, l.text);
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
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

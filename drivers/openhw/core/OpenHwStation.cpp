// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenHwStation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace kavro::openhw {
namespace {

using driver::SmallestCovering;
using driver::SteadyNanoseconds;

constexpr int64_t kProbeIntervalMs = 1000;

int64_t SteadyMs() { return SteadyNanoseconds() / 1000000; }
double SteadySeconds() { return double(SteadyNanoseconds()) * 1e-9; }

// The variant the lists show before the potentiostat has answered.
PotentiostatVariant DefaultVariant() {
  PotentiostatVariant v;
  ParseVariant("10V_microAmpV0.1", &v);
  return v;
}

// How the list boxes show a range of the firmware's: "100uA" as
// "100 uA", "12000uA" as "12 mA".
std::string CurrentRangeText(double amperes) {
  char text[32];
  if (amperes >= 9.999e-3)
    std::snprintf(text, sizeof text, "%g mA", std::floor(amperes * 1e3 + 1e-9));
  else if (amperes >= 0.999e-6)
    std::snprintf(text, sizeof text, "%g uA", std::round(amperes * 1e6));
  else
    std::snprintf(text, sizeof text, "%g nA", std::round(amperes * 1e9));
  return text;
}

const char* OutputRangeText(double volts) {
  switch (int(volts)) {
    case 1: return "+/-1 V";
    case 2: return "+/-2 V";
    case 4: return "+/-4 V";
    case 5: return "+/-5 V";
    case 8: return "+/-8 V";
    case 10: return "+/-10 V";
  }
  return "";
}

}  // namespace

uint16_t CurrentCode(double amperes, double fullScale) {
  if (!(fullScale > 0.0) || std::isnan(amperes)) return 32768;
  double code = std::nearbyint(amperes / fullScale * 32768.0) + 32768.0;
  return uint16_t(std::clamp(code, 0.0, 65535.0));
}

OpenHwStation& OpenHwStation::Instance() {
  static OpenHwStation station;
  return station;
}

OpenHwStation::OpenHwStation() : variant_(DefaultVariant()) {}

// A program that ends holding the potentiostat leaves it at 0 V.
OpenHwStation::~OpenHwStation() {
  std::lock_guard<std::mutex> hold(mutex_);
  ReleasePotentiostat();
  ReleaseMicrobalance();
}

std::string OpenHwStation::Configure(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  OpenHwSettings s;
  std::string error;
  if (!path.empty() && !LoadOpenHwSettings(path, &s, &error)) return error;
  ReleasePotentiostat();
  ReleaseMicrobalance();
  settings_ = s;
  for (Device* d : {&potentiostat_, &microbalance_}) {
    d->probed = d->ready = false;
    d->reason.clear();
    d->fault.clear();
  }
  potentiostat_.port = s.potentiostatPort;
  microbalance_.port = s.microbalancePort;
  identity_.clear();
  qcmIdentity_.clear();
  // What the devices of other settings said is theirs.
  variant_ = DefaultVariant();
  roundTrip_ = 0.0;
  qcmFirmware_ = MicrobalanceFirmware::kUnknown;
  return {};
}

// ---- devices -----------------------------------------------------------

// At most once a second: open, ask, close. A device another program
// holds is there, and not ours to open.
void OpenHwStation::Probe(Device& d, const std::function<bool(std::string*)>& connect) {
  if (d.lock.held()) return;
  if (d.probed && SteadyMs() - d.probedAt < kProbeIntervalMs) return;
  d.probed = true;
  d.probedAt = SteadyMs();
  d.ready = false;
  d.reason.clear();
  if (d.port.empty()) {
    d.reason = "no settings file (kavro-openhw.json or --station-config) names its port";
    return;
  }
  if (!DeviceLock::OtherHolder(d.port).empty()) {
    d.ready = true;
    return;
  }
  // A program that opened the port without an exclusive open (a script on
  // the potentiostat) is talking to the device: it is not ours to ask.
  if (std::string process = PortOpenedBy(d.port); !process.empty()) {
    d.reason = "open in " + process;
    return;
  }
  std::string other, reason;
  if (!d.lock.Take(d.port, "", &other, &reason)) {
    d.ready = !other.empty();
    if (!d.ready) d.reason = reason;
    return;
  }
  d.ready = connect(&reason);
  d.lock.Release();
  d.probedAt = SteadyMs();  // a slow probe is not repeated at once
  if (d.ready)
    d.fault.clear();
  else
    d.reason = reason;
}

void OpenHwStation::ProbePotentiostat() {
  Probe(potentiostat_, [this](std::string* reason) {
    bool found = link_.Connect(potentiostat_.port, reason);
    link_.Disconnect();
    if (found) {
      variant_ = link_.variant();
      roundTrip_ = link_.roundTrip();
      identity_ = variant_.name + " id " + link_.deviceId() + " " + link_.version();
    }
    return found;
  });
}

void OpenHwStation::ProbeMicrobalance() {
  Probe(microbalance_, [this](std::string* reason) {
    bool found = qcm_.Connect(microbalance_.port, reason);
    qcm_.Disconnect();
    if (found) {
      qcmFirmware_ = qcm_.firmware();
      qcmIdentity_ = qcm_.serialNumber().empty() ? std::string("QCM") : "QCM " + qcm_.serialNumber();
      if (qcmFirmware_ != MicrobalanceFirmware::kOne)
        qcmIdentity_ += qcmFirmware_ == MicrobalanceFirmware::kTwo ? " (firmware 2.0)" : " (firmware 0)";
    }
    return found;
  });
}

bool OpenHwStation::PotentiostatReady() {
  if (potentiostat_.lock.held()) return PotentiostatUsable();
  ProbePotentiostat();
  return potentiostat_.ready;
}

// Without a microbalance HERZA is ready and reports no reading.
bool OpenHwStation::MicrobalanceReady() {
  if (microbalance_.port.empty()) return true;
  if (microbalance_.lock.held()) return qcm_.connected() && !qcm_.lost();
  ProbeMicrobalance();
  return microbalance_.ready;
}

bool OpenHwStation::Claim(Device& d, const std::string& holder,
                          const std::function<bool(std::string*)>& connect) {
  if (d.lock.held()) {
    d.lock.Rename(holder);
    d.holder = holder;
    return false;
  }
  d.fault.clear();
  d.holder = holder;
  std::string other, reason;
  if (d.port.empty()) {
    d.fault = std::string(d.name) + ": no settings file names its port";
    return false;
  }
  bool taken = d.lock.Take(d.port, holder, &other, &reason);
  if (std::string process = taken ? PortOpenedBy(d.port) : std::string(); !process.empty()) {
    reason = "open in " + process;
    d.lock.Release();
    taken = false;
  }
  if (taken && !connect(&reason)) {
    d.lock.Release();
    taken = false;
  }
  if (!taken) {
    d.fault = std::string(d.name) + " on " + d.port + ": " + reason;
    // The probe a moment ago no longer holds: until the next one the
    // device is not ready, for this reason.
    d.probed = true;
    d.ready = false;
    d.reason = reason;
    d.probedAt = SteadyMs();
    return false;
  }
  return true;
}

void OpenHwStation::HoldPotentiostat(const std::string& holder) {
  if (!Claim(potentiostat_, holder,
             [this](std::string* reason) { return link_.Connect(potentiostat_.port, reason); }))
    return;
  variant_ = link_.variant();
  roundTrip_ = link_.roundTrip();
  identity_ = variant_.name + " id " + link_.deviceId() + " " + link_.version();
  // A claim starts from 0 V on the ranges chosen so far (Connect left the
  // switches open).
  output_ = 0.0;
  if (!SendOutput(0.0)) return;
  ApplyRanges();
}

bool OpenHwStation::Talk(const std::function<bool(std::string*)>& exchange) {
  if (!PotentiostatUsable()) return false;
  std::string reason;
  if (exchange(&reason)) return true;
  GiveUpPotentiostat(reason);
  return false;
}

bool OpenHwStation::SendOutput(double volts) {
  return Talk([&](std::string* reason) {
    double applied = volts;
    if (!link_.SetVolt(volts, &applied, reason)) return false;
    applied_ = applied;
    return true;
  });
}

// ps_analog_subsystem.cpp: a range change swaps the amplifier's gain and
// keeps the DAC's code, so the output scales with the range until the
// potential is sent again.
void OpenHwStation::ApplyRanges() {
  if (!Talk([&](std::string* reason) {
        return link_.SetVoltRange(variant_.voltRanges[outputRange_], reason) &&
               link_.SetCurrRange(variant_.currRanges[currentRange_], reason);
      }))
    return;
  SendOutput(output_);
}

// Every release leaves the potentiostat at 0 V, its switches open.
void OpenHwStation::ReleasePotentiostat() {
  Device& d = potentiostat_;
  if (!d.lock.held()) return;
  if (PotentiostatUsable() && !LeaveSafe() && d.fault.empty())
    d.fault = "potentiostat on " + d.port + " did not confirm 0 V at the release: disconnect the cell";
  output_ = applied_ = 0.0;
  link_.Disconnect();
  d.lock.Release();
  d.holder.clear();
  d.probed = false;  // the next IsReady looks again
}

bool OpenHwStation::LeaveSafe() {
  bool reopened = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string reason;
    if (!link_.connected() || link_.lost()) {
      if (reopened || !link_.Reopen(potentiostat_.port, &reason)) return false;
      reopened = true;
    }
    // A running test rewrites the DAC every 200 us (ps_system_state.cpp,
    // updateTestOnTimer): it is stopped before 0 V is asked, or the next
    // tick would undo it. stopTest itself sets 0 V and, with autoConnect,
    // opens a V0.2 board's switches.
    if (sweepRunning_) {
      if (!link_.StopTest(&reason) && link_.lost()) continue;
      sweepRunning_ = false;
    }
    double applied = 0.0;
    if (link_.SetVolt(0.0, &applied, &reason) &&
        (!variant_.HasSwitches() || link_.SetAllElectrodesConnected(false, &reason))) {
      output_ = 0.0;
      applied_ = applied;
      return true;
    }
    if (!link_.lost()) return false;  // refused: another try asks the same
  }
  return false;
}

void OpenHwStation::GiveUpPotentiostat(const std::string& why) {
  Device& d = potentiostat_;
  std::string text = "potentiostat on " + d.port + (link_.lost() ? " lost: " : ": ") + why;
  if (LeaveSafe())
    text += variant_.HasSwitches() ? "; it was left at 0 V with the electrodes disconnected"
                                   : "; it was left at 0 V";
  else
    text += "; the potentiostat did not confirm 0 V: disconnect the cell";
  d.fault = text;
  link_.Disconnect();
}

// Without a microbalance the holder is only noted.
void OpenHwStation::HoldMicrobalance(const std::string& holder) {
  if (microbalance_.port.empty()) {
    microbalance_.holder = holder;
    return;
  }
  qcmReading_ = false;
  Claim(microbalance_, holder,
        [this](std::string* reason) { return qcm_.Open(microbalance_.port, qcmFirmware_, reason); });
}

void OpenHwStation::ReleaseMicrobalance() {
  Device& d = microbalance_;
  d.holder.clear();
  if (!d.lock.held()) return;
  qcm_.Disconnect();
  d.lock.Release();
  d.probed = false;
  measuring_ = false;
}

void OpenHwStation::LoseMicrobalance(const std::string& why) {
  microbalance_.fault = "microbalance on " + microbalance_.port + " lost: " + why;
  qcm_.Disconnect();
}

// ---- common ------------------------------------------------------------

bool OpenHwStation::IsReady(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  switch (m) {
    case ModuleId::Sampl:
    case ModuleId::Vout:
    case ModuleId::Posta: return PotentiostatReady();
    case ModuleId::Herza: return MicrobalanceReady();
    case ModuleId::Clokk: return true;
  }
  return false;
}

const char* OpenHwStation::Identify(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  switch (m) {
    case ModuleId::Sampl:
    case ModuleId::Vout:
    case ModuleId::Posta: {
      if (!PotentiostatReady()) {
        const Device& d = potentiostat_;
        // The reason first: Module info shows the first 20 characters.
        std::string why = d.fault.empty() ? d.reason : d.fault;
        return texts_.Keep(m, d.port.empty() ? why : why + " (" + d.port + ")");
      }
      if (m == ModuleId::Posta) return texts_.Keep(m, identity_.empty() ? "potentiostat" : identity_);
      return texts_.Keep(m, m == ModuleId::Sampl ? "current in" : "potential out");
    }
    case ModuleId::Clokk: return texts_.Keep(m, "host monotonic clock");
    case ModuleId::Herza: {
      if (microbalance_.port.empty()) return texts_.Keep(m, "not connected");
      if (!MicrobalanceReady()) {
        const Device& d = microbalance_;
        return texts_.Keep(m, (d.fault.empty() ? d.reason : d.fault) + " (" + d.port + ")");
      }
      std::string text = qcmIdentity_.empty() ? "QCM" : qcmIdentity_;
      // The temperature of the board's latest reading, while it is held.
      if (microbalance_.lock.held() && qcmReading_) {
        char t[32];
        std::snprintf(t, sizeof t, ", %.1f C", qcm_.celsius());
        text += t;
      }
      return texts_.Keep(m, text);
    }
  }
  return texts_.Keep(m, "");
}

void OpenHwStation::SetUser(ModuleId m, const char* name) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string holder = name ? std::string(name).substr(0, 255) : std::string();
  switch (m) {
    case ModuleId::Sampl:
    case ModuleId::Vout:
    case ModuleId::Posta:
      if (holder.empty())
        ReleasePotentiostat();
      else
        HoldPotentiostat(holder);
      break;
    case ModuleId::Herza:
      if (holder.empty())
        ReleaseMicrobalance();
      else
        HoldMicrobalance(holder);
      break;
    case ModuleId::Clokk: break;
  }
}

const char* OpenHwStation::GetUser(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  Device& d = m == ModuleId::Herza ? microbalance_ : potentiostat_;
  if (m == ModuleId::Clokk) return texts_.Keep(m, "");
  if (d.lock.held() || d.port.empty()) return texts_.Keep(m, d.holder);
  return texts_.Keep(m, DeviceLock::OtherHolder(d.port));
}

const char* OpenHwStation::Fault() {
  std::lock_guard<std::mutex> hold(mutex_);
  faultText_.clear();
  for (const Device* d : {&potentiostat_, &microbalance_}) {
    if (!d->fault.empty())
      faultText_ = d->fault;
    else if (!d->lock.held() && d->probed && !d->ready)
      faultText_ = std::string(d->name) + (d->port.empty() ? "" : " on " + d->port) + ": " + d->reason;
    if (!faultText_.empty()) break;
  }
  return faultText_.c_str();
}

const char* OpenHwStation::DisplayName() {
  std::lock_guard<std::mutex> hold(mutex_);
  stationName_ = identity_.empty() ? std::string("USB potentiostat") : "USB potentiostat " + variant_.name;
  return stationName_.c_str();
}

const char* OpenHwStation::DetectDevices() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> own;
  for (const Device* d : {&potentiostat_, &microbalance_})
    if (d->lock.held()) own.push_back(d->port);
  std::string error;
  const std::vector<DetectedPort> ports = DetectPorts(own, &error);
  detection_ = DetectionJson(ports, error);
  return detection_.c_str();
}

// ---- SAMPL -------------------------------------------------------------

const char* OpenHwStation::InputName(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input == kCurrentSignalInput) return texts_.Keep(ModuleId::Sampl, "Input 2: current");
  if (input > kLastAnalogInput) return texts_.Keep(ModuleId::Sampl, "");
  return texts_.Keep(ModuleId::Sampl, "Input " + std::to_string(input) + ": not connected");
}

void OpenHwStation::SelectInput(uint8_t input, double) {
  std::lock_guard<std::mutex> hold(mutex_);
  input_ = input;
}

// One conversion is one reading of the current: a round trip to the
// potentiostat (ps_system_state.cpp, onCommandGetCurr: one reading of the
// converter, no filter outside a test).
void OpenHwStation::StartConversion() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input_ != kCurrentSignalInput || !PotentiostatUsable()) {
    raw_ = 32768;
    return;
  }
  double microamperes = 0.0;
  // A refused or lost reading gives the device up; the run ends at the
  // fault without this reading.
  if (!Talk([&](std::string* reason) { return link_.GetCurr(&microamperes, reason); })) return;
  raw_ = CurrentCode(microamperes * 1e-6, variant_.currFullScale[currentRange_]);
}

uint16_t OpenHwStation::ReadRaw() {
  std::lock_guard<std::mutex> hold(mutex_);
  return raw_;
}

// One volt is full scale: the program's volts times AmperesPerVolt are
// amperes.
double OpenHwStation::RawToVolts(double raw) { return (raw - 32768.0) / 32768.0; }

// ---- VOUT --------------------------------------------------------------

double OpenHwStation::OutputRangeFullScaleOf(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  return range < kOutputRanges ? variant_.voltFullScale[range] : 0.0;
}

const char* OpenHwStation::OutputRangeNameOf(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  return range < kOutputRanges ? OutputRangeText(variant_.voltFullScale[range]) : "";
}

double OpenHwStation::PotentialLimit() {
  std::lock_guard<std::mutex> hold(mutex_);
  return variant_.voltFullScale[kOutputRanges - 1];
}

void OpenHwStation::ChooseRange(uint8_t& range, uint8_t r) {
  if (r == range) return;
  range = r;
  ApplyRanges();
}

void OpenHwStation::SelectRangeFor(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto& fs = variant_.voltFullScale;
  ChooseRange(outputRange_, SmallestCovering(kOutputRanges, [&](uint8_t i) { return fs[i]; }, volts));
}

void OpenHwStation::SelectRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range < kOutputRanges) ChooseRange(outputRange_, range);
}

uint8_t OpenHwStation::OutputRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return outputRange_;
}

void OpenHwStation::SetOutput(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (std::isnan(volts)) volts = 0.0;
  const double fs = variant_.voltFullScale[outputRange_];
  output_ = std::clamp(volts, -fs, fs);
  applied_ = output_;
  SendOutput(output_);
}

double OpenHwStation::AppliedOutput() {
  std::lock_guard<std::mutex> hold(mutex_);
  return applied_;
}

double OpenHwStation::ExchangeTime() {
  std::lock_guard<std::mutex> hold(mutex_);
  return roundTrip_;
}

// ---- POSTA -------------------------------------------------------------

// ps_system_state.cpp: setAllElectConnected switches the counter,
// reference and working electrodes of a V0.2 board together.
void OpenHwStation::CellOn() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!variant_.HasSwitches()) return;
  Talk([&](std::string* reason) { return link_.SetAllElectrodesConnected(true, reason); });
}

void OpenHwStation::CellOff() {
  std::lock_guard<std::mutex> hold(mutex_);
  output_ = 0.0;
  if (!SendOutput(0.0) || !variant_.HasSwitches()) return;
  Talk([&](std::string* reason) { return link_.SetAllElectrodesConnected(false, reason); });
}

void OpenHwStation::SelectCurrentRangeFor(double amperes) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto& fs = variant_.currFullScale;
  ChooseRange(currentRange_, SmallestCovering(kCurrentRanges, [&](uint8_t i) { return fs[i]; }, amperes));
}

void OpenHwStation::SelectCurrentRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range < kCurrentRanges) ChooseRange(currentRange_, range);
}

uint8_t OpenHwStation::CurrentRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return currentRange_;
}

double OpenHwStation::AmperesPerVolt() {
  std::lock_guard<std::mutex> hold(mutex_);
  return variant_.currFullScale[currentRange_];
}

// The variant is known once the potentiostat has answered; until then
// the microAmp ranges are listed.
const char* OpenHwStation::CurrentRangeName(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range >= kCurrentRanges) return texts_.Keep(ModuleId::Posta, "");
  return texts_.Keep(ModuleId::Posta, CurrentRangeText(variant_.currFullScale[range]));
}

double OpenHwStation::CurrentRangeFullScaleOf(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  return range < kCurrentRanges ? variant_.currFullScale[range] : 0.0;
}

// ---- a sweep on the device's clock ---------------------------------------

namespace {

// ps_constants.cpp: MinimumSamplePeriod 1000 us, MaximumSamplePeriod
// 1000000 us; setSamplePeriod takes whole ms (ps_system_state.cpp).
constexpr double kShortestSampleMs = 1.0, kLongestSampleMs = 1000.0;
// ps_periodic_test.cpp and ps_linearsweep_test.cpp take the period and the
// duration in whole ms: the sweep speed they give may differ from the
// method's by this much at most.
constexpr double kSpeedTolerance = 1e-3;
// ps_filter.cpp: runTest starts the current's low-pass filter from 0
// (its two stages of 0.51 ms each at 200 Hz, ps_constants.cpp); the quiet
// time at the begin potential lasts at least this long, so the first
// point reads a settled current.
constexpr double kSettleMs = 5.0;
constexpr double kSameVolts = 1e-9;

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g ms", ms);
  return text;
}

}  // namespace

std::string OpenHwStation::FitSweep(double begin, double max, double min, double end, uint8_t cycles,
                                    double speed, double stepSeconds, double restSeconds,
                                    DeviceSweep* plan) const {
  for (double x : {begin, max, min, end, speed, stepSeconds, restSeconds})
    if (!std::isfinite(x)) return "the method's numbers are not all finite";
  if (!(speed > 0) || !(stepSeconds > 0) || !(max > min) || begin < min || begin > max || end < min || end > max)
    return "the method makes no sweep the board's tests run";
  // A millionth of round-off in the step time (1 mV at 1 V/s is 0.999999...
  // ms in binary) is no step time of its own.
  const double stepMs = stepSeconds * 1e3 * (1 + 1e-9);
  if (stepMs < kShortestSampleMs)
    return "its step time " + Ms(stepMs) + " is below the board's shortest sample period of 1 ms";
  if (stepMs > kLongestSampleMs * (1 + 2e-9))
    return "its step time " + Ms(stepMs) + " is above the board's longest sample period of 1000 ms";
  DeviceSweep p;
  p.planned = true;
  p.begin = begin;
  p.max = max;
  p.min = min;
  p.end = end;
  p.sampleMs = uint32_t(std::lround(stepMs));
  // Whole sample periods of quiet time: the first point, at the begin
  // potential, is then a sample of its own.
  const double quiet = std::max(restSeconds * 1e3, kSettleMs);
  p.quietMs = uint32_t(std::ceil(quiet / p.sampleMs - 1e-9)) * p.sampleMs;
  auto whole = [](double ms, uint32_t* out) {
    const double rounded = std::round(ms);
    if (!(rounded >= 1) || rounded > 4e9 || std::fabs(rounded - ms) > kSpeedTolerance * ms) return false;
    *out = uint32_t(rounded);
    return true;
  };
  if (std::fabs(end - begin) <= kSameVolts) {
    // ps_cyclic_test.cpp: a triangle of `period` between offset -
    // amplitude and offset + amplitude, rising from its minimum at phase
    // 0; `shift` (a fraction of the period) starts it at the begin
    // potential, rising, as a run starts towards max. numCycles whole
    // periods end where it began: at the end potential.
    p.cyclic = true;
    if (!whole(2 * (max - min) / speed * 1e3, &p.periodMs))
      return "its cycle of " + Ms(2 * (max - min) / speed * 1e3) +
             " is not within 0.1 % of the whole milliseconds the board's cyclic test lasts";
    p.numCycles = std::max<uint32_t>(1, cycles);
    p.shift = (begin - min) / (2 * (max - min));
  } else if (std::fabs(begin - max) <= kSameVolts && std::fabs(end - min) <= kSameVolts && cycles <= 1) {
    // One leg, max to min: ps_linearsweep_test.cpp.
    p.cyclic = false;
    if (!whole((max - min) / speed * 1e3, &p.durationMs))
      return "its sweep of " + Ms((max - min) / speed * 1e3) +
             " is not within 0.1 % of the whole milliseconds the board's linear sweep lasts";
  } else {
    // Every test ends with stopTest, which sets 0 V (ps_system_state.cpp):
    // legs run as tests one after another would put 0 V on the cell
    // between them.
    return "it ends elsewhere than it begins, and the board ends every test at 0 V, so its legs cannot "
           "follow one another as tests";
  }
  // ps_analog_subsystem.cpp, autoVoltRange: runTest puts the output on the
  // smallest range that holds the test's minimum and maximum.
  *plan = p;
  return {};
}

double OpenHwStation::PlanSweep(double begin, double max, double min, double end, uint8_t cycles,
                                double speed, double stepSeconds, double restSeconds) {
  std::lock_guard<std::mutex> hold(mutex_);
  sweep_ = DeviceSweep{};
  if (settings_.timing == SweepTiming::kHost) {
    sweepNote_ = "Host timing, as \"timing\": \"host\" in the station's settings asks.";
    return 0.0;
  }
  DeviceSweep p;
  const std::string why = FitSweep(begin, max, min, end, cycles, speed, stepSeconds, restSeconds, &p);
  if (!why.empty()) {
    if (settings_.timing == SweepTiming::kDevice) {
      sweepNote_ = "The station's settings ask for device timing (\"timing\": \"device\"), and the method does "
                   "not fit the potentiostat's tests: " + why + ".";
      return -1.0;
    }
    sweepNote_ = "Host timing: the method does not fit the potentiostat's tests (" + why + ").";
    return 0.0;
  }
  sweep_ = p;
  sweepNote_ = std::string("Device timing: the potentiostat's ") + (p.cyclic ? "cyclic test" : "linear sweep") +
               ", a sample every " + std::to_string(p.sampleMs) + " ms";
  if (std::fabs(stepSeconds * 1e3 - p.sampleMs) > 1e-6)
    sweepNote_ += " (the step time " + Ms(stepSeconds * 1e3) + " rounded to whole milliseconds)";
  sweepNote_ += ".";
  return p.sampleMs * 1e-3;
}

const char* OpenHwStation::SweepNote() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sweepNote_.c_str();
}

bool OpenHwStation::StartSweep() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!sweep_.planned || !PotentiostatUsable()) return false;
  const DeviceSweep& p = sweep_;
  // The range the board will choose must be the one the run calibrated
  // its potentials for.
  const double extent = std::max(std::fabs(p.min), std::fabs(p.max));
  const auto& fs = variant_.voltFullScale;
  const uint8_t range = SmallestCovering(kOutputRanges, [&](uint8_t i) { return fs[i]; }, extent);
  if (range != outputRange_) {
    GiveUpPotentiostat("the board would run the sweep on its " + std::string(variant_.voltRanges[range]) +
                       " range, not the one the run set");
    return false;
  }
  const bool started = Talk([&](std::string* reason) {
    if (!link_.SetSamplePeriod(p.sampleMs, reason)) return false;
    if (p.cyclic) {
      PotentiostatLink::CyclicParam c;
      c.quietValue = p.begin;
      c.quietTime = p.quietMs;
      c.amplitude = (p.max - p.min) / 2;
      c.offset = (p.max + p.min) / 2;
      c.period = p.periodMs;
      c.numCycles = p.numCycles;
      c.shift = p.shift;
      if (!link_.SetCyclicParam(c, reason)) return false;
    } else {
      PotentiostatLink::LinearSweepParam l;
      l.quietValue = p.begin;
      l.quietTime = p.quietMs;
      l.startValue = p.max;
      l.finalValue = p.min;
      l.duration = p.durationMs;
      if (!link_.SetLinearSweepParam(l, reason)) return false;
    }
    sweepRunning_ = true;  // from the request on: a lost reply may leave it running
    return link_.RunTest(p.cyclic ? "cyclic" : "linearSweep", reason);
  });
  lastStreamMs_ = SteadyMs();
  return started;
}

uint8_t OpenHwStation::CycleAt(uint32_t ms) const {
  const DeviceSweep& p = sweep_;
  if (!p.cyclic || p.periodMs == 0) return 1;
  // The first cycle ends at the first minimum, (1 - shift) periods in;
  // every later one a period after; the last leg, back up to the end
  // potential, is the last cycle's. A sample at a minimum closes its cycle.
  const double first = (1.0 - p.shift) * p.periodMs;
  if (ms <= first) return 1;
  const double later = std::ceil((ms - first) / p.periodMs - 1e-9);
  return uint8_t(std::clamp(1.0 + later, 1.0, double(std::min<uint32_t>(p.numCycles, 255))));
}

uint8_t OpenHwStation::NextSample(double seconds) {
  std::lock_guard<std::mutex> hold(mutex_);
  const int64_t until = SteadyMs() + int64_t(std::clamp(seconds, 0.0, 0.05) * 1e3);
  for (;;) {
    auto& queue = link_.streamed();
    while (!queue.empty()) {
      const StreamedSample s = queue.front();
      queue.pop_front();
      lastStreamMs_ = SteadyMs();
      if (s.ms < sweep_.quietMs) continue;  // the rest at the begin potential
      sample_ = s;
      sample_.ms -= sweep_.quietMs;
      sampleCycle_ = CycleAt(sample_.ms);
      return 1;
    }
    if (link_.streamEnded() || !sweepRunning_) {
      sweepRunning_ = false;
      return 2;
    }
    if (!PotentiostatUsable()) return 3;
    // A board that streams nothing for 2 s more than its sample period is
    // gone, whether or not its port hung up.
    if (SteadyMs() - lastStreamMs_ > kReplyTimeoutMs + int64_t(sweep_.sampleMs)) {
      link_.MarkLost();
      GiveUpPotentiostat("no sample within 2 s");
      return 3;
    }
    const int64_t left = until - SteadyMs();
    if (left < 0) return 0;
    std::string reason;
    if (!link_.Collect(int(left), &reason)) {
      GiveUpPotentiostat(reason);
      return 3;
    }
    if (queue.empty() && !link_.streamEnded() && SteadyMs() >= until) return 0;
  }
}

double OpenHwStation::SampleTime() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sample_.ms * 1e-3;
}

double OpenHwStation::SamplePotential() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sample_.volts;
}

double OpenHwStation::SampleCurrent() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sample_.microamperes * 1e-6;
}

uint8_t OpenHwStation::SampleCycle() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sampleCycle_;
}

// stopTest ends the test where it is, sets 0 V and, with autoConnect,
// opens a V0.2 board's switches (ps_system_state.cpp); the samples sent
// before it and the empty object after it are still to be read.
void OpenHwStation::StopSweep() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!sweepRunning_) return;
  if (Talk([&](std::string* reason) { return link_.StopTest(reason); })) lastStreamMs_ = SteadyMs();
}

// ---- CLOKK -------------------------------------------------------------

void OpenHwStation::Wait(double milliseconds) {
  if (!(milliseconds > 0.0) || !std::isfinite(milliseconds)) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::min(milliseconds, 1e7)));
}

uint8_t OpenHwStation::AllocChannel() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (uint8_t ch = 1; ch <= kTimerChannels; ++ch)
    if (channelHolder_[ch].empty()) return ch;
  return 0;
}

void OpenHwStation::SetChannelUser(uint8_t channel, const char* name) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (driver::Stopwatches::Valid(channel)) channelHolder_[channel] = name ? name : "";
}

void OpenHwStation::ResetChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  channels_.Reset(channel, SteadySeconds());
}

void OpenHwStation::StartChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  channels_.Start(channel, SteadySeconds());
}

double OpenHwStation::Elapsed(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!channels_.Running(channel)) return 0.0;
  return channels_.Since(channel, SteadySeconds());
}

// ---- HERZA -------------------------------------------------------------

void OpenHwStation::SelectFrequencyInput(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  frequencyInput_ = input;
}

void OpenHwStation::StartMeasurement() {
  std::lock_guard<std::mutex> hold(mutex_);
  measuring_ = false;
  if (!qcm_.connected() || qcm_.lost()) return;
  std::string reason;
  // Readings that came before this call belong to no measurement.
  if (!qcm_.Poll(&reason)) return LoseMicrobalance(reason);
  readingsAtStart_ = qcm_.readings();
  measuring_ = true;
}

uint8_t OpenHwStation::IsDone() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!measuring_ || !qcm_.connected() || qcm_.lost()) return 0;
  std::string reason;
  if (!qcm_.Poll(&reason)) {
    LoseMicrobalance(reason);
    return 0;
  }
  if (qcm_.readings() > 0) qcmReading_ = true;
  return qcm_.readings() > readingsAtStart_ ? 1 : 0;
}

void OpenHwStation::SetNominalFrequency(double hertz) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (std::isfinite(hertz) && hertz > 0) qcm_.SetNominalFrequency(hertz);
}

double OpenHwStation::Temperature() {
  std::lock_guard<std::mutex> hold(mutex_);
  return qcmReading_ ? qcm_.celsius() : NAN;
}

double OpenHwStation::Frequency() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (frequencyInput_ != kMicrobalanceInput) return 0.0;
  return qcm_.hertz();
}

}  // namespace kavro::openhw

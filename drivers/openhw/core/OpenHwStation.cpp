// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenHwStation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace kavro::openhw {
namespace {

constexpr int64_t kProbeIntervalMs = 1000;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SteadyMs() { return SteadyNs() / 1000000; }

const char* const kVoltRangeNames[kOutputRanges] = {"1V", "2V", "5V", "10V"};
const char* const kVoltRangeTexts[kOutputRanges] = {"+/-1 V", "+/-2 V", "+/-5 V", "+/-10 V"};
// The firmware's names of the current ranges, and how the list boxes show them.
const char* const kMicroAmpRanges[kCurrentRanges] = {"1uA", "10uA", "100uA", "1000uA"};
const char* const kNanoAmpRanges[kCurrentRanges] = {"60nA", "100nA", "1uA", "10uA"};
const char* const kMicroAmpTexts[kCurrentRanges] = {"1 uA", "10 uA", "100 uA", "1000 uA"};
const char* const kNanoAmpTexts[kCurrentRanges] = {"60 nA", "100 nA", "1 uA", "10 uA"};

const char* CurrRangeName(Variant v, uint8_t r) {
  const char* const* names = v == Variant::kNanoAmp ? kNanoAmpRanges : kMicroAmpRanges;
  return names[r < kCurrentRanges ? r : kCurrentRanges - 1];
}

// The smallest of `count` ranges whose full scale covers |value|; the
// largest when none does.
template <typename FullScale>
uint8_t SmallestCovering(uint8_t count, FullScale fullScale, double value) {
  double magnitude = std::fabs(value);
  uint8_t r = 0;
  while (r + 1 < count && !(fullScale(r) >= magnitude)) ++r;
  return r;
}

}  // namespace

double OutputRangeFullScale(uint8_t range) {
  static const double kFullScale[kOutputRanges] = {1.0, 2.0, 5.0, 10.0};
  return range < kOutputRanges ? kFullScale[range] : 0.0;
}

double CurrentRangeFullScale(Variant variant, uint8_t range) {
  static const double kMicro[kCurrentRanges] = {1e-6, 1e-5, 1e-4, 1e-3};
  static const double kNano[kCurrentRanges] = {60e-9, 100e-9, 1e-6, 1e-5};
  if (range >= kCurrentRanges) return 0.0;
  return variant == Variant::kNanoAmp ? kNano[range] : kMicro[range];
}

uint16_t CurrentCode(double amperes, double fullScale) {
  if (!(fullScale > 0.0) || std::isnan(amperes)) return 32768;
  double code = std::nearbyint(amperes / fullScale * 32768.0) + 32768.0;
  return uint16_t(std::clamp(code, 0.0, 65535.0));
}

OpenHwStation& OpenHwStation::Instance() {
  static OpenHwStation station;
  return station;
}

OpenHwStation::OpenHwStation() = default;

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
    d->lost.clear();
  }
  potentiostat_.port = s.potentiostatPort;
  microbalance_.port = s.microbalancePort;
  identity_.clear();
  qcmIdentity_.clear();
  return {};
}

const char* OpenHwStation::Keep(ModuleId m, std::string text) {
  std::string& slot = texts_[int(m)];
  slot = std::move(text);
  return slot.c_str();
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
    d.reason = "no settings file (kavro-station.json or --station-config) names its port";
    return;
  }
  if (!DeviceLock::OtherHolder(d.port).empty()) {
    d.ready = true;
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
    d.lost.clear();
  else
    d.reason = reason;
}

void OpenHwStation::ProbePotentiostat() {
  Probe(potentiostat_, [this](std::string* reason) {
    bool found = link_.Connect(potentiostat_.port, reason);
    link_.Disconnect();
    if (found) {
      variant_ = link_.variant();
      identity_ = link_.deviceId() + " " + link_.version();
    }
    return found;
  });
}

void OpenHwStation::ProbeMicrobalance() {
  Probe(microbalance_, [this](std::string* reason) {
    bool found = qcm_.Connect(microbalance_.port, reason);
    qcm_.Disconnect();
    if (found)
      qcmIdentity_ = qcm_.serialNumber().empty() ? std::string("QCM") : "QCM " + qcm_.serialNumber();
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

void OpenHwStation::HoldPotentiostat(const std::string& holder) {
  Device& d = potentiostat_;
  if (d.lock.held()) {
    d.lock.Rename(holder);
    d.holder = holder;
    return;
  }
  d.lost.clear();
  d.holder = holder;
  std::string other, reason;
  if (d.port.empty()) {
    d.lost = "potentiostat: no settings file names its port";
    return;
  }
  if (!d.lock.Take(d.port, holder, &other, &reason)) {
    d.lost = "potentiostat on " + d.port + ": " + reason;
    return;
  }
  if (!link_.Connect(d.port, &reason)) {
    d.lock.Release();
    d.lost = "potentiostat on " + d.port + ": " + reason;
    return;
  }
  variant_ = link_.variant();
  identity_ = link_.deviceId() + " " + link_.version();
  // A claim starts from 0 V on the ranges chosen so far.
  output_ = 0.0;
  if (!link_.SetVolt(0.0, &reason) && link_.lost()) return LosePotentiostat(reason);
  ApplyRanges();
}

void OpenHwStation::ApplyRanges() {
  std::string reason;
  if (!PotentiostatUsable()) return;
  if (!link_.SetVoltRange(kVoltRangeNames[outputRange_], &reason) && link_.lost())
    return LosePotentiostat(reason);
  if (!link_.SetCurrRange(CurrRangeName(variant_, currentRange_), &reason) && link_.lost())
    return LosePotentiostat(reason);
}

// Every release leaves the potentiostat at 0 V.
void OpenHwStation::ReleasePotentiostat() {
  Device& d = potentiostat_;
  if (!d.lock.held()) return;
  std::string reason;
  if (PotentiostatUsable()) link_.SetVolt(0.0, &reason);
  output_ = 0.0;
  link_.Disconnect();
  d.lock.Release();
  d.holder.clear();
  d.probed = false;  // the next IsReady looks again
}

void OpenHwStation::LosePotentiostat(const std::string& why) {
  potentiostat_.lost = "potentiostat on " + potentiostat_.port + " lost: " + why;
  link_.Disconnect();
}

void OpenHwStation::HoldMicrobalance(const std::string& holder) {
  Device& d = microbalance_;
  if (d.port.empty()) {
    d.holder = holder;
    return;
  }
  if (d.lock.held()) {
    d.lock.Rename(holder);
    d.holder = holder;
    return;
  }
  d.lost.clear();
  d.holder = holder;
  std::string other, reason;
  if (!d.lock.Take(d.port, holder, &other, &reason)) {
    d.lost = "microbalance on " + d.port + ": " + reason;
    return;
  }
  if (!qcm_.Open(d.port, &reason)) {
    d.lock.Release();
    d.lost = "microbalance on " + d.port + ": " + reason;
  }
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
  microbalance_.lost = "microbalance on " + microbalance_.port + " lost: " + why;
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
        std::string why = d.lost.empty() ? d.reason : d.lost;
        return Keep(m, d.port.empty() ? why : why + " (" + d.port + ")");
      }
      if (m == ModuleId::Posta) return Keep(m, identity_.empty() ? "potentiostat" : identity_);
      return Keep(m, m == ModuleId::Sampl ? "current in" : "potential out");
    }
    case ModuleId::Clokk: return Keep(m, "host monotonic clock");
    case ModuleId::Herza: {
      if (microbalance_.port.empty()) return Keep(m, "not connected");
      if (!MicrobalanceReady()) {
        const Device& d = microbalance_;
        return Keep(m, (d.lost.empty() ? d.reason : d.lost) + " (" + d.port + ")");
      }
      return Keep(m, qcmIdentity_.empty() ? "QCM" : qcmIdentity_);
    }
  }
  return Keep(m, "");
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
  if (m == ModuleId::Clokk) return Keep(m, "");
  if (d.lock.held() || d.port.empty()) return Keep(m, d.holder);
  return Keep(m, DeviceLock::OtherHolder(d.port));
}

const char* OpenHwStation::Fault() {
  std::lock_guard<std::mutex> hold(mutex_);
  faultText_.clear();
  for (const Device* d : {&potentiostat_, &microbalance_}) {
    if (!d->lost.empty())
      faultText_ = d->lost;
    else if (!d->lock.held() && d->probed && !d->ready)
      faultText_ = std::string(d->name) + (d->port.empty() ? "" : " on " + d->port) + ": " + d->reason;
    if (!faultText_.empty()) break;
  }
  return faultText_.c_str();
}

// ---- SAMPL -------------------------------------------------------------

const char* OpenHwStation::InputName(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input == kCurrentSignalInput) return Keep(ModuleId::Sampl, "Input 2: current");
  if (input > kLastAnalogInput) return Keep(ModuleId::Sampl, "");
  return Keep(ModuleId::Sampl, "Input " + std::to_string(input) + ": not connected");
}

void OpenHwStation::SelectInput(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  input_ = input;
}

// One conversion is one reading of the current: a round trip to the
// potentiostat, about a millisecond over USB.
void OpenHwStation::StartConversion() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input_ != kCurrentSignalInput || !PotentiostatUsable()) {
    raw_ = 32768;
    return;
  }
  double microamperes = 0.0;
  std::string reason;
  if (!link_.GetCurr(&microamperes, &reason)) {
    if (link_.lost()) LosePotentiostat(reason);
    return;  // a refused reading keeps the last code
  }
  raw_ = CurrentCode(microamperes * 1e-6, CurrentRangeFullScale(variant_, currentRange_));
}

uint16_t OpenHwStation::ReadRaw() {
  std::lock_guard<std::mutex> hold(mutex_);
  return raw_;
}

// One volt is full scale: the program's volts times AmperesPerVolt are
// amperes.
double OpenHwStation::RawToVolts(double raw) { return (raw - 32768.0) / 32768.0; }

// ---- VOUT --------------------------------------------------------------

void OpenHwStation::SelectRangeFor(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  uint8_t r = SmallestCovering(kOutputRanges, OutputRangeFullScale, volts);
  if (r == outputRange_) return;
  outputRange_ = r;
  ApplyRanges();
}

void OpenHwStation::SelectRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range >= kOutputRanges || range == outputRange_) return;
  outputRange_ = range;
  ApplyRanges();
}

uint8_t OpenHwStation::OutputRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return outputRange_;
}

void OpenHwStation::SetOutput(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (std::isnan(volts)) volts = 0.0;
  const double fs = OutputRangeFullScale(outputRange_);
  output_ = std::clamp(volts, -fs, fs);
  if (!PotentiostatUsable()) return;
  std::string reason;
  if (!link_.SetVolt(output_, &reason) && link_.lost()) LosePotentiostat(reason);
}

const char* OpenHwStation::RangeName(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  return Keep(ModuleId::Vout, range < kOutputRanges ? kVoltRangeTexts[range] : "");
}

// ---- POSTA -------------------------------------------------------------

// No relay disconnects the cell: off is 0 V with the cell still connected.
void OpenHwStation::CellOff() {
  std::lock_guard<std::mutex> hold(mutex_);
  output_ = 0.0;
  if (!PotentiostatUsable()) return;
  std::string reason;
  if (!link_.SetVolt(0.0, &reason) && link_.lost()) LosePotentiostat(reason);
}

void OpenHwStation::SelectCurrentRangeFor(double amperes) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Variant v = variant_;
  uint8_t r = SmallestCovering(kCurrentRanges, [v](uint8_t i) { return CurrentRangeFullScale(v, i); },
                               amperes);
  if (r == currentRange_) return;
  currentRange_ = r;
  ApplyRanges();
}

void OpenHwStation::SelectCurrentRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range >= kCurrentRanges || range == currentRange_) return;
  currentRange_ = range;
  ApplyRanges();
}

uint8_t OpenHwStation::CurrentRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return currentRange_;
}

double OpenHwStation::AmperesPerVolt() {
  std::lock_guard<std::mutex> hold(mutex_);
  return CurrentRangeFullScale(variant_, currentRange_);
}

// The variant is known once the potentiostat has answered; until then
// the microAmp ranges are listed.
const char* OpenHwStation::CurrentRangeName(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range >= kCurrentRanges) return Keep(ModuleId::Posta, "");
  return Keep(ModuleId::Posta, (variant_ == Variant::kNanoAmp ? kNanoAmpTexts : kMicroAmpTexts)[range]);
}

double OpenHwStation::CurrentRangeFullScaleOf(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  return CurrentRangeFullScale(variant_, range);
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
  if (channel >= 1 && channel <= kTimerChannels) channelHolder_[channel] = name ? name : "";
}

void OpenHwStation::ResetChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (channel < 1 || channel > kTimerChannels) return;
  channelRunning_[channel] = false;
  channelStart_[channel] = SteadyNs();
}

void OpenHwStation::StartChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (channel < 1 || channel > kTimerChannels) return;
  channelRunning_[channel] = true;
  channelStart_[channel] = SteadyNs();
}

double OpenHwStation::Elapsed(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (channel < 1 || channel > kTimerChannels || !channelRunning_[channel]) return 0.0;
  return double(SteadyNs() - channelStart_[channel]) * 1e-9;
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
  return qcm_.readings() > readingsAtStart_ ? 1 : 0;
}

double OpenHwStation::Frequency() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (frequencyInput_ != kMicrobalanceInput) return 0.0;
  return qcm_.hertz();
}

}  // namespace kavro::openhw

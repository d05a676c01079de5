// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenHwStation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace kavro::openhw {
namespace {

using driver::SmallestCovering;
using driver::SteadyNanoseconds;

constexpr int64_t kProbeIntervalMs = 1000;

int64_t SteadyMs() { return SteadyNanoseconds() / 1000000; }
double SteadySeconds() { return double(SteadyNanoseconds()) * 1e-9; }

const char* const kVoltRangeNames[kOutputRanges] = {"1V", "2V", "5V", "10V"};
// The firmware's names of the current ranges, and how the list boxes show them.
const char* const kMicroAmpRanges[kCurrentRanges] = {"1uA", "10uA", "100uA", "1000uA"};
const char* const kNanoAmpRanges[kCurrentRanges] = {"60nA", "100nA", "1uA", "10uA"};
const char* const kMicroAmpTexts[kCurrentRanges] = {"1 uA", "10 uA", "100 uA", "1000 uA"};
const char* const kNanoAmpTexts[kCurrentRanges] = {"60 nA", "100 nA", "1 uA", "10 uA"};

const char* CurrRangeName(Variant v, uint8_t r) {
  const char* const* names = v == Variant::kNanoAmp ? kNanoAmpRanges : kMicroAmpRanges;
  return names[r < kCurrentRanges ? r : kCurrentRanges - 1];
}

}  // namespace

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

bool OpenHwStation::Claim(Device& d, const std::string& holder,
                          const std::function<bool(std::string*)>& connect) {
  if (d.lock.held()) {
    d.lock.Rename(holder);
    d.holder = holder;
    return false;
  }
  d.lost.clear();
  d.holder = holder;
  std::string other, reason;
  if (d.port.empty()) {
    d.lost = std::string(d.name) + ": no settings file names its port";
    return false;
  }
  if (!d.lock.Take(d.port, holder, &other, &reason)) {
    d.lost = std::string(d.name) + " on " + d.port + ": " + reason;
    return false;
  }
  if (!connect(&reason)) {
    d.lock.Release();
    d.lost = std::string(d.name) + " on " + d.port + ": " + reason;
    return false;
  }
  return true;
}

void OpenHwStation::HoldPotentiostat(const std::string& holder) {
  if (!Claim(potentiostat_, holder,
             [this](std::string* reason) { return link_.Connect(potentiostat_.port, reason); }))
    return;
  variant_ = link_.variant();
  identity_ = link_.deviceId() + " " + link_.version();
  // A claim starts from 0 V on the ranges chosen so far.
  output_ = 0.0;
  std::string reason;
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

// Without a microbalance the holder is only noted.
void OpenHwStation::HoldMicrobalance(const std::string& holder) {
  if (microbalance_.port.empty()) {
    microbalance_.holder = holder;
    return;
  }
  Claim(microbalance_, holder, [this](std::string* reason) { return qcm_.Open(microbalance_.port, reason); });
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
        return texts_.Keep(m, (d.lost.empty() ? d.reason : d.lost) + " (" + d.port + ")");
      }
      return texts_.Keep(m, qcmIdentity_.empty() ? "QCM" : qcmIdentity_);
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
  if (input == kCurrentSignalInput) return texts_.Keep(ModuleId::Sampl, "Input 2: current");
  if (input > kLastAnalogInput) return texts_.Keep(ModuleId::Sampl, "");
  return texts_.Keep(ModuleId::Sampl, "Input " + std::to_string(input) + ": not connected");
}

void OpenHwStation::SelectInput(uint8_t input, double) {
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

void OpenHwStation::ChooseRange(uint8_t& range, uint8_t r) {
  if (r == range) return;
  range = r;
  ApplyRanges();
}

void OpenHwStation::SelectRangeFor(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  ChooseRange(outputRange_, SmallestCovering(kOutputRanges, OutputRangeFullScale, volts));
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
  const double fs = OutputRangeFullScale(outputRange_);
  output_ = std::clamp(volts, -fs, fs);
  if (!PotentiostatUsable()) return;
  std::string reason;
  if (!link_.SetVolt(output_, &reason) && link_.lost()) LosePotentiostat(reason);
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
  ChooseRange(currentRange_,
              SmallestCovering(kCurrentRanges, [v](uint8_t i) { return CurrentRangeFullScale(v, i); }, amperes));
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
  return CurrentRangeFullScale(variant_, currentRange_);
}

// The variant is known once the potentiostat has answered; until then
// the microAmp ranges are listed.
const char* OpenHwStation::CurrentRangeName(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range >= kCurrentRanges) return texts_.Keep(ModuleId::Posta, "");
  return texts_.Keep(ModuleId::Posta, (variant_ == Variant::kNanoAmp ? kNanoAmpTexts : kMicroAmpTexts)[range]);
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
  return qcm_.readings() > readingsAtStart_ ? 1 : 0;
}

double OpenHwStation::Frequency() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (frequencyInput_ != kMicrobalanceInput) return 0.0;
  return qcm_.hertz();
}

}  // namespace kavro::openhw

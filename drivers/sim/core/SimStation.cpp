// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimStation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kavro::sim {
namespace {

using driver::SmallestCovering;
using driver::SteadyNanoseconds;

// Sauerbrey: df = -2 f0^2 dm / (A sqrt(rho_q mu_q)), quartz in SI units.
constexpr double kQuartzDensity = 2648.0;     // kg/m^3
constexpr double kQuartzShearModulus = 2.947e10;  // Pa

const char* const kIdentities[kModuleCount] = {"SIM SAMPL 8x16 bit", "SIM VOUT 4 ranges",
                                               "SIM POSTA 8 ranges", "SIM CLOKK 4 channels",
                                               "SIM HERZA 4 inputs"};

int HolderSlot(ModuleId m) {
  switch (m) {
    case ModuleId::Sampl: return 0;
    case ModuleId::Vout: return 1;
    case ModuleId::Posta: return 2;
    case ModuleId::Herza: return 3;
    case ModuleId::Clokk: break;
  }
  return -1;
}

}  // namespace

double CurrentRangeFullScale(uint8_t range) {
  static const double kFullScale[kCurrentRanges] = {1e-9, 1e-8, 1e-7, 1e-6,
                                                    1e-5, 1e-4, 1e-3, 1e-2};
  return range < kCurrentRanges ? kFullScale[range] : 0.0;
}

// Range r counts for 2^-r seconds: range 0 one second, range 7 7.8 ms.
double GateTime(uint8_t range) {
  return std::ldexp(1.0, -int(std::min<uint8_t>(range, kFrequencyRanges - 1)));
}

SimStation& SimStation::Instance() {
  static SimStation station;
  return station;
}

SimStation::SimStation() : state_(StateFile::DefaultPath(&stateProblem_)), realStart_(SteadyNanoseconds()) {
  Apply(SimSettings{});
}

void SimStation::Apply(const SimSettings& s) {
  double t = cell_ ? Now() : 0.0;
  settings_ = s;
  // Station time runs on without a jump when the clock kind changes.
  if (settings_.virtualClock)
    virtualNow_ = t;
  else
    realStart_ = SteadyNanoseconds() - int64_t(t * 1e9);
  random_.seed(settings_.seed);
  errors_ = settings_.rangeErrors ? RangeErrors::FromSeed(settings_.seed) : RangeErrors::None();
  cell_ = MakeCell(settings_.cell);
  // New settings are a station switched on afresh: modules as at power-on,
  // a fresh cell. (Holder texts live in the shared file and stay.)
  input_ = kCurrentSignalInput;
  span_ = 10.0;
  raw_ = 32768;
  outputRange_ = kOutputRanges - 1;
  output_ = 0.0;
  electrodes_ = 3;
  prepared_ = connected_ = false;
  currentRange_ = kCurrentRanges - 1;
  channels_ = {};
  for (double& duration : channelDuration_) duration = 0.0;
  frequencyInput_ = kMicrobalanceInput;
  frequencyRange_ = kFrequencyRanges - 1;
  measuring_ = done_ = false;
  frequency_ = 0.0;
  stepGuess_ = 0.01;
  stepStart_ = potentialSince_ = t;
  switchedOn_ = t;
  stepCurrent_ = cell_->Preview(output_, stepGuess_, connected_);
}

std::string SimStation::Configure(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  SimSettings s;
  std::string error;
  if (!path.empty() && !LoadSimSettings(path, &s, &error)) return error;
  Apply(s);
  return {};
}

double SimStation::Now() {
  if (settings_.virtualClock) return virtualNow_;
  return double(SteadyNanoseconds() - realStart_) * 1e-9;
}

void SimStation::Advance(double seconds) {
  if (settings_.virtualClock) virtualNow_ += seconds;
  movedSincePoll_ = true;
}

// A loop that only polls the clock would never see virtual time move; two
// polls with nothing in between move it by a microsecond.
double SimStation::Poll() {
  if (settings_.virtualClock && !movedSincePoll_) virtualNow_ += kIdlePollTime;
  movedSincePoll_ = false;
  return Now();
}

// ---- common ------------------------------------------------------------

bool SimStation::IsReady(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (settings_.notReady & (1u << int(m))) return false;
  // Without the shared holder file the station cannot be shared safely.
  Holders h;
  return state_.Read(&h);
}

const char* SimStation::Identify(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  return texts_.Keep(m, kIdentities[int(m)]);
}

void SimStation::SetUser(ModuleId m, const char* name) {
  std::lock_guard<std::mutex> hold(mutex_);
  int slot = HolderSlot(m);
  if (slot >= 0) state_.Write(slot, name ? name : "");
}

const char* SimStation::GetUser(ModuleId m) {
  std::lock_guard<std::mutex> hold(mutex_);
  Holders h;
  int slot = HolderSlot(m);
  if (slot < 0 || !state_.Read(&h)) return texts_.Keep(m, "");
  return texts_.Keep(m, h.text[slot]);
}

void SimStation::Lock() {
  std::lock_guard<std::mutex> hold(mutex_);
  state_.Lock();
}

void SimStation::Unlock() {
  std::lock_guard<std::mutex> hold(mutex_);
  state_.Unlock();
}

const char* SimStation::StaleHolders(bool release) {
  std::lock_guard<std::mutex> hold(mutex_);
  staleText_.clear();
  state_.Stale(release, &staleText_);
  return staleText_.c_str();
}

// ---- SAMPL -------------------------------------------------------------

const char* SimStation::InputName(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input == kCurrentSignalInput) return texts_.Keep(ModuleId::Sampl, "Input 2: current");
  if (input > kLastAnalogInput) return texts_.Keep(ModuleId::Sampl, "");
  return texts_.Keep(ModuleId::Sampl, "Input " + std::to_string(input));
}

// The level is the converter's span: it reads -level .. +level volts.
void SimStation::SelectInput(uint8_t input, double level) {
  std::lock_guard<std::mutex> hold(mutex_);
  input_ = input;
  if (level > 0.0 && level <= 10.0) span_ = level;
}

void SimStation::PrepareInput() {}

void SimStation::StartConversion() {
  std::lock_guard<std::mutex> hold(mutex_);
  double now = Now();
  double volts = 0.0;
  if (input_ == kCurrentSignalInput) {
    double amperes = CellCurrent(now);
    if (settings_.currentNoise > 0.0) amperes += settings_.currentNoise * gauss_(random_);
    // The current follower gives 1 V at full scale, off by its range's
    // errors, and goes on to twice that, the level the program selects for
    // the converter, where its output saturates: a current beyond reads
    // the converter's end codes, whatever the range's errors.
    volts = std::clamp(errors_.Signal(currentRange_, amperes / CurrentRangeFullScale(currentRange_)),
                       -kFollowerLimit, kFollowerLimit);
  }
  // 16-bit offset binary: 0 is -span, 32768 is 0 V, 65535 one step below +span.
  double code = std::nearbyint(volts / span_ * 32768.0) + 32768.0;
  raw_ = uint16_t(std::clamp(code, 0.0, 65535.0));
  Advance(kConversionTime);
}

double SimStation::ConversionTime() {
  std::lock_guard<std::mutex> hold(mutex_);
  return settings_.virtualClock ? 0.0 : kConversionTime;
}

uint16_t SimStation::ReadRaw() {
  std::lock_guard<std::mutex> hold(mutex_);
  return raw_;
}

double SimStation::ReadVolts() {
  std::lock_guard<std::mutex> hold(mutex_);
  return (double(raw_) - 32768.0) / 32768.0 * span_;
}

double SimStation::RawToVolts(double raw) {
  std::lock_guard<std::mutex> hold(mutex_);
  return (raw - 32768.0) / 32768.0 * span_;
}

// ---- VOUT --------------------------------------------------------------

void SimStation::SelectRangeFor(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  outputRange_ = SmallestCovering(kOutputRanges, OutputRangeFullScale, volts);
}

void SimStation::SelectRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range < kOutputRanges) outputRange_ = range;
}

uint8_t SimStation::OutputRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return outputRange_;
}

void SimStation::SetOutput(double volts) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (std::isnan(volts)) volts = 0.0;
  double now = Now();
  EndStep(now, false);
  double fs = OutputRangeFullScale(outputRange_);
  output_ = errors_.CellPotential(outputRange_, std::clamp(volts, -fs, fs));
  EndStep(now, true);
}

double SimStation::CellPotential() {
  std::lock_guard<std::mutex> hold(mutex_);
  return output_;
}

// ---- POSTA -------------------------------------------------------------

bool SimStation::ElectrodesSupported(uint8_t count) const {
  return count >= 2 && count <= 4 && (settings_.electrodes & (1u << count));
}

bool SimStation::SupportsElectrodes(uint8_t count) {
  std::lock_guard<std::mutex> hold(mutex_);
  return ElectrodesSupported(count);
}

// A configuration the potentiostat cannot connect is refused as a real one
// refuses it: the configuration stays as it was and the cell is
// disconnected, so nothing is measured with leads it cannot drive.
void SimStation::SetElectrodes(uint8_t count) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (ElectrodesSupported(count))
    electrodes_ = count;
  else
    Connect(false);
}

void SimStation::CellPrepare() {
  std::lock_guard<std::mutex> hold(mutex_);
  prepared_ = true;
}

void SimStation::Connect(bool connected) {
  double now = Now();
  EndStep(now, false);
  connected_ = connected;
  EndStep(now, true);
}

void SimStation::CellOn() {
  std::lock_guard<std::mutex> hold(mutex_);
  Connect(true);
  prepared_ = false;
}

void SimStation::CellOff() {
  std::lock_guard<std::mutex> hold(mutex_);
  Connect(false);
}

void SimStation::SelectCurrentRangeFor(double amperes) {
  std::lock_guard<std::mutex> hold(mutex_);
  currentRange_ = SmallestCovering(kCurrentRanges, CurrentRangeFullScale, amperes);
}

void SimStation::SelectCurrentRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range < kCurrentRanges) currentRange_ = range;
}

uint8_t SimStation::CurrentRange() {
  std::lock_guard<std::mutex> hold(mutex_);
  return currentRange_;
}

double SimStation::AmperesPerVolt() {
  std::lock_guard<std::mutex> hold(mutex_);
  return CurrentRangeFullScale(currentRange_);
}

const char* SimStation::CurrentRangeName(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  static const char* const kNames[kCurrentRanges] = {"1 nA",   "10 nA", "100 nA", "1 uA",
                                                     "10 uA", "100 uA", "1 mA",   "10 mA"};
  return texts_.Keep(ModuleId::Posta, range < kCurrentRanges ? kNames[range] : "");
}

// Cell steps: a step runs from one change of potential or connection to
// the next. Its current is previewed when it begins, with the length of
// the step before as the guess, and solved again with its true length
// when it ends. A step that runs far past the guess (the potential held)
// is ended and a new one of the same potential begun.
void SimStation::EndStep(double now, bool potentialChanged) {
  if (!potentialChanged) {
    double length = now - stepStart_;
    if (length <= 0.0) return;  // no time passed: the preview never happened
    if (std::fabs(length - stepGuess_) > 1e-3 * stepGuess_)
      cell_->Preview(output_, length, connected_);
    cell_->Commit();
    stepStart_ = now;
    return;
  }
  stepGuess_ = std::clamp(now - potentialSince_, 1e-5, 1.0);
  potentialSince_ = now;
  stepStart_ = now;
  stepCurrent_ = cell_->Preview(output_, stepGuess_, connected_);
}

// The guess doubles with every such split, so a step far longer than
// its guess (the first of a run) costs a few solves, not thousands.
double SimStation::CellCurrent(double now) {
  if (now - stepStart_ > 2.0 * stepGuess_) {
    EndStep(now, false);
    stepGuess_ = std::min(2.0 * stepGuess_, 1.0);
    stepCurrent_ = cell_->Preview(output_, stepGuess_, connected_);
  }
  return connected_ ? stepCurrent_ : 0.0;
}

// ---- CLOKK -------------------------------------------------------------

void SimStation::Wait(double milliseconds) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!(milliseconds > 0.0) || !std::isfinite(milliseconds)) return;
  if (settings_.virtualClock) {
    Advance(milliseconds * 1e-3);
    return;
  }
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration<double, std::milli>(milliseconds);
  hold.unlock();
  std::this_thread::sleep_until(until);
}

uint8_t SimStation::AllocChannel() {
  std::lock_guard<std::mutex> hold(mutex_);
  return uint8_t(state_.FreeChannel());
}

void SimStation::SetChannelUser(uint8_t channel, const char* name) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (driver::Stopwatches::Valid(channel)) state_.Write(4 + channel - 1, name ? name : "");
}

void SimStation::SetDuration(uint8_t channel, double seconds) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (driver::Stopwatches::Valid(channel)) channelDuration_[channel] = seconds;
}

void SimStation::ResetChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  channels_.Reset(channel, Now());
}

void SimStation::StartChannel(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  channels_.Start(channel, Now());
}

// Only a running channel's reading is a poll of the clock.
double SimStation::Elapsed(uint8_t channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!channels_.Running(channel)) return 0.0;
  return channels_.Since(channel, Poll());
}

uint8_t SimStation::WaitUntil(uint8_t channel, double seconds) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (settings_.virtualClock) return 0;
  if (!channels_.Running(channel) || !std::isfinite(seconds)) return 1;
  const double until = channels_.When(channel, seconds);  // station time
  if (until <= Now()) return 1;
  const int64_t deadline = realStart_ + int64_t(until * 1e9);
  hold.unlock();
  driver::SleepUntilSteady(deadline);
  return 1;
}

// ---- HERZA -------------------------------------------------------------

void SimStation::SelectFrequencyInput(uint8_t input) {
  std::lock_guard<std::mutex> hold(mutex_);
  frequencyInput_ = input;
}

void SimStation::SelectFrequencyRange(uint8_t range) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (range < kFrequencyRanges) frequencyRange_ = range;
}

void SimStation::StartMeasurement() {
  std::lock_guard<std::mutex> hold(mutex_);
  measuring_ = true;
  done_ = false;
  measurementEnds_ = Now() + GateTime(frequencyRange_);
}

uint8_t SimStation::IsDone() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (measuring_ && Poll() >= measurementEnds_) {
    frequency_ = InputFrequency(frequencyInput_, measurementEnds_);
    measuring_ = false;
    done_ = true;
  }
  return done_ ? 1 : 0;
}

double SimStation::Frequency() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (measuring_ && Now() >= measurementEnds_) {
    frequency_ = InputFrequency(frequencyInput_, measurementEnds_);
    measuring_ = false;
    done_ = true;
  }
  return frequency_;
}

double SimStation::InputFrequency(uint8_t input, double now) {
  const QcmSettings& q = settings_.qcm;
  double sensitivity =
      2.0 * q.f0 * q.f0 / (settings_.cell.area * std::sqrt(kQuartzDensity * kQuartzShearModulus));
  double microbalance = q.f0 + q.drift * (now - switchedOn_) - sensitivity * cell_->DepositedMass();
  if (q.noise > 0.0) microbalance += q.noise * gauss_(random_);
  switch (input) {
    case kMicrobalanceInput: return microbalance;
    case kReferenceInput: return q.reference;
    case kDifferenceInput: return std::fabs(q.reference - microbalance);
    default: return 0.0;
  }
}

}  // namespace kavro::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated station: one instance per process, shared by the five
// module libraries (they all link this core). Holder texts and timer
// channel holders live in the machine-wide state file; everything else
// (potential, ranges, cell, clock) belongs to this process.
//
// Threading rule: every operation holds `mutex_`; Wait releases it while
// it sleeps.

#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

#include "Cell.h"
#include "ModuleId.h"
#include "RangeErrors.h"
#include "Ranges.h"
#include "SimSettings.h"
#include "StateFile.h"
#include "Stopwatches.h"

namespace kavro::sim {

using driver::kCurrentSignalInput;
using driver::kLastAnalogInput;
using driver::kMicrobalanceInput;
using driver::kOutputRanges;
using driver::ModuleTexts;
using driver::OutputRangeFullScale;

// Numbering of the simulated modules beyond what every station shares.
constexpr uint8_t kCurrentRanges = 8;         // 1 nA .. 10 mA in decades
constexpr uint8_t kFirstFrequencyInput = 1, kLastFrequencyInput = 4;
constexpr uint8_t kDifferenceInput = 1, kUnusedFrequencyInput = 2, kReferenceInput = 3;
constexpr uint8_t kFrequencyRanges = 8;
constexpr double kPotentialLimit = 12.0;      // V
constexpr double kFollowerLimit = 2.0;        // V at the current input: twice full scale
constexpr double kConversionTime = 10e-6;     // s per conversion, the converter's pace
constexpr double kIdlePollTime = 1e-6;        // s a bare poll advances the virtual clock

double CurrentRangeFullScale(uint8_t range);  // A
double GateTime(uint8_t range);               // s, frequency meter

class SimStation {
 public:
  static SimStation& Instance();

  // Settings file: empty path means the built-in defaults. On failure
  // the station keeps its settings and returns the message.
  std::string Configure(const std::string& path);

  // Common operations; `m` names the module.
  bool IsReady(ModuleId m);
  const char* Identify(ModuleId m);
  void SetUser(ModuleId m, const char* name);
  const char* GetUser(ModuleId m);
  void Lock();
  void Unlock();
  // Holders whose process is gone, "SLOT holder (process PID)" a line;
  // cleared as well when `release`.
  const char* StaleHolders(bool release);
  // Why every module reports not ready for want of a usable holder file,
  // naming it; the empty text otherwise.
  const char* Problem() const { return stateProblem_.c_str(); }
  // Not offered (ModuleStation.h): the holder file's problem says why the
  // station is not ready, and nothing fails in a run.
  const char* Fault() { return ""; }

  // SAMPL
  const char* InputName(uint8_t input);
  void SelectInput(uint8_t input, double level);
  void PrepareInput();
  void StartConversion();
  uint16_t ReadRaw();
  double ReadVolts();
  double RawToVolts(double raw);
  // The converter's pace on the real clock; 0 on the virtual one, where a
  // conversion's time passes within its call.
  double ConversionTime();

  // VOUT
  void SelectRangeFor(double volts);
  void SelectRange(uint8_t range);
  uint8_t OutputRange();
  double OutputRangeFullScaleOf(uint8_t range) { return OutputRangeFullScale(range); }
  const char* OutputRangeNameOf(uint8_t range) { return driver::OutputRangeName(range); }
  const char* DisplayName() { return "simulated station"; }
  // Not offered: the simulated devices need no finding.
  const char* DetectDevices() { return ""; }
  // Not offered (ModuleStation.h): the simulated output applies what is
  // asked, its exchanges take no time, and its meter needs no nominal
  // frequency and sends no temperature.
  double AppliedOutput() { return 0.0; }
  double ExchangeTime() { return 0.0; }
  void SetNominalFrequency(double) {}
  double Temperature() { return NAN; }
  // Not offered: no run is timed by the simulated station's clock.
  double PlanSweep(double, double, double, double, uint8_t, double, double, double) { return 0.0; }
  const char* SweepNote() { return ""; }
  bool StartSweep() { return false; }
  uint8_t NextSample(double) { return 2; }
  double SampleTime() { return 0.0; }
  double SamplePotential() { return 0.0; }
  double SampleCurrent() { return 0.0; }
  uint8_t SampleCycle() { return 1; }
  void StopSweep() {}
  void SetOutput(double volts);
  // The simulated voltmeter at the cell leads: the potential the output
  // really applies, range errors included.
  double CellPotential();

  // POSTA
  bool SupportsElectrodes(uint8_t count);
  void SetElectrodes(uint8_t count);
  void CellPrepare();
  void CellOn();
  void CellOff();
  void SelectCurrentRangeFor(double amperes);
  void SelectCurrentRange(uint8_t range);
  uint8_t CurrentRange();
  double AmperesPerVolt();
  const char* CurrentRangeName(uint8_t range);
  double CurrentRangeFullScaleOf(uint8_t range) { return CurrentRangeFullScale(range); }
  static uint8_t LastCurrentRange() { return kCurrentRanges - 1; }
  static double PotentialLimit() { return kPotentialLimit; }

  // CLOKK
  void Wait(double milliseconds);
  uint8_t AllocChannel();
  void SetChannelUser(uint8_t channel, const char* name);
  void SetDuration(uint8_t channel, double seconds);
  void ResetChannel(uint8_t channel);
  void StartChannel(uint8_t channel);
  double Elapsed(uint8_t channel);
  // Sleeps until the channel shows `seconds`: 1. On the virtual clock 0
  // and nothing done: a run there spins as it always has, its clock moved
  // by its conversions and polls alone.
  uint8_t WaitUntil(uint8_t channel, double seconds);

  // HERZA
  static uint8_t FirstFrequencyInput() { return kFirstFrequencyInput; }
  static uint8_t LastFrequencyInput() { return kLastFrequencyInput; }
  static uint8_t LastFrequencyRange() { return kFrequencyRanges - 1; }
  static double GateTime(uint8_t range) { return sim::GateTime(range); }
  void SelectFrequencyInput(uint8_t input);
  void SelectFrequencyRange(uint8_t range);
  void StartMeasurement();
  uint8_t IsDone();
  double Frequency();

 private:
  SimStation();
  void Apply(const SimSettings& s);
  double Now();             // station time, s
  double Poll();            // Now() for a poll; a bare poll moves virtual time
  void Advance(double seconds);
  // The step of the cell that is running ends at `now`; a new one starts
  // with the present potential and connection.
  void EndStep(double now, bool potentialChanged);
  double CellCurrent(double now);
  bool ElectrodesSupported(uint8_t count) const;
  // Connects or disconnects the cell at the present time.
  void Connect(bool connected);
  double InputFrequency(uint8_t input, double now);
  std::string staleText_;  // the last StaleHolders result
  // Why the holder file cannot be used (empty when it can); made before
  // state_, which is constructed from it.
  std::string stateProblem_;

  std::mutex mutex_;
  SimSettings settings_;
  StateFile state_;
  std::mt19937_64 random_;
  RangeErrors errors_;
  std::normal_distribution<double> gauss_{0.0, 1.0};
  ModuleTexts texts_;

  // Clock.
  int64_t realStart_ = 0;        // steady clock ns at load
  double virtualNow_ = 0.0;      // s
  bool movedSincePoll_ = true;
  double switchedOn_ = 0.0;      // s, station time of the last settings: the drift counts from here

  // SAMPL
  uint8_t input_ = kCurrentSignalInput;
  double span_ = 10.0;           // V, converter reads -span .. +span
  uint16_t raw_ = 32768;

  // VOUT
  uint8_t outputRange_ = kOutputRanges - 1;
  double output_ = 0.0;          // V, at the cell: after clipping and the range's errors

  // POSTA
  uint8_t electrodes_ = 3;
  bool prepared_ = false;
  bool connected_ = false;
  uint8_t currentRange_ = kCurrentRanges - 1;
  std::unique_ptr<Cell> cell_;
  double stepStart_ = 0.0;       // s, start of the cell step running
  double potentialSince_ = 0.0;  // s, last change of potential or connection
  double stepGuess_ = 0.01;      // s, expected length of the running step
  double stepCurrent_ = 0.0;     // A, previewed mean current of that step

  // CLOKK, per channel 1..4 (index 0 unused)
  driver::Stopwatches channels_;  // on station time
  double channelDuration_[kTimerChannels + 1] = {};

  // HERZA
  uint8_t frequencyInput_ = kMicrobalanceInput;
  uint8_t frequencyRange_ = kFrequencyRanges - 1;
  bool measuring_ = false;
  bool done_ = false;            // the last started measurement completed
  double measurementEnds_ = 0.0;
  double frequency_ = 0.0;       // Hz, last completed measurement
};

}  // namespace kavro::sim

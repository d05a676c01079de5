// SPDX-License-Identifier: GPL-3.0-or-later
// POSTA, potentiostat: the station's current ranges, the cell, and the
// station-wide operations (ordinals 200 and up) the station offers.
#include <string>

#include "ModuleExport.h"

using namespace kavro::driver;

namespace {
constexpr ModuleId kModule = ModuleId::Posta;

extern "C" {
uint8_t SupportsElectrodes(uint8_t count) { return Station().SupportsElectrodes(count); }
void SetElectrodes(uint8_t count) { Station().SetElectrodes(count); }
void CellPrepare() { Station().CellPrepare(); }
void CellOn() { Station().CellOn(); }
void CellOff() { Station().CellOff(); }
void SelectCurrentRangeFor(double amperes) { Station().SelectCurrentRangeFor(amperes); }
void SelectCurrentRange(uint8_t range) { Station().SelectCurrentRange(range); }
uint8_t CurrentRange() { return Station().CurrentRange(); }
double AmperesPerVolt() { return Station().AmperesPerVolt(); }
uint8_t FirstCurrentRange() { return 0; }
uint8_t LastCurrentRange() { return ModuleStation::LastCurrentRange(); }
const char* CurrentRangeName(uint8_t range) { return Station().CurrentRangeName(range); }
double CurrentRangeFullScale(uint8_t range) { return Station().CurrentRangeFullScaleOf(range); }
double PotentialLimit() { return Station().PotentialLimit(); }
void Lock() { Station().Lock(); }
void Unlock() { Station().Unlock(); }
const char* StaleHolders(uint8_t release) { return Station().StaleHolders(release != 0); }
const char* StationProblem() { return Station().Problem(); }
const char* Fault() { return Station().Fault(); }
double ExchangeTime() { return Station().ExchangeTime(); }
const char* DisplayName() { return Station().DisplayName(); }
double PlanSweep(double begin, double max, double min, double end, uint8_t cycles, double speed,
                 double stepSeconds, double restSeconds) {
  return Station().PlanSweep(begin, max, min, end, cycles, speed, stepSeconds, restSeconds);
}
const char* SweepNote() { return Station().SweepNote(); }
uint8_t StartSweep() { return Station().StartSweep() ? 1 : 0; }
uint8_t NextSample(double seconds) { return Station().NextSample(seconds); }
double SampleTime() { return Station().SampleTime(); }
double SamplePotential() { return Station().SamplePotential(); }
double SampleCurrent() { return Station().SampleCurrent(); }
uint8_t SampleCycle() { return Station().SampleCycle(); }
void StopSweep() { Station().StopSweep(); }
const char* DetectDevices() { return Station().DetectDevices(); }
const char* Configure(const char* path) {
  static std::string message;  // valid until the next call, as every text result
  message = Station().Configure(path ? path : "");
  return message.c_str();
}
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    KAVRO_POSTA_OPERATIONS(KAVRO_EXPORT_CASE)
    KAVRO_POSTA_OPTIONAL(KAVRO_EXPORT_CASE)
  }
  return nullptr;
}

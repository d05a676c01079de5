// SPDX-License-Identifier: GPL-3.0-or-later
// HERZA, frequency meter: the station's frequency inputs and gate ranges.
#include "ModuleExport.h"

using namespace kavro::driver;

namespace {
constexpr ModuleId kModule = ModuleId::Herza;

extern "C" {
uint8_t FirstInput() { return ModuleStation::FirstFrequencyInput(); }
uint8_t LastInput() { return ModuleStation::LastFrequencyInput(); }
uint8_t FirstRange() { return 0; }
uint8_t LastRange() { return ModuleStation::LastFrequencyRange(); }
void SelectInput(uint8_t input) { Station().SelectFrequencyInput(input); }
void SelectRange(uint8_t range) { Station().SelectFrequencyRange(range); }
void StartMeasurement() { Station().StartMeasurement(); }
uint8_t IsDone() { return Station().IsDone(); }
double Frequency() { return Station().Frequency(); }
double GateTime(uint8_t range) { return ModuleStation::GateTime(range); }
void SetNominalFrequency(double hertz) { Station().SetNominalFrequency(hertz); }
double Temperature() { return Station().Temperature(); }
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    KAVRO_HERZA_OPERATIONS(KAVRO_EXPORT_CASE)
    KAVRO_HERZA_OPTIONAL(KAVRO_EXPORT_CASE)
  }
  return nullptr;
}

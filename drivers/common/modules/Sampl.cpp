// SPDX-License-Identifier: GPL-3.0-or-later
// SAMPL, analog input: inputs 0..7, the potentiostat's current signal on
// input 2 as a 16-bit code.
#include "ModuleExport.h"

using namespace kavro::driver;

namespace {
constexpr ModuleId kModule = ModuleId::Sampl;

extern "C" {
uint8_t FirstInput() { return kFirstAnalogInput; }
uint8_t LastInput() { return kLastAnalogInput; }
const char* InputName(uint8_t input) { return Station().InputName(input); }
void SelectInput(uint8_t input, double level) { Station().SelectInput(input, level); }
void PrepareInput() { Station().PrepareInput(); }
void StartConversion() { Station().StartConversion(); }
uint16_t ReadRaw() { return Station().ReadRaw(); }
double ReadVolts() { return Station().ReadVolts(); }
double RawToVolts(double raw) { return Station().RawToVolts(raw); }
double ConversionTime() { return Station().ConversionTime(); }
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    KAVRO_SAMPL_OPERATIONS(KAVRO_EXPORT_CASE)
    KAVRO_SAMPL_OPTIONAL(KAVRO_EXPORT_CASE)
  }
  return nullptr;
}

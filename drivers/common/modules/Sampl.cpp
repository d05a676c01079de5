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
    case SAMPL_FIRST_INPUT: return Op(FirstInput);
    case SAMPL_LAST_INPUT: return Op(LastInput);
    case SAMPL_INPUT_NAME: return Op(InputName);
    case SAMPL_SELECT_INPUT: return Op(SelectInput);
    case SAMPL_PREPARE_INPUT: return Op(PrepareInput);
    case SAMPL_START_CONVERSION: return Op(StartConversion);
    case SAMPL_READ_RAW: return Op(ReadRaw);
    case SAMPL_READ_VOLTS: return Op(ReadVolts);
    case SAMPL_RAW_TO_VOLTS: return Op(RawToVolts);
    case SAMPL_CONVERSION_TIME: return Op(ConversionTime);
  }
  return nullptr;
}

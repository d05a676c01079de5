// SPDX-License-Identifier: GPL-3.0-or-later
// VOUT, analog output: ranges 0..3 of +-1, +-2, +-5 and +-10 V.
#include "ModuleExport.h"

using namespace kavro::driver;

namespace {
constexpr ModuleId kModule = ModuleId::Vout;

extern "C" {
void SelectRangeFor(double volts) { Station().SelectRangeFor(volts); }
void SelectRange(uint8_t range) { Station().SelectRange(range); }
uint8_t CurrentRange() { return Station().OutputRange(); }
void SetOutput(double volts) { Station().SetOutput(volts); }
uint8_t FirstRange() { return 0; }
uint8_t LastRange() { return kOutputRanges - 1; }
const char* RangeName(uint8_t range) { return OutputRangeName(range); }
double RangeFullScale(uint8_t range) { return OutputRangeFullScale(range); }
double CellPotential() { return Station().CellPotential(); }
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    case VOUT_SELECT_RANGE_FOR: return Op(SelectRangeFor);
    case VOUT_SELECT_RANGE: return Op(SelectRange);
    case VOUT_CURRENT_RANGE: return Op(CurrentRange);
    case VOUT_SET_OUTPUT: return Op(SetOutput);
    case VOUT_FIRST_RANGE: return Op(FirstRange);
    case VOUT_LAST_RANGE: return Op(LastRange);
    case VOUT_RANGE_NAME: return Op(RangeName);
    case VOUT_RANGE_FULL_SCALE: return Op(RangeFullScale);
    case VOUT_CELL_POTENTIAL: return Op(CellPotential);
  }
  return nullptr;
}

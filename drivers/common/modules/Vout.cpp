// SPDX-License-Identifier: GPL-3.0-or-later
// VOUT, analog output: ranges 0..3, as the station's variant has them.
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
const char* RangeName(uint8_t range) { return Station().OutputRangeNameOf(range); }
double RangeFullScale(uint8_t range) { return Station().OutputRangeFullScaleOf(range); }
double CellPotential() { return Station().CellPotential(); }
double AppliedOutput() { return Station().AppliedOutput(); }
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    KAVRO_VOUT_OPERATIONS(KAVRO_EXPORT_CASE)
    KAVRO_VOUT_OPTIONAL(KAVRO_EXPORT_CASE)
  }
  return nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// CLOKK, timer: channels 1..4, Wait in milliseconds.
#include "ModuleExport.h"

using namespace kavro::driver;

namespace {
constexpr ModuleId kModule = ModuleId::Clokk;

extern "C" {
void Wait(double milliseconds) { Station().Wait(milliseconds); }
uint8_t AllocChannel() { return Station().AllocChannel(); }
void SetChannelUser(uint8_t channel, const char* name) { Station().SetChannelUser(channel, name); }
void SetDuration(uint8_t channel, double seconds) { Station().SetDuration(channel, seconds); }
void ResetChannel(uint8_t channel) { Station().ResetChannel(channel); }
void StartChannel(uint8_t channel) { Station().StartChannel(channel); }
double Elapsed(uint8_t channel) { return Station().Elapsed(channel); }
uint8_t WaitUntil(uint8_t channel, double seconds) { return Station().WaitUntil(channel, seconds); }
}
}  // namespace

KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
  if (!Offered(ordinal)) return nullptr;
  if (kavro_op op = Common<kModule>::Operation(ordinal)) return op;
  switch (ordinal) {
    KAVRO_CLOKK_OPERATIONS(KAVRO_EXPORT_CASE)
    KAVRO_CLOKK_OPTIONAL(KAVRO_EXPORT_CASE)
  }
  return nullptr;
}

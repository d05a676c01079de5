// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station the shared module sources (drivers/common/modules) are built
// over here, and the optional ordinals it offers, all in POSTA: the
// settings file, the stale holders (never any: a lock ends with its
// process), the station's fault, both as the reason it is not ready
// and as the fault polled in a run, its name, the time an exchange
// takes, the sweep on the potentiostat's own clock and the detection
// of its devices; in VOUT the output the device applied; in HERZA the
// gate time, the crystal's nominal frequency and the temperature. No
// station-wide lock beyond the devices' own, and a real station has a
// real voltmeter.

#include "OpenHwStation.h"
#include "kavro_driver.h"

namespace kavro::driver {

using ModuleStation = openhw::OpenHwStation;
constexpr uint16_t kOfferedOrdinals[] = {KAVRO_CONFIGURE,     KAVRO_STALE_HOLDERS, KAVRO_STATION_PROBLEM,
                                         KAVRO_FAULT,         POSTA_DISPLAY_NAME,  POSTA_EXCHANGE_TIME,
                                         VOUT_APPLIED_OUTPUT, HERZA_GATE_TIME,     HERZA_SET_NOMINAL_FREQUENCY,
                                         HERZA_TEMPERATURE,   POSTA_PLAN_SWEEP,    POSTA_SWEEP_NOTE,
                                         POSTA_START_SWEEP,   POSTA_NEXT_SAMPLE,   POSTA_SAMPLE_TIME,
                                         POSTA_SAMPLE_POTENTIAL, POSTA_SAMPLE_CURRENT, POSTA_SAMPLE_CYCLE,
                                         POSTA_STOP_SWEEP,    POSTA_DETECT_DEVICES};

}  // namespace kavro::driver

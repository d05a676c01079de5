// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station the shared module sources (drivers/common/modules) are built
// over here, and the optional ordinals it offers, all in POSTA: the
// settings file, the stale holders (never any: a lock ends with its
// process), and the station's fault, both as the reason it is not ready
// and as the fault polled in a run; in HERZA the gate time. No station-wide lock beyond the
// devices' own, and a real station has a real voltmeter.

#include "OpenHwStation.h"
#include "kavro_driver.h"

namespace kavro::driver {

using ModuleStation = openhw::OpenHwStation;
constexpr uint16_t kOfferedOrdinals[] = {KAVRO_CONFIGURE, KAVRO_STALE_HOLDERS, KAVRO_STATION_PROBLEM,
                                         KAVRO_FAULT, HERZA_GATE_TIME};

}  // namespace kavro::driver

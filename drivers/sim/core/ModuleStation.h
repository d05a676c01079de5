// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station the shared module sources (drivers/common/modules) are built
// over here, and the optional ordinals it offers: in POSTA the station-wide
// lock, the settings file, the stale holders and the holder file's
// problem and the station's name; in VOUT the voltmeter at the cell; the
// converter's pace, the timer's sleep until a time and the meter's gate
// time.

#include "SimStation.h"
#include "kavro_driver.h"

namespace kavro::driver {

using ModuleStation = sim::SimStation;
constexpr uint16_t kOfferedOrdinals[] = {KAVRO_LOCK,          KAVRO_UNLOCK,          KAVRO_CONFIGURE,
                                         KAVRO_STALE_HOLDERS, KAVRO_STATION_PROBLEM, VOUT_CELL_POTENTIAL, SAMPL_CONVERSION_TIME,
                                         CLOKK_WAIT_UNTIL,    HERZA_GATE_TIME,       POSTA_DISPLAY_NAME};

}  // namespace kavro::driver

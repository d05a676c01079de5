// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared shape of the five module libraries of every station: each defines
// its operations as C functions over the station and one kavro_operation()
// that maps an ordinal to them. The station is the one the library is
// built for: its core's ModuleStation.h names its class ModuleStation and
// the optional ordinals (200 and up) it offers.

#include <algorithm>
#include <iterator>

#include "ModuleStation.h"
#include "Ranges.h"
#include "kavro_driver.h"

#define KAVRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace kavro::driver {

inline ModuleStation& Station() { return ModuleStation::Instance(); }

template <typename F>
kavro_op Op(F* f) {
  return reinterpret_cast<kavro_op>(f);
}

// One case of a module's kavro_operation() for each operation of a list of
// kavro_driver.h: the function of the operation's name, which must have the
// signature the list gives it.
#define KAVRO_EXPORT_CASE(id, ordinal, name, result, args) \
  case id:                                                 \
    return Op(static_cast<id##_fn>(name));

// Every ordinal below 200 and the station's own; of the optional ones
// those the station offers.
inline bool Offered(uint16_t ordinal) {
  return ordinal < 200 || ordinal == KAVRO_INTERFACE_VERSION || ordinal == KAVRO_STATION_NAME ||
         std::find(std::begin(kOfferedOrdinals), std::end(kOfferedOrdinals),
                                    ordinal) != std::end(kOfferedOrdinals);
}

// The interface and the station's name, and ordinals 1..4, the same in
// every module (CLOKK has only 1 and 2).
template <ModuleId M>
struct Common {
  static uint16_t InterfaceVersion() { return KAVRO_INTERFACE; }
  static const char* StationName() { return KAVRO_STATION_NAME_TEXT; }
  static uint8_t IsReady() { return Station().IsReady(M); }
  static const char* Identify() { return Station().Identify(M); }
  static void SetUser(const char* name) { Station().SetUser(M, name); }
  static const char* GetUser() { return Station().GetUser(M); }

  static kavro_op Operation(uint16_t ordinal) {
    if (M == ModuleId::Clokk && (ordinal == KAVRO_SET_USER || ordinal == KAVRO_GET_USER)) return nullptr;
    switch (ordinal) {
      KAVRO_STATION_OPERATIONS(KAVRO_EXPORT_CASE)
      KAVRO_COMMON_OPERATIONS(KAVRO_EXPORT_CASE)
    }
    return nullptr;
  }
};

}  // namespace kavro::driver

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

// Every ordinal below 200; of the optional ones those the station offers.
inline bool Offered(uint16_t ordinal) {
  return ordinal < 200 || std::find(std::begin(kOfferedOrdinals), std::end(kOfferedOrdinals),
                                    ordinal) != std::end(kOfferedOrdinals);
}

// Ordinals 1..4, the same in every module (CLOKK has only 1 and 2).
template <ModuleId M>
struct Common {
  static uint8_t IsReady() { return Station().IsReady(M); }
  static const char* Identify() { return Station().Identify(M); }
  static void SetUser(const char* name) { Station().SetUser(M, name); }
  static const char* GetUser() { return Station().GetUser(M); }

  static kavro_op Operation(uint16_t ordinal) {
    switch (ordinal) {
      case KAVRO_IS_READY: return Op(IsReady);
      case KAVRO_IDENTIFY: return Op(Identify);
      case KAVRO_SET_USER: return M == ModuleId::Clokk ? nullptr : Op(SetUser);
      case KAVRO_GET_USER: return M == ModuleId::Clokk ? nullptr : Op(GetUser);
    }
    return nullptr;
  }
};

}  // namespace kavro::driver

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five modules of a station, as every station numbers them, and the
// texts a station keeps for them.

#include <array>
#include <cstddef>
#include <string>

namespace kavro::driver {

// The values index per-module tables; the simulated station's settings
// store them as bits (1 << int(m)).
enum class ModuleId { Sampl = 0, Vout = 1, Posta = 2, Clokk = 3, Herza = 4 };
constexpr int kModuleCount = 5;

inline const char* ModuleName(ModuleId m) {
  switch (m) {
    case ModuleId::Sampl: return "SAMPL";
    case ModuleId::Vout: return "VOUT";
    case ModuleId::Posta: return "POSTA";
    case ModuleId::Clokk: return "CLOKK";
    case ModuleId::Herza: return "HERZA";
  }
  return "";
}

// A text result per module: it stays valid until the next text result of
// the same module, as the driver interface promises.
class ModuleTexts {
 public:
  const char* Keep(ModuleId m, std::string text) {
    std::string& slot = texts_.at(static_cast<std::size_t>(m));
    slot = std::move(text);
    return slot.c_str();
  }

 private:
  std::array<std::string, kModuleCount> texts_;
};

}  // namespace kavro::driver

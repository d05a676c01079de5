// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Little-endian field codecs for the stored records. Every file layout is
// written and read field by field through these, never by copying structs.

#include <cstdint>
#include <cstring>

#include "data/Real48.h"

namespace kavro::le {

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }

inline void PutReal(uint8_t* p, long double v) {
  Real48Bytes b = EncodeReal48(v);
  std::memcpy(p, b.data(), b.size());
}
inline long double GetReal(const uint8_t* p) { return DecodeReal48(p); }

}  // namespace kavro::le

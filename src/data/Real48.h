#pragma once
// The 6-byte real of every stored file: byte 0 the exponent biased by 129
// (0 means the value 0), bytes 1..5 a 40-bit little-endian mantissa whose
// top bit is the sign and whose other 39 bits are the fraction.
// value = (-1)^s * (1 + f / 2^39) * 2^(e - 129).
// Computation uses long double (x87 extended precision).

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace kavro {

using Real48Bytes = std::array<uint8_t, 6>;

// Rounds the fraction to 39 bits, halfway cases away from zero; values too
// small for the format become 0. Values beyond the range are clamped to the
// largest magnitude (the program never stores one).
Real48Bytes EncodeReal48(long double value);
long double DecodeReal48(const uint8_t* bytes);
inline long double DecodeReal48(const Real48Bytes& b) { return DecodeReal48(b.data()); }

// The value as it reads back after a store: DecodeReal48(EncodeReal48(v)).
long double RoundToReal48(long double value);
// The same, as the double that holds it exactly.
double RoundToReal48Double(long double value);

// The codec between doubles and the six stored bytes held in the low 48
// bits of a word (byte 0 lowest), for the readers and writers that move
// whole files of points with 8-byte loads and stores. A double holds every
// 6-byte real exactly, so decoding is a rearrangement of bits; encoding
// rounds the 52 fraction bits to 39 as EncodeReal48 does (halfway cases
// away from zero; too small: 0; infinity: the largest magnitude; NaN: 0).
inline uint64_t Real48WordToDoubleBits(uint64_t word) {
  const uint64_t exponent = word & 0xff;
  const uint64_t bits = ((word << 16) & (uint64_t{1} << 63)) |      // sign: bit 47
                        ((exponent + 1023 - 129) << 52) |          // bias 129 to 1023
                        ((word << 5) & 0x000FFFFFFFFFE000ull);     // fraction: bits 8..46 to 13..51
  return exponent == 0 ? 0 : bits;
}

inline uint64_t DoubleBitsToReal48Word(uint64_t bits) {
  constexpr uint64_t kFraction39 = (uint64_t{1} << 39) - 1;
  const uint64_t sign = bits >> 63;
  const int exp11 = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction52 = bits & ((uint64_t{1} << 52) - 1);
  int exponent;
  uint64_t fraction;
  if (exp11 == 0x7ff) {
    if (fraction52 != 0) return 0;
    exponent = 255;
    fraction = kFraction39;
  } else if (exp11 == 0) {  // zero or far too small
    return 0;
  } else {
    fraction = (fraction52 >> 13) + ((fraction52 >> 12) & 1);
    exponent = exp11 - 1023 + 129 + static_cast<int>(fraction >> 39);
    fraction &= kFraction39;
    if (exponent <= 0) return 0;
    if (exponent > 255) {
      exponent = 255;
      fraction = kFraction39;
    }
  }
  return static_cast<uint64_t>(exponent) | (fraction << 8) | (sign << 47);
}

inline double DecodeReal48Double(const uint8_t* bytes) {
  uint32_t low;
  uint16_t high;
  std::memcpy(&low, bytes, 4);
  std::memcpy(&high, bytes + 4, 2);
  const uint64_t bits = Real48WordToDoubleBits(low | (uint64_t{high} << 32));
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

inline void EncodeReal48Double(double value, uint8_t* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  const uint64_t word = DoubleBitsToReal48Word(bits);
  const uint32_t low = static_cast<uint32_t>(word);
  const uint16_t high = static_cast<uint16_t>(word >> 32);
  std::memcpy(out, &low, 4);
  std::memcpy(out + 4, &high, 2);
}

// The long double encoder behind EncodeReal48. On x87 extended precision
// it is a plain integer bit move from the value's bytes: loading a long
// double into the FPU only to spill it again for its bits costs a
// store-forwarding stall per value.
inline void EncodeReal48At(const long double* value, uint8_t* out);

namespace detail {
// Arithmetic versions that work on any long double; the fast bit-level ones
// are checked against them.
Real48Bytes EncodeReal48Portable(long double value);
long double DecodeReal48Portable(const uint8_t* bytes);
}  // namespace detail

#if LDBL_MANT_DIG == 64 && defined(__x86_64__)
// x87 extended: a 64-bit mantissa with an explicit integer bit, then 15
// exponent bits biased by 16383 and the sign; the 6-byte real is a bit-for-
// bit subset of it.
inline void EncodeReal48At(const long double* value, uint8_t* out) {
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;
  uint64_t mantissa;
  uint16_t top;
  std::memcpy(&mantissa, value, 8);
  std::memcpy(&top, reinterpret_cast<const unsigned char*>(value) + 8, 2);
  const uint64_t sign = top & 0x8000 ? uint64_t{1} << 39 : 0;
  const int exp80 = top & 0x7fff;
  int exponent;
  uint64_t fraction;
  if (exp80 == 0x7fff) {  // infinity: the largest magnitude; NaN: 0
    exponent = mantissa & ~kIntegerBit ? 0 : 255;
    fraction = kFractionMask;
  } else if (exp80 == 0 || !(mantissa & kIntegerBit)) {  // zero or far too small
    exponent = 0;
    fraction = 0;
  } else {
    // 63 fraction bits down to 39: round the 24 dropped bits, halfway cases
    // away from zero (upwards in magnitude); a carry out bumps the exponent.
    fraction = ((mantissa & ~kIntegerBit) >> 24) + ((mantissa >> 23) & 1);
    exponent = exp80 - 16383 + 129 + static_cast<int>(fraction >> 39);
    fraction &= kFractionMask;
    if (exponent <= 0) {
      exponent = 0;
      fraction = 0;
    } else if (exponent > 255) {
      exponent = 255;
      fraction = kFractionMask;
    }
  }
  const uint64_t stored = exponent == 0 ? 0 : (fraction | sign);
  out[0] = static_cast<uint8_t>(exponent);
  const uint32_t low = static_cast<uint32_t>(stored);
  std::memcpy(out + 1, &low, 4);
  out[5] = static_cast<uint8_t>(stored >> 32);
}

#else
inline void EncodeReal48At(const long double* value, uint8_t* out) {
  const Real48Bytes b = EncodeReal48(*value);
  std::memcpy(out, b.data(), b.size());
}
#endif

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 6-byte real of every stored file: byte 0 the exponent biased by 129
// (0 means the value 0), bytes 1..5 a 40-bit little-endian mantissa whose
// top bit is the sign and whose other 39 bits are the fraction.
// value = (-1)^s * (1 + f / 2^39) * 2^(e - 129).
// Values are encoded from long double, rounded once from its full
// precision; every 6-byte real is exactly a double.

#include <array>
#include <bit>
#include <cstdint>

namespace kavro {

using Real48Bytes = std::array<uint8_t, 6>;

// Rounds the fraction to 39 bits, halfway cases away from zero; values too
// small for the format become 0. Values beyond the range are clamped to the
// largest magnitude (the program never stores one).
Real48Bytes EncodeReal48(long double value);

// The largest magnitude the format holds: (2 - 2^-39) x 2^126, about 1.7e38.
inline constexpr long double kReal48Max = 0x1.fffffffffep126L;
// Finite and within that range: a value the files can hold as it is.
inline bool FitsReal48(long double value) {
  return value >= -kReal48Max && value <= kReal48Max;
}
long double DecodeReal48(const uint8_t* bytes);
inline long double DecodeReal48(const Real48Bytes& b) { return DecodeReal48(b.data()); }

// The value as it reads back after a store: DecodeReal48(EncodeReal48(v)).
long double RoundToReal48(long double value);
// The same, as the double that holds it exactly.
double RoundToReal48Double(long double value);

// The codec between doubles and the six stored bytes held in the low 48
// bits of a word (byte 0 lowest), for the readers and writers of whole
// files of points. A double holds every 6-byte real exactly, so decoding
// is a rearrangement of bits; encoding rounds the 52 fraction bits to 39
// as EncodeReal48 does (halfway cases away from zero; too small: 0;
// infinity: the largest magnitude; NaN: 0).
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

// The six stored bytes as the low 48 bits of a word and back, byte by
// byte (byte 0 lowest), whatever the host's byte order.
inline uint64_t Real48Word(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 0; i < 6; ++i) word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}
inline void PutReal48Word(uint64_t word, uint8_t* out) {
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}

inline double DecodeReal48Double(const uint8_t* bytes) {
  return std::bit_cast<double>(Real48WordToDoubleBits(Real48Word(bytes)));
}

inline void EncodeReal48Double(double value, uint8_t* out) {
  PutReal48Word(DoubleBitsToReal48Word(std::bit_cast<uint64_t>(value)), out);
}

namespace detail {
// The arithmetic decoder, on any long double: the reference the word-wise
// decoder is checked against.
long double DecodeReal48Portable(const uint8_t* bytes);
}  // namespace detail

}  // namespace kavro

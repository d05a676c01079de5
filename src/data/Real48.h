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

// The same codec on values in memory, for the file readers and writers that
// move tens of thousands of reals. On x87 extended precision both are plain
// integer bit moves between the stored bytes and the value's bytes: loading
// a long double into the FPU only to spill it again for its bits costs a
// store-forwarding stall per value. Decoding writes all 16 bytes of the
// value (the 6 padding bytes as 0).
inline void EncodeReal48At(const long double* value, uint8_t* out);
inline void DecodeReal48At(const uint8_t* bytes, long double* out);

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

inline void DecodeReal48At(const uint8_t* bytes, long double* out) {
  uint32_t low;
  std::memcpy(&low, bytes + 1, 4);
  const uint64_t stored = low | (uint64_t{bytes[5]} << 32);
  uint64_t mantissa = 0, top = 0;
  if (bytes[0] != 0) {
    mantissa = (uint64_t{1} << 63) | ((stored & ((uint64_t{1} << 39) - 1)) << 24);
    top = (uint64_t{bytes[0]} - 129 + 16383) | ((stored >> 39) << 15);
  }
  unsigned char* raw = reinterpret_cast<unsigned char*>(out);
  std::memcpy(raw, &mantissa, 8);
  std::memcpy(raw + 8, &top, 8);
}
#else
inline void EncodeReal48At(const long double* value, uint8_t* out) {
  const Real48Bytes b = EncodeReal48(*value);
  std::memcpy(out, b.data(), b.size());
}
inline void DecodeReal48At(const uint8_t* bytes, long double* out) { *out = DecodeReal48(bytes); }
#endif

}  // namespace kavro

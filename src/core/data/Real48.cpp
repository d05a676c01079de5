// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Real48.h"

#include <cmath>
#include <cstring>

namespace kavro {

namespace {

constexpr int kBias = 129;
constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;
constexpr long double kFractionScale = 549755813888.0L;  // 2^39

Real48Bytes Pack(int exponent, uint64_t fraction, bool negative) {
  Real48Bytes b{};
  b[0] = static_cast<uint8_t>(exponent);
  uint64_t mantissa = (fraction & kFractionMask) | (negative ? uint64_t{1} << 39 : 0);
  for (int i = 0; i < 5; ++i) b[1 + i] = static_cast<uint8_t>(mantissa >> (8 * i));
  return b;
}

}  // namespace

Real48Bytes EncodeReal48(long double value) {
  if (std::isnan(value) || value == 0) return Real48Bytes{};
  bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(255, kFractionMask, negative);
  int exp2 = 0;
  // frexp gives [0.5, 1); the format wants 1.f, so the exponent is one less.
  long double m = std::frexp(std::fabs(value), &exp2) * 2;
  int exponent = exp2 - 1 + kBias;
  // (m - 1) * 2^39 is exact in the 64-bit mantissa; add a half and cut for
  // rounding halfway cases away from zero.
  long double scaled = (m - 1) * kFractionScale;
  uint64_t fraction = static_cast<uint64_t>(scaled + 0.5L);  // truncation = floor here
  if (fraction > kFractionMask) {  // rounded up to the next power of two
    fraction = 0;
    ++exponent;
  }
  if (exponent <= 0) return Real48Bytes{};  // too small: stored as 0
  if (exponent > 255) return Pack(255, kFractionMask, negative);
  return Pack(exponent, fraction, negative);
}

namespace detail {

namespace {
// 2^(e - 129 - 39) for every exponent byte: the 40-bit integer 1.f times
// this is the value, exactly (a power of two scales without rounding).
struct Scales {
  long double of[256];
  Scales() {
    for (int e = 0; e < 256; ++e) of[e] = std::ldexp(1.0L, e - kBias - 39);
  }
};
const Scales kScales;
}  // namespace

long double DecodeReal48Portable(const uint8_t* bytes) {
  if (bytes[0] == 0) return 0;
  uint64_t mantissa = 0;
  for (int i = 0; i < 5; ++i) mantissa |= uint64_t{bytes[1 + i]} << (8 * i);
  long double v = static_cast<long double>((mantissa & kFractionMask) | (uint64_t{1} << 39)) * kScales.of[bytes[0]];
  return (mantissa >> 39) ? -v : v;
}

}  // namespace detail

// Every 6-byte real is exactly a double: decoding is a move of bits.
long double DecodeReal48(const uint8_t* bytes) { return DecodeReal48Double(bytes); }

long double RoundToReal48(long double value) { return DecodeReal48(EncodeReal48(value)); }

double RoundToReal48Double(long double value) {
  const Real48Bytes b = EncodeReal48(value);
  return DecodeReal48Double(b.data());
}

}  // namespace kavro

#pragma once
// The 6-byte real of every stored file: byte 0 the exponent biased by 129
// (0 means the value 0), bytes 1..5 a 40-bit little-endian mantissa whose
// top bit is the sign and whose other 39 bits are the fraction.
// value = (-1)^s * (1 + f / 2^39) * 2^(e - 129).
// Computation uses long double (x87 extended precision).

#include <array>
#include <cstdint>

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

namespace detail {
// Arithmetic versions that work on any long double; the fast bit-level ones
// are checked against them.
Real48Bytes EncodeReal48Portable(long double value);
long double DecodeReal48Portable(const uint8_t* bytes);
}  // namespace detail

}  // namespace kavro

#pragma once
// Fixed-point texts of whole numbers of units (value x 10^decimals already
// rounded), written straight into the caller's buffer: the inner loop of
// the text export and of every read-out.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kavro::fixed_digits {

// Decimal digits of v (0 for 0), v below 10^19.
inline int DigitCount(uint64_t v) {
  static constexpr uint64_t kPowers[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};
  // floor(log10(2^bits)) from the bit length, then one compare.
  const int bits = 64 - __builtin_clzll(v | 1);
  const int t = (bits * 1233) >> 12;
  return t + (v >= kPowers[t]);
}

inline void PutPair(char* p, uint64_t twoDigits) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(p, kPairs + 2 * twoDigits, 2);
}

// Writes whole / 10^decimals with `decimals` decimals (at least one digit
// before the point, a sign when negative), right-aligned with leading
// blanks to at least `width` characters; returns the length written. Room
// needed: the larger of width and 1 + 20 + 1 + decimals (at least 22);
// characters after the text within that room may be overwritten.
[[gnu::always_inline]] inline std::size_t WriteField(uint64_t whole, int decimals, bool negative, std::size_t width,
                                                     char* out) {
  const int count = DigitCount(whole);
  const int digits = count > decimals ? count : decimals + 1;
  const std::size_t length = static_cast<std::size_t>(negative) + static_cast<std::size_t>(digits) + (decimals > 0);
  const std::size_t pad = length < width ? width - length : 0;
  if (width <= 8) {
    // One store of eight blanks; the text overwrites what is not padding
    // (room for 8 is there: a field is never shorter than 1 + 20 + 1).
    std::memcpy(out, "        ", 8);
  } else {
    for (std::size_t i = 0; i < pad; ++i) out[i] = ' ';
  }
  if (negative) out[pad] = '-';
  // From the right: the decimals, the point, then the whole part.
  char* q = out + pad + length;
  int d = decimals;
  for (; d >= 2; d -= 2) {
    q -= 2;
    PutPair(q, whole % 100);
    whole /= 100;
  }
  if (d == 1) {
    *--q = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  if (decimals > 0) *--q = '.';
  while (whole >= 100) {
    q -= 2;
    PutPair(q, whole % 100);
    whole /= 100;
  }
  if (whole >= 10) {
    PutPair(q - 2, whole);
  } else {
    q[-1] = static_cast<char>('0' + whole);
  }
  return pad + length;
}

// |value| x scale rounded to a whole number of units, when a computation in
// doubles is sure of it: `scale` (10^decimals / divisor) rounded once to a
// double, the product is off by less than 2^-11 from the extended-precision
// quotient's below 2^40, so a distance from the nearest whole number below
// 1/2 - 2^-10 decides. false otherwise (about 1 value in 500, and
// everything from 2^40 units up), for the caller to format exactly.
inline bool FastUnits(double value, double scale, uint64_t& whole) {
  const double scaled = (value < 0 ? -value : value) * scale;
  if (!(scaled < 0x1p40)) return false;
  // Rounded by the 2^52 trick (exact below 2^51); the distance is exact.
  const double rounded = (scaled + 0x1p52) - 0x1p52;
  const double off = scaled - rounded;
  if (off > 0.5 - 0x1p-10 || off < -(0.5 - 0x1p-10)) return false;
  whole = static_cast<uint64_t>(rounded);
  return true;
}

}  // namespace kavro::fixed_digits

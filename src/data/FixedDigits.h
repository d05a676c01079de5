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

// The eight decimal digits of x (below 10^8, with leading zeros) as eight
// characters in one word, the first digit in the lowest byte: the number
// is split into halves, quarters and digits in all lanes of the word at
// once (each multiply and shift divides every lane by 100 or 10; the
// constants are exact for lanes below 10^4 and 100).
[[gnu::always_inline]] inline uint64_t EightDigits(uint64_t x) {
  uint64_t v = x / 10000 | (x % 10000) << 32;                    // 2 lanes of 4 digits
  uint64_t q = ((v * 10486) >> 20) & 0x0000007F0000007Full;      // lane / 100
  v = q | (v - q * 100) << 16;                                   // 4 lanes of 2 digits
  q = ((v * 103) >> 10) & 0x000F000F000F000Full;                 // lane / 10
  v = q | (v - q * 10) << 8;                                     // 8 lanes of 1 digit
  return v + 0x3030303030303030ull;
}

// Stores the 16 characters held in `text` (first character lowest) at p.
inline void Store16(char* p, unsigned __int128 text) {
  const uint64_t low = static_cast<uint64_t>(text), high = static_cast<uint64_t>(text >> 64);
  std::memcpy(p, &low, 8);
  std::memcpy(p + 8, &high, 8);
}

// Writes whole / 10^decimals (whole below 10^16, decimals 0..15) with
// `decimals` decimals (at least one digit before the point, a sign when
// negative), right-aligned with leading blanks to at least `width`
// characters; returns the length written. Without a branch on the digits
// and without reading back what it stores: all sixteen digits are made in
// registers, and the integer part and the decimals are each shifted into
// place and stored as a block of 16. Room needed: width + 40; characters
// after the text within that room may be overwritten.
[[gnu::always_inline]] inline std::size_t WriteField(uint64_t whole, int decimals, bool negative, std::size_t width,
                                                     char* out) {
  const bool big = whole >= 100000000;  // a read-out's units rarely are
  const uint64_t high = big ? EightDigits(whole / 100000000) : 0x3030303030303030ull;
  const uint64_t low = EightDigits(big ? whole % 100000000 : whole);
  const unsigned __int128 digits = static_cast<unsigned __int128>(low) << 64 | high;  // 16 characters
  const int count = DigitCount(whole);
  const int shown = count > decimals ? count : decimals + 1;  // digits shown
  const std::size_t length = static_cast<std::size_t>(negative) + static_cast<std::size_t>(shown) + (decimals > 0);
  const std::size_t pad = length < width ? width - length : 0;
  if (width <= 8) {
    std::memcpy(out, "        ", 8);  // the text overwrites what is not padding
  } else {
    for (std::size_t i = 0; i < pad; ++i) out[i] = ' ';
  }
  char* p = out + pad;
  *p = '-';  // overwritten by the first digit when not negative
  p += negative;
  Store16(p, digits >> (8 * (16 - shown)));  // shown is 1..16
  if (decimals > 0) {
    const int wholeDigits = shown - decimals;
    p[wholeDigits] = '.';
    Store16(p + wholeDigits + 1, digits >> (8 * (16 - decimals)));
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

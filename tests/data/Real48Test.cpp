// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "data/Real48.h"

namespace kavro {
namespace {

struct Real48Case {
  long double value;
  Real48Bytes bytes;
};

TEST(Real48, EncodesTheStoredExamples) {
  const Real48Case cases[] = {
      {1.0L, {0x81, 0, 0, 0, 0, 0x00}},
      {0.001L, {0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}},
      {1000.0L, {0x8A, 0, 0, 0, 0, 0x7A}},
      {-1.0L, {0x81, 0, 0, 0, 0, 0x80}},
      {16.0L, {0x85, 0, 0, 0, 0, 0x00}},
      {24.0L, {0x85, 0, 0, 0, 0, 0x40}},
      {2.0L, {0x82, 0, 0, 0, 0, 0x00}},
      {0.0L, {0, 0, 0, 0, 0, 0}},
      {-0.0L, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeReal48(c.value), c.bytes) << static_cast<double>(c.value);
    EXPECT_EQ(DecodeReal48(c.bytes), RoundToReal48(c.value)) << static_cast<double>(c.value);
    EXPECT_NEAR(static_cast<double>(DecodeReal48(c.bytes)), static_cast<double>(c.value), 1e-15);
  }
}

TEST(Real48, RoundsHalfwayAwayFromZeroAndOtherwiseToNearest) {
  const long double ulp = std::ldexp(1.0L, -39);  // one fraction step at 1.0
  // Exactly half a step: away from zero, for both signs.
  EXPECT_EQ(RoundToReal48(1 + ulp / 2), 1 + ulp);
  EXPECT_EQ(RoundToReal48(-(1 + ulp / 2)), -(1 + ulp));
  EXPECT_EQ(RoundToReal48(1 + 2 * ulp + ulp / 2), 1 + 3 * ulp);  // not to even
  // Just below half a step goes down, just above goes up.
  EXPECT_EQ(RoundToReal48(1 + ulp / 2 - ulp / 1024), 1.0L);
  EXPECT_EQ(RoundToReal48(1 + ulp / 2 + ulp / 1024), 1 + ulp);
  // The carry out of the fraction raises the exponent.
  EXPECT_EQ(EncodeReal48(2 - ulp / 2), EncodeReal48(2.0L));
}

TEST(Real48, UnderflowsToZeroAndClampsBeyondTheRange) {
  const long double smallest = std::ldexp(1.0L, -128);
  EXPECT_EQ(RoundToReal48(smallest), smallest);
  EXPECT_EQ(EncodeReal48(smallest / 4), Real48Bytes{});
  EXPECT_EQ(EncodeReal48(-smallest / 4), Real48Bytes{});
  EXPECT_EQ(EncodeReal48(1e-300L), Real48Bytes{});
  Real48Bytes largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(EncodeReal48(1e300L), largest);
  EXPECT_EQ(EncodeReal48(std::ldexp(1.0L, 126)), (Real48Bytes{0xFF, 0, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeReal48(std::ldexp(1.0L, 127)), largest);
  // The bound the parsers refuse beyond is that largest value itself.
  EXPECT_EQ(EncodeReal48(kReal48Max), largest);
  EXPECT_EQ(DecodeReal48(largest), kReal48Max);
  EXPECT_TRUE(FitsReal48(kReal48Max));
  EXPECT_TRUE(FitsReal48(-kReal48Max));
  EXPECT_FALSE(FitsReal48(std::nextafter(kReal48Max, INFINITY)));
  EXPECT_FALSE(FitsReal48(NAN));
}

TEST(Real48, ZeroExponentReadsAsZeroWhateverTheOtherBytes) {
  Real48Bytes b{0, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(DecodeReal48(b), 0);
}

TEST(Real48, RandomValuesReadBackWithinHalfAStepAndStoreStable) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-2, 2);
  std::uniform_int_distribution<int> exponent(-120, 120);
  for (int i = 0; i < 20000; ++i) {
    long double v = std::ldexp(static_cast<long double>(mantissa(rng)), exponent(rng));
    if (v == 0) continue;
    long double r = RoundToReal48(v);
    int e = 0;
    std::frexp(v, &e);
    // Half a step of 2^-39 relative to the leading bit, at most.
    ASSERT_LE(std::fabs(r - v), std::ldexp(1.0L, e - 1 - 40)) << static_cast<double>(v);
    ASSERT_EQ(EncodeReal48(r), EncodeReal48(v));
    ASSERT_EQ(RoundToReal48(r), r);
  }
}

}  // namespace
}  // namespace kavro

// The word-wise decoder against the arithmetic one, on random bit patterns
// of every stored 6-byte real.
namespace kavro {
namespace {

TEST(Real48, WordWiseDecoderAgreesWithTheArithmeticOne) {
  std::mt19937_64 rng(48);
  for (int i = 0; i < 200000; ++i) {
    Real48Bytes stored{};
    uint64_t r = rng();
    for (int k = 0; k < 6; ++k) stored[k] = static_cast<uint8_t>(r >> (8 * k));
    long double fast = DecodeReal48(stored);
    long double portable = detail::DecodeReal48Portable(stored.data());
    ASSERT_EQ(fast, portable) << i;
    ASSERT_EQ(std::signbit(fast), std::signbit(portable)) << i;  // sign of zero included
  }
}

// The double forms that points are held in: a double's 13 dropped bits in
// the patterns that matter, the whole exponent range of doubles (far too
// small, far too large, subnormal, infinite, NaN) and every stored real.
TEST(Real48, DoubleCodecAgreesWithTheArithmeticOne) {
  std::mt19937_64 rng(52);
  const uint64_t dropped[] = {0, 1, 0xfff, 0x1000, 0x1001, 0x1fff};
  auto encoded = [](double d) {
    Real48Bytes b{};
    EncodeReal48Double(d, b.data());
    return b;
  };
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = (rng() & ~uint64_t{0x1fff}) | dropped[i % 6];
    if (i % 7 != 0) bits = (bits & ~(uint64_t{0x7ff} << 52)) | (uint64_t(1023 - 150 + rng() % 300) << 52);
    double d;
    std::memcpy(&d, &bits, 8);
    const Real48Bytes expected = std::isnan(d) ? Real48Bytes{} : EncodeReal48(d);
    ASSERT_EQ(encoded(d), expected) << d;

    Real48Bytes stored{};
    const uint64_t r = rng();
    for (int k = 0; k < 6; ++k) stored[k] = static_cast<uint8_t>(r >> (8 * k));
    const long double portable = detail::DecodeReal48Portable(stored.data());
    const double decoded = DecodeReal48Double(stored.data());
    ASSERT_EQ(static_cast<long double>(decoded), portable) << i;
    ASSERT_EQ(std::signbit(decoded), std::signbit(portable)) << i;
    ASSERT_EQ(RoundToReal48Double(portable), decoded) << i;
  }
  const double specials[] = {0.0, -0.0, 5e-324, 1e-300, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (double d : specials) EXPECT_EQ(encoded(d), std::isnan(d) ? Real48Bytes{} : EncodeReal48(d)) << d;
}

}  // namespace
}  // namespace kavro

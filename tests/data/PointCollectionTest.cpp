// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

#include "data/PointCollection.h"

namespace kavro {
namespace {

// A point appended without a value is the value-initialised point, and a
// bulk append that does not fit appends nothing.
TEST(PointCollection, AppendedPointsStartAsZeroAndBulkAppendsFitOrNothing) {
  PointCollection points;
  ASSERT_TRUE(points.Append(MeasurePoint{3, -1.5L, 2e-6L, 5e6L}));
  // The callback sets only the cycle, so the zeros expected in the other three fields have to come
  // from AppendWith itself.
  ASSERT_TRUE(points.AppendWith([](MeasurePoint& p) { p.cycle = 7; }));
  EXPECT_EQ(points[1], (MeasurePoint{7, 0, 0, 0}));
  // Floating-point equality takes -0.0 and 0.0 as equal, so a negative zero shows only in the sign
  // bit.
  EXPECT_FALSE(std::signbit(points[1].potential));

  ASSERT_TRUE(points.AppendWritten(3, [](MeasurePoint* first) {
    for (std::size_t i = 0; i < 3; ++i) first[i] = MeasurePoint{0, static_cast<long double>(i), 0, 0};
  }));
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[0], (MeasurePoint{3, -1.5L, 2e-6L, 5e6L}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(points[2 + i], (MeasurePoint{0, static_cast<long double>(i), 0, 0}));

  // With 5 points held, this is kMaxPoints - 5, the largest bulk append that still fits.
  const std::size_t room = PointCollection::kMaxPoints - points.size();
  auto zeroes = [](std::size_t n) {
    return [n](MeasurePoint* first) { std::fill(first, first + n, MeasurePoint{}); };
  };
  // One point too many must be refused before the writer is called; FAIL inside the callback
  // catches a call.
  EXPECT_FALSE(points.AppendWritten(room + 1, [](MeasurePoint*) { FAIL(); }));
  EXPECT_EQ(points.size(), 5u);
  // The limit is inclusive: exactly room points are accepted.
  EXPECT_TRUE(points.AppendWritten(room, zeroes(room)));
  EXPECT_EQ(points.size(), PointCollection::kMaxPoints);
  EXPECT_FALSE(points.AppendWritten(1, [](MeasurePoint*) { FAIL(); }));
  EXPECT_EQ(points.size(), PointCollection::kMaxPoints);
}

}  // namespace
}  // namespace kavro

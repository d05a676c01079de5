// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "DataTestSupport.h"
#include "data/MeasurementFile.h"
#include "data/Real48.h"

namespace kavro {
namespace {

using namespace testing_data;

MeasurePoint Point(uint8_t cycle, long double e, long double i, long double f) { return MeasurePoint{cycle, e, i, f}; }

PointCollection Collection(std::initializer_list<MeasurePoint> points) {
  PointCollection c;
  for (const auto& p : points) c.Append(p);
  return c;
}

Bytes MethodBlock(const MethodParameters& p) {
  Bytes b(MethodParameters::kSize);
  p.Encode(b.data());
  return b;
}

// Three points whose reals have known stored forms: 1.0, -1.0, 1000.0, 0.001.
PointCollection ThreePoints() {
  return Collection({Point(1, 1.0L, -1.0L, 1000.0L), Point(1, 0.001L, 0, 16.0L), Point(2, -1.0L, 24.0L, 2.0L)});
}

Bytes ThreePointFile(uint16_t methodType = 631) {
  const Bytes one{0x81, 0, 0, 0, 0, 0x00}, minusOne{0x81, 0, 0, 0, 0, 0x80}, thousand{0x8A, 0, 0, 0, 0, 0x7A},
      milli{0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}, zero(6, 0), sixteen{0x85, 0, 0, 0, 0, 0},
      twentyFour{0x85, 0, 0, 0, 0, 0x40}, two{0x82, 0, 0, 0, 0, 0};
  Bytes f{0x32, 0x00, 0x04, 0x00, 0xE4, 0x3E, 0x00, 0x00};  // 50, count 4, capacity 16100, growth 0
  auto item = [&f](uint8_t cycle, const Bytes& e, const Bytes& i, const Bytes& fr) {
    f.insert(f.end(), {0x76, 0x02, cycle});
    for (const Bytes* r : {&e, &i, &fr}) f.insert(f.end(), r->begin(), r->end());
  };
  item(1, one, minusOne, thousand);
  item(1, milli, zero, sixteen);
  item(2, minusOne, twentyFour, two);
  f.push_back(static_cast<uint8_t>(methodType));
  f.push_back(static_cast<uint8_t>(methodType >> 8));
  Bytes block = MethodBlock(MethodParameters::Defaults());
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

class MeasurementFileTest : public ScratchDir {};

TEST_F(MeasurementFileTest, ThreePointFileByteForByte) {
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(Path("m.kvr"), ThreePoints(), MethodParameters::Defaults(), error)) << error;
  Bytes written = ReadAll(Path("m.kvr"));
  EXPECT_EQ(written.size(), 1313u);
  EXPECT_EQ(written, ThreePointFile());
  EXPECT_EQ(MeasurementFileSize(3), 1313u);
}

TEST_F(MeasurementFileTest, ReadsBothMethodTypes) {
  for (uint16_t type : {631, 632}) {
    WriteAll(Path("m.kvr"), ThreePointFile(type));
    PointCollection points;
    MethodParameters p;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Path("m.kvr"), points, p, error)) << type << error;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], Point(1, 1.0L, -1.0L, 1000.0L));
    EXPECT_EQ(points[1], Point(1, RoundToReal48(0.001L), 0, 16.0L));
    EXPECT_EQ(points[2], Point(2, -1.0L, 24.0L, 2.0L));
    EXPECT_EQ(p, MethodParameters::Defaults());
    EXPECT_EQ(points.capacity, 16100);
    EXPECT_EQ(points.growthStep, 0);
  }
}

// A point holds its computed reals as a file stores them; the file holds
// exactly their 6-byte reals and gives back the very same points.
TEST_F(MeasurementFileTest, RandomPointsComeBackAfterTheStoredRounding) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<long double> potential(-2, 2), current(-1e-3L, 1e-3L), frequency(4.9e6L, 5.1e6L);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{16100}, std::size_t{16500}, PointCollection::kMaxPoints}) {
    PointCollection points;
    std::vector<std::array<long double, 3>> computed(n);
    for (std::size_t i = 0; i < n; ++i) {
      computed[i] = {potential(rng), current(rng), frequency(rng)};
      points.Append(Point(static_cast<uint8_t>(rng()), computed[i][0], computed[i][1], computed[i][2]));
      const MeasurePoint& held = points[i];
      ASSERT_EQ(held.potential, RoundToReal48(computed[i][0])) << i;
      ASSERT_EQ(held.current, RoundToReal48(computed[i][1])) << i;
      ASSERT_EQ(held.frequency, RoundToReal48(computed[i][2])) << i;
    }
    MethodParameters params = MethodParameters::Defaults();
    params.sweepSpeedText.set("25 mV/s");
    params.description.bytes[900] = 'q';  // after the terminator, kept too
    std::string error;
    ASSERT_TRUE(SaveMeasurementFile(Path("r.kvr"), points, params, error)) << error;
    Bytes image = ReadAll(Path("r.kvr"));
    ASSERT_EQ(image.size(), MeasurementFileSize(n));
    int16_t capacity = static_cast<int16_t>(image[4] | image[5] << 8);
    EXPECT_EQ(capacity, static_cast<int16_t>(std::max<std::size_t>(n, 16100))) << n;
    for (std::size_t i = 0; i < n; ++i) {
      const uint8_t* item = image.data() + kMeasurementHeaderSize + i * kPointItemSize;
      ASSERT_EQ(item[0] | item[1] << 8, MeasurePoint::kStreamType) << i;
      ASSERT_EQ(item[2], points[i].cycle) << i;
      for (int k = 0; k < 3; ++k) {
        const Real48Bytes stored = EncodeReal48(computed[i][k]);
        ASSERT_TRUE(std::equal(stored.begin(), stored.end(), item + 3 + 6 * k)) << i << " " << k;
      }
    }

    PointCollection loaded;
    MethodParameters p;
    ASSERT_TRUE(LoadMeasurementFile(Path("r.kvr"), loaded, p, error)) << error;
    ASSERT_EQ(loaded.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(loaded[i], points[i]) << i;
    EXPECT_EQ(p, params);
  }
}

TEST_F(MeasurementFileTest, TooManyPointsAreRefusedAtSave) {
  PointCollection points;
  for (std::size_t i = 0; i < PointCollection::kMaxPoints; ++i) points.Append(Point(1, 0, 0, 0));
  EXPECT_FALSE(points.Append(Point(1, 0, 0, 0)));
  std::vector<uint8_t> image;
  std::string reason;
  EXPECT_TRUE(EncodeMeasurement(points, MethodParameters::Defaults(), image, reason));
  EXPECT_EQ(image[2] | image[3] << 8, 32767);
}

TEST_F(MeasurementFileTest, StoredCapacityAndGrowthAreTaken) {
  Bytes f = ThreePointFile();
  f[4] = 2;  // capacity 2, below the count: raised to 4
  f[5] = 0;
  f[6] = 5;
  PointCollection points;
  MethodParameters p;
  std::string error;
  ASSERT_TRUE(DecodeMeasurement(f.data(), f.size(), points, p, error)) << error;
  EXPECT_EQ(points.capacity, 4);
  EXPECT_EQ(points.growthStep, 5);
}

TEST_F(MeasurementFileTest, MalformedFilesAreRefusedAndChangeNothing) {
  const Bytes good = ThreePointFile();
  auto patched = [&good](std::size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  auto cut = [&good](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  const std::size_t item2 = 8 + 21, record = 8 + 63;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", Bytes{}, "the file is empty"},
      {"one byte", cut(1), "the file is truncated"},
      {"type 0 first", patched(0, {0, 0}), "it does not start with a collection but with an absent item (type 0)"},
      {"a point first", patched(0, {0x76, 0x02}), "it does not start with a collection but with a point (type 630)"},
      {"unregistered first", patched(0, {0x33, 0x00}), "it does not start with a collection but with the unknown type number 51"},
      {"header cut", cut(7), "the file is truncated in its header"},
      {"count 0", patched(2, {0, 0}), "its item count 0 is below 1"},
      {"count negative", patched(2, {0xFF, 0xFF}), "its item count -1 is below 1"},
      {"point cut", cut(item2 + 10), "the file is truncated in point 2 of 3"},
      {"point type cut", cut(item2 + 1), "the file is truncated in point 2 of 3"},
      {"record among points", patched(item2, {0x77, 0x02}), "item 2 is a method record (type 631) where a point belongs"},
      {"absent among points", patched(item2, {0, 0}), "item 2 is an absent item (type 0) where a point belongs"},
      {"unregistered among points", patched(item2, {0x10, 0x27}), "item 2 is the unknown type number 10000 where a point belongs"},
      {"collection among points", patched(item2, {0x32, 0}), "item 2 is a collection (type 50) where a point belongs"},
      {"no record", cut(record), "the file is truncated before its method record"},
      {"last is absent", patched(record, {0, 0}), "its last item is an absent item (type 0), not a method record"},
      {"record cut", cut(good.size() - 1), "the file is truncated in its method record"},
      {"last is a point", patched(2, {0x03, 0x00}), "its last item is a point (type 630), not a method record"},
      {"count too large", patched(2, {0x05, 0x00}), "item 4 is a method record (type 631) where a point belongs"},
      {"unterminated text", [&] { Bytes b = good; std::fill(b.begin() + record + 2 + 190, b.begin() + record + 2 + 211, 'x'); return b; }(),
       "a text of its method record has no terminator"},
  };
  for (const auto& c : cases) {
    WriteAll(Path("bad.kvr"), c.bytes);
    PointCollection points = Collection({Point(3, 1, 2, 3)});
    MethodParameters p = MethodParameters::Defaults();
    p.cycles = 9;
    std::string error;
    EXPECT_FALSE(LoadMeasurementFile(Path("bad.kvr"), points, p, error)) << c.what;
    EXPECT_EQ(error, "The file " + Path("bad.kvr") + " could not be opened: " + c.reason + ".") << c.what;
    ASSERT_EQ(points.size(), 1u) << c.what;
    EXPECT_EQ(points[0], Point(3, 1, 2, 3));
    EXPECT_EQ(p.cycles, 9);
  }
  PointCollection points;
  MethodParameters p;
  std::string error;
  EXPECT_FALSE(LoadMeasurementFile(Path("none.kvr"), points, p, error));
  EXPECT_EQ(error, "The file " + Path("none.kvr") + " could not be opened: there is no such file.");
}

// Old archive copies are padded to whole blocks after the method record:
// the measurement is read, the padding counted and never written back.
TEST_F(MeasurementFileTest, BytesAfterTheMethodRecordAreIgnoredAndNotWrittenBack) {
  PointCollection full;
  for (std::size_t i = 0; i < PointCollection::kMaxPoints; ++i)
    full.Append(Point(uint8_t(1 + i % 3), RoundToReal48(i * 1e-3L), RoundToReal48(-1e-7L * i), 5e6L + i));
  Bytes fullFile;
  std::string reason;
  ASSERT_TRUE(EncodeMeasurement(full, MethodParameters::Defaults(), fullFile, reason)) << reason;
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t points;
    std::size_t padding;
    uint8_t fill;
  };
  const Case cases[] = {
      {"one zero byte", ThreePointFile(), 3, 1, 0},
      {"to a 512-byte block", ThreePointFile(632), 3, 512 - 1313 % 512, 0x1A},
      {"a method record's worth", ThreePointFile(), 3, kMethodItemSize, 0x77},
      {"past the largest stream", fullFile, PointCollection::kMaxPoints, 4096, 0},
  };
  for (const auto& c : cases) {
    Bytes padded = c.stream;
    padded.insert(padded.end(), c.padding, c.fill);
    PointCollection decoded;
    MethodParameters p;
    std::size_t stream = 0;
    ASSERT_TRUE(DecodeMeasurement(padded.data(), padded.size(), decoded, p, reason, &stream)) << c.what << reason;
    EXPECT_EQ(stream, c.stream.size()) << c.what;

    WriteAll(Path("old.kvr"), padded);
    PointCollection points;
    uint64_t ignored = 0;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Path("old.kvr"), points, p, error, &ignored)) << c.what << error;
    EXPECT_EQ(ignored, c.padding) << c.what;
    ASSERT_EQ(points.size(), c.points) << c.what;
    EXPECT_EQ(p, MethodParameters::Defaults()) << c.what;
    ASSERT_TRUE(SaveMeasurementFile(Path("old.kvr"), points, p, error)) << error;
    Bytes written = ReadAll(Path("old.kvr"));
    EXPECT_EQ(written.size(), MeasurementFileSize(c.points)) << c.what;
    // The stream as it was, apart from the method type the save writes.
    Bytes expected = c.stream;
    expected[MeasurementFileSize(c.points) - kMethodItemSize] = 0x77;
    EXPECT_TRUE(written == expected) << c.what;
  }
}

TEST_F(MeasurementFileTest, FailedSaveKeepsTheEarlierFile) {
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(Path("m.kvr"), ThreePoints(), MethodParameters::Defaults(), error));
  Bytes earlier = ReadAll(Path("m.kvr"));
  PointCollection more = Collection({Point(1, 0.5L, 0.5L, 0.5L)});
  for (int n = 1; n <= 4; ++n) {  // create, write, flush, close, then rename
    file_faults::FailAt(n);
    EXPECT_FALSE(SaveMeasurementFile(Path("m.kvr"), more, MethodParameters::Defaults(), error)) << n;
    EXPECT_EQ(error, "The file " + Path("m.kvr") + " could not be saved: Input/output error.");
    EXPECT_EQ(ReadAll(Path("m.kvr")), earlier) << n;
  }
  EXPECT_FALSE(SaveMeasurementFile("/dev/full", more, MethodParameters::Defaults(), error));
  EXPECT_EQ(error, std::string("The file /dev/full could not be saved: ") + std::strerror(ENOSPC) + ".");
}

}  // namespace
}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/CalibrationTables.h"
#include "data/SettingsRecord.h"

namespace kavro {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies n bytes from position at. There is no bounds check, so at + n must not exceed the size of
// b.
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }
// Gives the image of a text field: the characters, then zeros up to the field size. The text must
// not be longer than the field, or the copy would run past the buffer.
Bytes Text(const std::string& s, std::size_t field) {
  Bytes out(field, 0);
  std::copy(s.begin(), s.end(), out.begin());
  return out;
}

TEST(SettingsRecord, DefaultMethodBytes) {
  Bytes m(MethodParameters::kSize);
  MethodParameters::Defaults().Encode(m.data());
  EXPECT_EQ(m[0], 2);
  // Each pair is the offset of a text within a method and its default. Every text field takes 21
  // bytes; after the one at 190 come the single byte at 211 and the six-byte real at 212, which is
  // why the last one starts at 218.
  const std::pair<std::size_t, const char*> texts[] = {
      {1, "-1"}, {22, "1 uA"}, {43, "0"}, {64, "-200"}, {85, "200"}, {106, "0"},
      {127, "mV"}, {148, "0"}, {169, "10 MHz"}, {190, "10 mV/s"}, {218, "0 Hz"}};
  for (auto [at, text] : texts) EXPECT_EQ(Slice(m, at, 21), Text(text, 21)) << at;
  EXPECT_EQ(m[211], 1);
  EXPECT_EQ(Slice(m, 212, 6), (Bytes{0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}));
  const std::string description = "Date & time: \r\nName: \r\nOperator: \r\n";
  // Guards the expected text itself: the spaces before the line ends are part of the default and
  // are easily lost in editing.
  ASSERT_EQ(description.size(), 35u);
  EXPECT_EQ(Slice(m, 239, 1001), Text(description, 1001));
}

TEST(SettingsRecord, DefaultRecordBytes) {
  Bytes r = SettingsRecord::Defaults().Encode();
  ASSERT_EQ(r.size(), 12857u);
  Bytes method(MethodParameters::kSize);
  MethodParameters::Defaults().Encode(method.data());
  // All ten slots hold the default method, not just the one in use, so an unused slot has defined
  // bytes too.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Slice(r, 1240 * i, 1240), method) << i;
  EXPECT_EQ(Slice(r, 12400, 21), Text("Standard", 21));
  // The other nine names are empty: 9 * 21 = 189 zero bytes.
  EXPECT_EQ(Slice(r, 12421, 189), Bytes(189, 0));
  EXPECT_EQ(r[12610], 0);
  EXPECT_EQ(r[12611], 0);

  // The display settings start behind the two index bytes and run to the end of the record, 12612
  // + 245 = 12857. The offsets below are relative to this start.
  Bytes d = Slice(r, 12612, 245);
  EXPECT_EQ(Slice(d, 0, 16), (Bytes{2, 0, 10, 0, 255, 0, 0, 0, 128, 128, 128, 0, 255, 255, 255, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Slice(d, 16 + 4 * i, 4), (Bytes{255, 255, 255, 0}));
  EXPECT_EQ(Slice(d, 80, 72), Bytes(72, 0));  // unused, empty dataDirectory
  EXPECT_EQ(Slice(d, 152, 24), (Bytes{0x85, 0, 0, 0, 0, 0x00, 0x85, 0, 0, 0, 0, 0x40,
                                      0x82, 0, 0, 0, 0, 0x00, 0x81, 0, 0, 0, 0, 0x00}));
  EXPECT_EQ(Slice(d, 176, 18), (Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 0}));
  EXPECT_EQ(Slice(d, 194, 32), Text("Times New Roman", 32));
  // Numbers of two bytes have the low byte first: 0x99, 0x01 is 409, the default analysis mode,
  // and 0x94, 0x01 is 404, the default frequency source.
  EXPECT_EQ(Slice(d, 226, 19), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 3, 1, 7, 0x99, 0x01, 0x94, 0x01, 0, 0}));
}

// A record image with every byte set, texts terminated early so that bytes
// after the terminators are not zero.
Bytes NoisyRecord(uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed that fails can be run again
  // with the same image.
  std::mt19937 rng(seed);
  Bytes r(SettingsRecord::kSize);
  for (auto& b : r) b = static_cast<uint8_t>(rng());
  // Ends a text after at most three characters and leaves the noise behind the terminator, which
  // Decode has to keep.
  auto terminate = [&r](std::size_t at) { r[at + 3] = 0; };
  for (int i = 0; i < 10; ++i) {
    std::size_t m = 1240 * i;
    for (std::size_t at : {1, 22, 43, 64, 85, 106, 127, 148, 169, 190, 218, 239}) terminate(m + at);
    // Reals with exponent 0 and non-zero other bytes have no distinct value.
    if (r[m + 212] == 0) r[m + 212] = 1;
    terminate(12400 + 21 * i);
  }
  // Noise in the two index bytes would mostly fail WithinLimits, so they get a valid pair: the
  // last index is 9 and the current method 4.
  r[12610] = 9;
  r[12611] = 4;
  terminate(12612 + 84);
  terminate(12612 + 194);
  // The reals of the page setup need the same care as the potential step: with a zero first byte,
  // Encode could not give back their other bytes.
  for (std::size_t at : {152, 158, 164, 170})
    if (r[12612 + at] == 0) r[12612 + at] = 1;
  return r;
}

TEST(SettingsRecord, RoundTripIsByteIdentical) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Bytes image = NoisyRecord(seed);
    SettingsRecord r = SettingsRecord::Decode(image.data());
    // The number fields are still noise here, so this limit check passes values that
    // DefaultOutOfRange would replace.
    EXPECT_TRUE(r.WithinLimits());
    EXPECT_EQ(r.Encode(), image) << seed;
  }
}

TEST(SettingsRecord, LimitsTheProgramReliesOn) {
  struct Case {
    const char* what;
    void (*spoil)(SettingsRecord&);
  };
  // The defaults use only method 0, yet method 7 and name 9 are spoiled here: terminators are
  // required in unused slots as well.
  const Case cases[] = {
      {"lastMethodIndex 10", [](SettingsRecord& r) { r.lastMethodIndex = 10; }},
      {"currentMethod above last", [](SettingsRecord& r) { r.lastMethodIndex = 3; r.currentMethod = 4; }},
      {"method text without terminator", [](SettingsRecord& r) { r.methods[7].sweepSpeedText.bytes.fill('x'); }},
      {"description without terminator", [](SettingsRecord& r) { r.methods[0].description.bytes.fill('x'); }},
      {"name without terminator", [](SettingsRecord& r) { r.methodNames[9].bytes.fill('x'); }},
      {"data directory without terminator", [](SettingsRecord& r) { r.displaySettings.dataDirectory.bytes.fill('x'); }},
      {"face name without terminator", [](SettingsRecord& r) { r.displaySettings.pageSetup.reportFont.faceName.bytes.fill('x'); }},
  };
  SettingsRecord good = SettingsRecord::Defaults();
  // Both indexes at their highest permitted value, which also shows that the current method may
  // equal the last one.
  good.lastMethodIndex = 9;
  good.currentMethod = 9;
  EXPECT_TRUE(good.WithinLimits());
  for (const auto& c : cases) {
    SettingsRecord r = SettingsRecord::Defaults();
    c.spoil(r);
    EXPECT_FALSE(r.WithinLimits()) << c.what;
  }
}

TEST(CalibrationTables, NeutralAndEveryEntryAtItsOffset) {
  // Entry k of table t lies at 48 * t + 6 * k. Neutral tables are zero where t is even and one
  // where it is odd, so the two kinds alternate.
  Bytes b(CalibrationTables::kSize);
  CalibrationTables::Neutral().Encode(b.data());
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(Slice(b, 48 * t + 6 * k, 6), (t % 2 ? Bytes{0x81, 0, 0, 0, 0, 0} : Bytes(6, 0))) << t << k;

  // The values are multiples of 0.125 up to 8 in size, which a six-byte real holds exactly, so no
  // rounding is needed before the comparison. Each has a different size, so an entry at a wrong
  // offset shows.
  CalibrationTables c;
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 8; ++k) c.tables[t][k] = (t * 8 + k + 1) * 0.125L * (k % 2 ? -1 : 1);
  c.Encode(b.data());
  // Table 5, entry 3: (5 * 8 + 3 + 1) * 0.125 is 5.5, and the odd k makes it negative.
  EXPECT_EQ(Slice(b, 48 * 5 + 6 * 3, 6), (Bytes{0x83, 0, 0, 0, 0, 0xB0}));  // -5.5
  EXPECT_EQ(CalibrationTables::Decode(b.data()), c);
}

}  // namespace
}  // namespace kavro

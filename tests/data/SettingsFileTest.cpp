// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "DataTestSupport.h"
#include "data/CalibrationFile.h"
#include "data/Real48.h"
#include "data/SettingsFile.h"

namespace kavro {
namespace {

using namespace testing_data;

// Both classes named here take their directory from the same fixture: each test reads and writes
// only below dir, so the fixed file name kavro.ini can be used by every test.
class SettingsFileTest : public ScratchDir {};

// Builds a record that differs from the defaults but can still be loaded: currentMethod 1 does not
// exceed lastMethodIndex 2, and each text keeps a terminator. Each call gives an equal record, so
// tests compare against a fresh Edited() rather than a saved copy.
SettingsRecord Edited() {
  SettingsRecord r = SettingsRecord::Defaults();
  r.lastMethodIndex = 2;
  r.currentMethod = 1;
  r.methodNames[1].set("Fast");
  // The text fills bytes 0 to 7 and its terminator is byte 8, so byte 15 lies behind the end of
  // the text.
  r.methods[1].sweepSpeedText.set("100 mV/s");
  // Bytes after a terminator are part of the record and come back too.
  r.methods[1].sweepSpeedText.bytes[15] = 'z';
  r.displaySettings.dampingPercent = 40;
  r.displaySettings.dataDirectory.set("/data");
  return r;
}

TEST_F(SettingsFileTest, AbsentLeavesTheRecord) {
  SettingsRecord r = Edited();
  std::string error;
  // A missing file is a result of its own, not a failure: the record keeps what the caller put in
  // it and no message is given.
  EXPECT_EQ(LoadSettingsFile(dir, r, error), LoadResult::Absent);
  EXPECT_EQ(r, Edited());
  EXPECT_TRUE(error.empty());
}

TEST_F(SettingsFileTest, WrittenRecordReadsBackByteIdentical) {
  std::string error;
  ASSERT_TRUE(WriteSettingsFile(dir, Edited(), error)) << error;
  Bytes written = ReadAll(SettingsPath(dir));
  // Ten methods of 1240 bytes, ten names of 21, two index bytes and 245 bytes of display settings:
  // 12400 + 210 + 2 + 245 = 12857.
  ASSERT_EQ(written.size(), 12857u);
  EXPECT_EQ(written, Edited().Encode());
  SettingsRecord r;
  ASSERT_EQ(LoadSettingsFile(dir, r, error), LoadResult::Loaded);
  EXPECT_EQ(r, Edited());
  ASSERT_TRUE(WriteSettingsFile(dir, r, error));
  EXPECT_EQ(ReadAll(SettingsPath(dir)), written);
  // Nothing may remain beside the settings file, so a write that leaves a helper file behind fails
  // here.
  EXPECT_TRUE(OtherFiles(dir, {"kavro.ini"}).empty());
  // A directory that already ends in a slash must not get a second one.
  EXPECT_EQ(SettingsPath("/"), "/kavro.ini");
}

TEST_F(SettingsFileTest, RefusedFilesAreNamedAndLeftUntouched) {
  Bytes good = Edited().Encode();
  // Gives a copy of the good image with a single byte replaced, so each such case breaks one rule
  // only.
  auto with = [&good](std::size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  Bytes unterminated = good;
  // Overwrites all 21 bytes of the sweep speed text of method 1, which starts at 190 within the
  // method. Leaving a single zero in the field would make it terminated again.
  std::fill(unterminated.begin() + 1240 + 190, unterminated.begin() + 1240 + 211, 'x');
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // Byte 12610 is the last method index, so 10 there means 11 methods. Byte 12611 is the current
  // method, and 3 is beyond the last index 2 that Edited sets.
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.end() - 1), "it is 12856 bytes long, not 12857"},
      {"empty", Bytes{}, "it is 0 bytes long, not 12857"},
      {"last index", with(12610, 10), "it names 11 methods, at most 10 are possible"},
      {"current beyond last", with(12611, 3), "its current method does not exist"},
      {"unterminated", unterminated, "a text in it has no terminator"},
  };
  for (const auto& c : cases) {
    WriteAll(SettingsPath(dir), c.bytes);
    SettingsRecord r = SettingsRecord::Defaults();
    std::string error;
    EXPECT_EQ(LoadSettingsFile(dir, r, error), LoadResult::Refused) << c.what;
    EXPECT_EQ(error, "The settings file " + SettingsPath(dir) + " was not loaded: " + c.reason +
                         ". The default settings are used.");
    // The record held the defaults before the call, so equality shows that nothing of the refused
    // bytes got into it.
    EXPECT_EQ(r, SettingsRecord::Defaults()) << c.what;
    EXPECT_EQ(ReadAll(SettingsPath(dir)), c.bytes) << c.what;
  }
  // The last case left a file at this path, and a directory cannot be created until it is gone. A
  // path that exists but cannot be read as a file must give Refused, not Absent.
  std::filesystem::remove(SettingsPath(dir));
  std::filesystem::create_directory(SettingsPath(dir));
  SettingsRecord r;
  std::string error;
  EXPECT_EQ(LoadSettingsFile(dir, r, error), LoadResult::Refused);
  EXPECT_NE(error.find(SettingsPath(dir)), std::string::npos);
}

// A copy padded to whole blocks: the first record is the settings, the
// rest is left in the file and "&Config write" writes the record alone.
TEST_F(SettingsFileTest, BytesAfterTheRecordAreIgnoredAndNotWrittenBack) {
  // The paddings are one byte, the rest of a 512-byte block and a whole second record. For the
  // block, 12857 % 512 is 57, so 455 bytes bring the file to 13312, which is 26 blocks.
  for (std::size_t padding : {std::size_t{1}, std::size_t{512 - 12857 % 512}, std::size_t{SettingsRecord::kSize}}) {
    Bytes padded = Edited().Encode();
    padded.insert(padded.end(), padding, 0x1A);
    WriteAll(SettingsPath(dir), padded);
    SettingsRecord r = SettingsRecord::Defaults();
    std::string error;
    ASSERT_EQ(LoadSettingsFile(dir, r, error), LoadResult::Loaded) << padding << error;
    EXPECT_EQ(r, Edited()) << padding;
    EXPECT_EQ(ReadAll(SettingsPath(dir)), padded) << padding;
    // Writing over the longer file must also shorten it; overwriting only the first 12857 bytes
    // would leave the padding in place.
    ASSERT_TRUE(WriteSettingsFile(dir, r, error)) << error;
    EXPECT_EQ(ReadAll(SettingsPath(dir)), Edited().Encode()) << padding;
  }
}

TEST_F(SettingsFileTest, FailedWriteReportsAndKeepsTheEarlierFile) {
  std::string error;
  ASSERT_TRUE(WriteSettingsFile(dir, SettingsRecord::Defaults(), error));
  Bytes earlier = ReadAll(SettingsPath(dir));
  // The fault is set after the first write has succeeded, so there is an earlier file to lose.
  // Edited differs from the defaults, and any byte of it in the file would show.
  file_faults::FailAt(2);
  EXPECT_FALSE(WriteSettingsFile(dir, Edited(), error));
  EXPECT_EQ(error, "The settings file " + SettingsPath(dir) + " could not be written: Input/output error.");
  EXPECT_EQ(ReadAll(SettingsPath(dir)), earlier);
}

class CalibrationFileTest : public ScratchDir {};

// Fills the tables with nonzero values from -4 to 4 that differ within a table, and between tables
// at the same position. Sevenths have no exact binary form, so they are rounded to the six-byte
// real first; otherwise the loaded values would not compare equal.
CalibrationTables Distinct() {
  CalibrationTables c;
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 8; ++k) c.tables[t][k] = RoundToReal48((t - 3.5L) * (k + 1) / 7.0L);
  return c;
}

TEST_F(CalibrationFileTest, AbsentGivesNeutral) {
  // Starts from values that are not neutral: unlike the settings, an absent calibration file
  // replaces what the caller passed in.
  CalibrationTables c = Distinct();
  std::string error;
  EXPECT_EQ(LoadCalibrationFile(dir, c, error), LoadResult::Absent);
  EXPECT_EQ(c, CalibrationTables::Neutral());
}

TEST_F(CalibrationFileTest, AllSixtyFourValuesRoundTrip) {
  std::string error;
  ASSERT_TRUE(StoreCalibrationFile(dir, Distinct(), error)) << error;
  // 64 values of six bytes each.
  EXPECT_EQ(ReadAll(CalibrationPath(dir)).size(), 384u);
  CalibrationTables c;
  ASSERT_EQ(LoadCalibrationFile(dir, c, error), LoadResult::Loaded);
  EXPECT_EQ(c, Distinct());  // tables 4 to 7 included
}

TEST_F(CalibrationFileTest, LongerReadForItsFirstRecordShorterRefused) {
  Bytes record(384);
  Distinct().Encode(record.data());
  Bytes longer = record;
  longer.insert(longer.end(), 50, 0xAB);
  WriteAll(CalibrationPath(dir), longer);
  CalibrationTables c;
  std::string error;
  EXPECT_EQ(LoadCalibrationFile(dir, c, error), LoadResult::Loaded);
  EXPECT_EQ(c, Distinct());

  Bytes shorter(record.begin(), record.end() - 1);
  WriteAll(CalibrationPath(dir), shorter);
  // c still holds the tables loaded from the longer file, so the next check proves that a refusal
  // resets them to neutral.
  EXPECT_EQ(LoadCalibrationFile(dir, c, error), LoadResult::Refused);
  EXPECT_EQ(c, CalibrationTables::Neutral());
  EXPECT_EQ(error, "The calibration file " + CalibrationPath(dir) +
                       " was not loaded: it is 383 bytes long, not 384. Neutral calibration constants are used.");
  EXPECT_EQ(ReadAll(CalibrationPath(dir)), shorter);

  std::filesystem::remove(CalibrationPath(dir));
  std::filesystem::create_directory(CalibrationPath(dir));
  // The refusal before this left c neutral; it is filled again so that the reset can be seen a
  // second time.
  c = Distinct();
  EXPECT_EQ(LoadCalibrationFile(dir, c, error), LoadResult::Refused);
  EXPECT_EQ(c, CalibrationTables::Neutral());
}

TEST_F(CalibrationFileTest, FailedStoreKeepsTheEarlierFile) {
  std::string error;
  ASSERT_TRUE(StoreCalibrationFile(dir, CalibrationTables::Neutral(), error));
  Bytes earlier = ReadAll(CalibrationPath(dir));
  // Set after the neutral tables are stored, so that only the second store meets the fault.
  file_faults::FailAt(3);
  EXPECT_FALSE(StoreCalibrationFile(dir, Distinct(), error));
  EXPECT_EQ(error, "The calibration file " + CalibrationPath(dir) + " could not be written: Input/output error.");
  EXPECT_EQ(ReadAll(CalibrationPath(dir)), earlier);
}

}  // namespace
}  // namespace kavro

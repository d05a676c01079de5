// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal: what a crash leaves on disk reads back as every whole
// record, a living run's journal is told from an interrupted one, and the
// journal thread keeps up with a sweep appending at the same time.

#include <gtest/gtest.h>

#include <sys/file.h>

#include <fcntl.h>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "data/Journal.h"
#include "data/DataTestSupport.h"

namespace kavro {
namespace {

using testing_data::Bytes;
using testing_data::ReadAll;
using testing_data::ScratchDir;
using testing_data::WriteAll;

MeasurePoint PointAt(int i) {
  return MeasurePoint{uint8_t(1 + i / 50), -0.2L + 0.001L * i, 1e-7L * std::sin(i * 0.1), 5e6L - 0.25L * i};
}
// As the journal keeps it: doubles.
MeasurePoint Stored(const MeasurePoint& p) {
  return MeasurePoint{p.cycle, (long double)(double)p.potential, (long double)(double)p.current,
                      (long double)(double)p.frequency};
}

class Journal : public ScratchDir {
 protected:
  // A journal of n points written by the writer, closed.
  Bytes Written(int n, MethodParameters parameters = MethodParameters::Defaults()) {
    JournalWriter w;
    std::string reason;
    EXPECT_TRUE(w.Open(JournalPath(dir), 1715072703, parameters, reason)) << reason;
    std::vector<MeasurePoint> points;
    for (int i = 0; i < n; ++i) points.push_back(PointAt(i));
    // In batches of 3, as a run would.
    for (int i = 0; i < n; i += 3) EXPECT_TRUE(w.Append(points.data() + i, std::min(3, n - i), reason));
    w.Close();
    return ReadAll(JournalPath(dir));
  }
};

// The zip CRC-32 the journals already on disk were checked with.
TEST(JournalCheck, Crc32GivesTheZipChecksums) {
  const struct {
    std::string bytes;
    uint32_t crc;
  } cases[] = {{"", 0},
               {"a", 0xE8B7BE43u},
               {"123456789", 0xCBF43926u},
               {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
               {std::string(3, '\0'), 0xFF41D912u}};
  for (const auto& c : cases)
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.crc) << c.bytes;
}

TEST_F(Journal, CutAnywhereRecoversEveryWholeRecord) {
  MethodParameters described = MethodParameters::Defaults();
  described.description.set("Cu on Au\r\nsecond line");
  const Bytes full = Written(5, described);
  ASSERT_EQ(full.size(), kJournalHeaderSize + 5 * kJournalRecordSize);
  struct Cut {
    std::size_t size;
    std::size_t points, trailing;
  };
  const std::size_t h = kJournalHeaderSize, r = kJournalRecordSize;
  for (Cut c : {Cut{h, 0, 0}, Cut{h + 1, 0, 1}, Cut{h + r - 1, 0, r - 1}, Cut{h + r, 1, 0},
                Cut{h + 3 * r + 7, 3, 7}, Cut{h + 5 * r - 1, 4, r - 1}, Cut{h + 5 * r, 5, 0}}) {
    SCOPED_TRACE(c.size);
    JournalContents read;
    std::string reason;
    ASSERT_TRUE(DecodeJournal(full.data(), c.size, read, reason)) << reason;
    ASSERT_EQ(read.points.size(), c.points);
    EXPECT_EQ(read.trailingBytes, c.trailing);
    for (std::size_t i = 0; i < c.points; ++i) EXPECT_EQ(read.points[i], Stored(PointAt(int(i))));
    EXPECT_EQ(read.parameters, described);
    EXPECT_EQ(read.startTime, 1715072703);
    EXPECT_EQ(read.processId, uint32_t(::getpid()));
  }
}

TEST_F(Journal, DamageStopsAtTheRecordAndRefusesAHeader) {
  Bytes bytes = Written(6);
  Bytes damaged = bytes;
  damaged[kJournalHeaderSize + 2 * kJournalRecordSize + 5] ^= 0x10;  // inside the third point
  JournalContents read;
  std::string reason;
  ASSERT_TRUE(DecodeJournal(damaged.data(), damaged.size(), read, reason));
  EXPECT_EQ(read.points.size(), 2u);
  EXPECT_EQ(read.trailingBytes, 4 * kJournalRecordSize);

  struct Bad {
    std::size_t at, size;
    const char* reason;
  };
  for (Bad b : {Bad{0, bytes.size(), "it is not a run journal"}, Bad{100, bytes.size(), "its header is damaged"},
                Bad{1300, kJournalHeaderSize - 1, "its header is cut off"}, Bad{1300, 3, "it is not a run journal"}}) {
    Bytes copy = bytes;
    if (b.at < copy.size()) copy[b.at] ^= 0x01;
    JournalContents untouched;
    untouched.startTime = 77;
    reason.clear();
    EXPECT_FALSE(DecodeJournal(copy.data(), b.size, untouched, reason));
    EXPECT_EQ(reason, b.reason);
    EXPECT_EQ(untouched.startTime, 77);
  }
}

// The saved record after the points names the file that holds them; one
// cut off or damaged anywhere is left out as trailing bytes, every point
// still taken. A journal is stale only while that file is there.
TEST_F(Journal, TheSavedRecordMarksAStaleJournal) {
  const std::string saved = dir + "/m.kvr";
  {
    JournalWriter w;
    std::string reason;
    ASSERT_TRUE(w.Open(JournalPath(dir), 1715072703, MethodParameters::Defaults(), reason)) << reason;
    std::vector<MeasurePoint> points;
    for (int i = 0; i < 5; ++i) points.push_back(PointAt(i));
    ASSERT_TRUE(w.Append(points.data(), points.size(), reason)) << reason;
    ASSERT_TRUE(w.AppendSaved(saved, reason)) << reason;
  }
  const Bytes bytes = ReadAll(JournalPath(dir));
  const std::size_t record = bytes.size() - kJournalHeaderSize - 5 * kJournalRecordSize;
  ASSERT_EQ(record, 7 + saved.size());
  JournalContents read;
  std::string reason;
  ASSERT_TRUE(DecodeJournal(bytes.data(), bytes.size(), read, reason)) << reason;
  EXPECT_EQ(read.points.size(), 5u);
  EXPECT_EQ(read.savedAs, saved);
  EXPECT_EQ(read.trailingBytes, 0u);
  EXPECT_FALSE(JournalIsStale(read));  // m.kvr is not there
  WriteAll(saved, Bytes{1});
  EXPECT_TRUE(JournalIsStale(read));
  for (std::size_t at = bytes.size() - record; at < bytes.size(); ++at) {
    for (bool cut : {false, true}) {
      Bytes copy = bytes;
      if (!cut) copy[at] ^= 0x01;
      JournalContents damaged;
      ASSERT_TRUE(DecodeJournal(copy.data(), cut ? at : copy.size(), damaged, reason));
      EXPECT_EQ(damaged.points.size(), 5u) << at;
      EXPECT_EQ(damaged.savedAs, "") << at;
      EXPECT_EQ(damaged.trailingBytes, (cut ? at : copy.size()) - (bytes.size() - record)) << at;
    }
  }
  EXPECT_EQ(DropStaleJournal(dir, read), "The run journal " + JournalPath(dir) + " is stale: its 5 points are saved in " +
                                             saved + ". It is removed.");
  EXPECT_FALSE(std::filesystem::exists(JournalPath(dir)));
}

TEST_F(Journal, ALivingRunIsBusyAndAnEndedOneIsFound) {
  JournalContents read;
  std::string error;
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Absent);

  JournalWriter w;
  std::string reason;
  ASSERT_TRUE(w.Open(JournalPath(dir), 1, MethodParameters::Defaults(), reason));
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Busy);
  // A second run must not take over the journal of the first.
  JournalWriter second;
  EXPECT_FALSE(second.Open(JournalPath(dir), 2, MethodParameters::Defaults(), reason));
  EXPECT_EQ(reason, "another run is writing it");
  // Nor does a run's own journal: it says whose the file is.
  PointCollection none;
  RunJournal run;
  EXPECT_FALSE(run.Start(dir, 2, MethodParameters::Defaults(), none));
  EXPECT_EQ(run.Failure(), "The run journal " + JournalPath(dir) + " cannot be written: another run is writing it.");
  w.Close();  // as a killed process's lock goes with it
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Found) << error;
  EXPECT_FALSE(run.Start(dir, 2, MethodParameters::Defaults(), none));
  EXPECT_EQ(run.Failure(),
            "The run journal " + JournalPath(dir) + " cannot be written: it holds the points of an interrupted run.");

  WriteAll(JournalPath(dir), Bytes{'x'});
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Unreadable);
  EXPECT_EQ(error, "The run journal " + JournalPath(dir) + " cannot be used: it is not a run journal.");
  EXPECT_TRUE(RemoveJournal(dir, error));
  EXPECT_TRUE(RemoveJournal(dir, error));  // gone already
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Absent);
}

// The sweep thread appends and publishes while the journal's thread takes
// what is published: every point reaches the file once, in order.
TEST_F(Journal, RunJournalKeepsUpWithAnAppendingSweep) {
  constexpr int kPoints = 5000;
  PointCollection points;
  points.Reserve(kPoints);
  RunJournal journal;
  ASSERT_TRUE(journal.Start(dir, 1715072703, MethodParameters::Defaults(), points, 1));
  std::thread sweep([&points] {
    for (int i = 0; i < kPoints; ++i) {
      points.Append(PointAt(i));
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  sweep.join();
  journal.Stop();
  EXPECT_EQ(journal.Written(), std::size_t(kPoints));
  EXPECT_EQ(journal.Failure(), "");

  // The ended run's journal stays, held until its points are safe.
  JournalContents read;
  std::string error;
  EXPECT_TRUE(journal.Holds());
  EXPECT_EQ(FindJournal(dir, read, error), JournalState::Busy);
  const Bytes bytes = ReadAll(JournalPath(dir));
  ASSERT_TRUE(DecodeJournal(bytes.data(), bytes.size(), read, error)) << error;
  ASSERT_EQ(read.points.size(), std::size_t(kPoints));
  for (int i = 0; i < kPoints; ++i) ASSERT_EQ(read.points[std::size_t(i)], Stored(PointAt(i))) << i;

  // A new run replaces its own earlier journal; finished, nothing is left.
  ASSERT_TRUE(journal.Start(dir, 1715072704, MethodParameters::Defaults(), points));
  journal.Finish();
  EXPECT_FALSE(journal.Holds());
  EXPECT_FALSE(std::filesystem::exists(JournalPath(dir)));
}

// Stop() ends the thread's wait between two batches at once: with an
// interval of an hour a stop that waited for it would outlast the
// test's timeout. What was published since the last batch is appended by
// the stop itself.
TEST_F(Journal, StopDoesNotWaitForTheInterval) {
  PointCollection points;
  points.Reserve(10);
  RunJournal journal;
  ASSERT_TRUE(journal.Start(dir, 1715072703, MethodParameters::Defaults(), points, 3600000));
  for (int i = 0; i < 10; ++i) points.Append(PointAt(i));
  // Time for the journal's thread to begin its wait for the first batch.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  journal.Stop();
  EXPECT_EQ(journal.Written(), std::size_t(10));
  JournalContents read;
  std::string error;
  const Bytes bytes = ReadAll(JournalPath(dir));
  ASSERT_TRUE(DecodeJournal(bytes.data(), bytes.size(), read, error)) << error;
  EXPECT_EQ(read.points.size(), std::size_t(10));
  journal.Finish();
}

// The sweep's thread says that no more points come as it ends: the
// journal's thread appends them at once, before anyone joins it.
TEST_F(Journal, ARequestedStopAppendsTheLastPointsAtOnce) {
  PointCollection points;
  points.Reserve(10);
  RunJournal journal;
  ASSERT_TRUE(journal.Start(dir, 1715072703, MethodParameters::Defaults(), points, 3600000));
  std::thread sweep([&] {
    for (int i = 0; i < 10; ++i) points.Append(PointAt(i));
    journal.RequestStop();
  });
  sweep.join();
  for (int i = 0; i < 5000 && journal.Written() < 10; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(journal.Written(), std::size_t(10));
  journal.Stop();
  EXPECT_EQ(journal.Written(), std::size_t(10));
  journal.Finish();
}

}  // namespace
}  // namespace kavro

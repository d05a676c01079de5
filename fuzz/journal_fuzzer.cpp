// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal reader and the journal's life after a crash: a damaged
// header is refused, any tail after the last whole record is counted and
// left, damaged points are counted and left out, the points read are the
// records. The input left as kavro.journal is never replaced by a new run;
// what recovery writes of it reads back as a measurement file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  const std::string dir = fuzz::ScratchDirectory();
  fuzz::PutFile(kJournalFileName, data, size);
  const auto unchanged = [&] {
    std::vector<uint8_t> now;
    std::string reason;
    return ReadFileStart(JournalPath(dir), size + 1, now, reason) == ReadStatus::Ok &&
           now == std::vector<uint8_t>(data, data + size);
  };
  // A run in its directory leaves it as it is.
  {
    PointCollection none;
    RunJournal run;
    KAVRO_FUZZ_CHECK(!run.Start(dir, 1715072703, MethodParameters::Defaults(), none));
    KAVRO_FUZZ_CHECK(!run.Holds());
    run.Finish();
    KAVRO_FUZZ_CHECK(unchanged());
  }

  JournalContents contents;
  std::string reason;
  if (!DecodeJournal(data, size, contents, reason)) {
    KAVRO_FUZZ_CHECK(!reason.empty());
    KAVRO_FUZZ_CHECK(contents.points.empty());
    return 0;
  }
  const std::size_t records = contents.points.size() + contents.damagedRecords.size();
  // The saved record, when there is one, encodes back to its bytes after the points.
  const std::size_t savedBytes = contents.savedAs.empty() ? 0 : EncodeJournalSaved(contents.savedAs).size();
  KAVRO_FUZZ_CHECK(kJournalHeaderSize + records * kJournalRecordSize + savedBytes + contents.trailingBytes == size);
  if (savedBytes > 0)
    KAVRO_FUZZ_CHECK(EncodeJournalSaved(contents.savedAs) ==
                     std::vector<uint8_t>(data + kJournalHeaderSize + records * kJournalRecordSize,
                                          data + kJournalHeaderSize + records * kJournalRecordSize + savedBytes));
  KAVRO_FUZZ_CHECK(DamageReport(contents).empty() == (contents.damagedRecords.empty() && contents.trailingBytes == 0));
  // The records read encode back to the very bytes they came from, in
  // order, the damaged ones skipped.
  std::vector<uint8_t> record(kJournalRecordSize);
  std::size_t next = 0, damaged = 0;
  for (std::size_t r = 1; r <= records; ++r) {
    if (damaged < contents.damagedRecords.size() && contents.damagedRecords[damaged] == r) {
      ++damaged;
      continue;
    }
    const MeasurePoint& p = contents.points[next++];
    KAVRO_FUZZ_CHECK(std::isfinite(double(p.potential)) && std::isfinite(double(p.current)) &&
                     std::isfinite(double(p.frequency)));
    EncodeJournalRecord(p, record.data());
    const uint8_t* stored = data + kJournalHeaderSize + (r - 1) * kJournalRecordSize;
    KAVRO_FUZZ_CHECK(std::equal(record.begin(), record.end(), stored));
  }
  KAVRO_FUZZ_CHECK(next == contents.points.size() && damaged == contents.damagedRecords.size());

  // What recovery writes of it reads back.
  const std::string out = JoinPath(dir, "recovered.kvr");
  std::string error;
  KAVRO_FUZZ_CHECK(SaveMeasurementFile(out, contents.points, contents.parameters, error));
  KAVRO_FUZZ_CHECK(MeasurementFileHolds(out, contents.points, contents.parameters, error));
  KAVRO_FUZZ_CHECK(unchanged());
  return 0;
}

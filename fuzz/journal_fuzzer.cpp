// The run journal reader: a damaged header is refused, any tail after the
// last whole record is counted and left, the points read are the records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  JournalContents contents;
  std::string reason;
  if (!DecodeJournal(data, size, contents, reason)) {
    KAVRO_FUZZ_CHECK(!reason.empty());
    KAVRO_FUZZ_CHECK(contents.points.empty());
    return 0;
  }
  KAVRO_FUZZ_CHECK(kJournalHeaderSize + contents.points.size() * kJournalRecordSize + contents.trailingBytes ==
                   size);
  // The records read encode back to the very bytes they came from.
  std::vector<uint8_t> record(kJournalRecordSize);
  for (std::size_t i = 0; i < contents.points.size(); ++i) {
    EncodeJournalRecord(contents.points[i], record.data());
    const uint8_t* stored = data + kJournalHeaderSize + i * kJournalRecordSize;
    // A stored NaN has many bit patterns; every other value comes back exactly.
    bool nan = contents.points[i].potential != contents.points[i].potential ||
               contents.points[i].current != contents.points[i].current ||
               contents.points[i].frequency != contents.points[i].frequency;
    if (!nan) KAVRO_FUZZ_CHECK(std::equal(record.begin(), record.end(), stored));
  }
  return 0;
}

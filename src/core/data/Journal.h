// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run journal (kavro.journal in the start directory): the points of a
// running measurement, appended in batches and flushed to disk while the
// sweep goes, so that a crash, a power cut or a kill loses at most the last
// batch. It outlives the run: the program keeps it until its points are
// safe in a measurement file or the user has let them go, so one found at
// start belongs to a run whose points never reached a file, and can be
// recovered. A run never replaces it.
//
// Stored layout, little-endian:
//   header, 1268 bytes:
//     0     8  "KVRJRNL1"
//     8     8  int64 start of the run, seconds since 1970-01-01 UTC
//     16    4  uint32 process id of the run
//     20    4  0
//     24 1240  the method parameters of the run (MethodParameters block)
//     1264  4  CRC-32 of bytes 0..1263
//   then one 30-byte record per point, in acquisition order:
//     0     1  'P'
//     1     1  cycle
//     2     8  potential, volts   } IEEE 754 doubles: more than the 6-byte
//     10    8  current, amperes   } reals of a saved file keep
//     18    8  frequency, hertz   }
//     26    4  CRC-32 of bytes 0..25
//   and, last, where a run's points went when the journal could not be
//   removed after they were saved (its folder made read-only meanwhile):
//     0     1  'S'
//     1     2  uint16 length n of the path
//     3     n  the absolute path of the measurement file, no terminator
//     3+n   4  CRC-32 of bytes 0..2+n
//   which makes the journal a stale one.
// A reader takes every whole record whose check holds and stops at the
// first that is cut off or damaged. It refuses a header that a measurement
// file could not carry (a text without its terminator, a start outside the
// years 1970 to 9999) and leaves out a record whose values a measurement
// file cannot hold (not a number, infinite, beyond the 6-byte real's range).

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/MethodParameters.h"
#include "data/PointCollection.h"

namespace kavro {

inline constexpr const char* kJournalFileName = "kavro.journal";
constexpr std::size_t kJournalHeaderSize = 1268;
constexpr std::size_t kJournalRecordSize = 30;

std::string JournalPath(const std::string& directory);

// CRC-32 (the zip polynomial, reflected, initial and final XOR ~0).
uint32_t Crc32(const uint8_t* data, std::size_t size);

struct JournalContents {
  int64_t startTime = 0;  // seconds since 1970-01-01 UTC
  uint32_t processId = 0;
  MethodParameters parameters = MethodParameters::Defaults();
  PointCollection points;
  // Bytes after the last whole record (a batch cut off by the crash).
  std::size_t trailingBytes = 0;
  // The records left out for their values, by their number in the journal
  // (the first record is 1), ascending.
  std::vector<std::size_t> damagedRecords;
  // The measurement file that holds the points (the saved record): empty
  // for the journal of a run whose points never reached a file.
  std::string savedAs;
};

// A journal whose points are saved in a file that is still there: nothing
// to recover. DropStaleJournal removes the one of `directory` and returns
// the text that says so, naming both files (or why it cannot go).
bool JournalIsStale(const JournalContents& journal);
std::string DropStaleJournal(const std::string& directory, const JournalContents& journal);

// Which points of the journal are left out and why, in sentences; empty
// when every record was taken.
std::string DamageReport(const JournalContents& journal);

// The size of the journal of a run of `points` points.
uint64_t JournalSize(uint64_t points);

void EncodeJournalHeader(int64_t startTime, uint32_t processId, const MethodParameters& parameters,
                         uint8_t* out);  // kJournalHeaderSize bytes
void EncodeJournalRecord(const MeasurePoint& p, uint8_t* out);  // kJournalRecordSize bytes
// The saved record naming `savedAs` (at most 65535 bytes).
std::vector<uint8_t> EncodeJournalSaved(const std::string& savedAs);

// Reads a journal image: false (reason says why, `out` untouched) when the
// header is cut off, damaged or not one a measurement file could carry;
// otherwise every whole record up to the first bad one, less the damaged.
bool DecodeJournal(const uint8_t* data, std::size_t size, JournalContents& out, std::string& reason);

enum class JournalState { Absent, Busy, Found, Unreadable, Foreign };
// The journal in `directory`. Busy: a run of a living process is writing
// it (it holds the file's lock), so it is not an interrupted one. Found:
// `out` holds it. Unreadable: `error` names the file and the reason.
// Foreign: it belongs to another user, who may still want its points: it
// is neither read nor removed, nor replaced by a run; `error` says whose it
// is and what to do.
JournalState FindJournal(const std::string& directory, JournalContents& out, std::string& error);

// Deletes the journal of `directory` (gone already counts as done).
bool RemoveJournal(const std::string& directory, std::string& error);

// The file being written. Every append is one write followed by a flush
// to disk; a failed append cuts the file back to its earlier length, so
// what is on disk always ends with a whole record. The file stays locked
// (flock) while open, which tells other programs that the run is alive.
// Open replaces an earlier journal through a safe write of the header.
class JournalWriter {
 public:
  JournalWriter() = default;
  ~JournalWriter() { Close(); }
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Creates (or replaces) the journal at `path` holding the header.
  bool Open(const std::string& path, int64_t startTime, const MethodParameters& parameters,
            std::string& reason);
  // Holds the journal an interrupted run left at `path` (locked, as if
  // this program wrote it); nothing is written to it.
  bool Hold(const std::string& path, std::string& reason);
  bool Append(const MeasurePoint* points, std::size_t count, std::string& reason);
  // The saved record naming `savedAs`, after the points.
  bool AppendSaved(const std::string& savedAs, std::string& reason);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open file is the one `path` names (not one put there since).
  bool IsFileAt(const std::string& path) const;

 private:
  int fd_ = -1;
  uint64_t length_ = 0;
  std::vector<uint8_t> buffer_;
};

// Keeps the journal of the points in memory: a thread of its own takes the
// points the sweep has published (the collection's count, read with
// acquire) at least every `interval` and appends them, so that no write or
// flush ever runs on the sweep thread. The first failure stops the writes
// (the run goes on) and is kept for the caller's message. After the run
// the file stays, held by this program, until Finish(): the points are in
// a measurement file, or the user let them go.
class RunJournal {
 public:
  static constexpr int kIntervalMs = 50;

  RunJournal() = default;
  // As at a crash: the file stays for recovery.
  ~RunJournal() { Stop(); }
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // A journal this object holds is finished first: the new run replaces
  // its points. A journal of another run in `directory` is never
  // replaced: false, with the failure said. The collection must stay in
  // place and only grow until Stop().
  bool Start(const std::string& directory, int64_t startTime, const MethodParameters& parameters,
             const PointCollection& points, int intervalMs = kIntervalMs);
  // Appends what is left and joins the thread; the file stays, held.
  void Stop();
  // Tells the thread that no more points come: it appends what is left at
  // once and ends, while the caller goes on (any thread may call it; the
  // collection no longer grows). Stop() still joins it.
  void RequestStop();
  // Stop(), then removes the file this object holds. The points are in
  // the measurement file `savedAs` when one is named: a journal that cannot
  // be removed (a folder made read-only during the run) is then marked with
  // the saved record where it can still be written, and the text returned
  // says that it is stale and where the points are. Empty when the file
  // went (or the points were let go).
  std::string Finish(const std::string& savedAs = {});
  // Holds the journal of an interrupted run whose points were taken into
  // memory, as if this object had written it, until Finish().
  bool Hold(const std::string& directory, std::string& error);
  // A journal file is kept for the points in memory.
  bool Holds() const;
  // A write failed (read without waiting for a write in progress).
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // Empty while every write went through; else the file and the reason.
  std::string Failure() const;
  std::size_t Written() const;

 private:
  void Loop();
  bool Flush();  // with mutex_ held

  std::string directory_;
  const PointCollection* points_ = nullptr;  // while a run appends
  int intervalMs_ = kIntervalMs;
  JournalWriter writer_;
  mutable std::mutex mutex_;  // guards the writer, the counts and the failure
  std::mutex wakeMutex_;      // guards stopping_; the thread waits on wakeUp_ with it
  std::condition_variable wakeUp_;
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  bool held_ = false;  // the file is this object's (written or taken over)
  std::size_t written_ = 0;
  std::string failure_;
  std::thread thread_;
};

}  // namespace kavro

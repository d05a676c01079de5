// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/SafeFile.h"

namespace kavro {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'R', 'J', 'R', 'N', 'L', '1'};
constexpr uint8_t kPointTag = 'P';
constexpr uint8_t kSavedTag = 'S';
constexpr std::size_t kHeaderCheckAt = kJournalHeaderSize - 4;
constexpr std::size_t kRecordCheckAt = kJournalRecordSize - 4;

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
void PutDouble(uint8_t* p, long double v) { PutU64(p, std::bit_cast<uint64_t>(static_cast<double>(v))); }

std::string ErrorText(int error) { return std::strerror(error); }

// The start times a measurement file's name and description can carry:
// 1970-01-01 00:00:00 UTC up to the last second of the year 9999.
constexpr int64_t kLatestStart = 253402300799;

// The largest magnitude of a 6-byte real: (2 - 2^-39) * 2^126.
const double kLargestStorable = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);

bool Storable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestStorable; }

// "3", "3 and 7", "3, 7 and 12"; at most ten numbers, then how many more.
std::string NumberList(const std::vector<std::size_t>& numbers) {
  constexpr std::size_t kNamed = 10;
  const std::size_t named = std::min(numbers.size(), kNamed);
  std::string text;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == named && numbers.size() <= kNamed ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  if (numbers.size() > kNamed) text += " and " + std::to_string(numbers.size() - kNamed) + " more";
  return text;
}

// One write of the whole buffer; false with errno set.
bool WriteFully(int fd, const uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string JournalPath(const std::string& directory) { return JoinPath(directory, kJournalFileName); }

uint32_t Crc32(const uint8_t* data, std::size_t size) {
  return static_cast<uint32_t>(::crc32_z(0, data, size));
}

void EncodeJournalHeader(int64_t startTime, uint32_t processId, const MethodParameters& parameters,
                         uint8_t* out) {
  std::memcpy(out, kMagic, sizeof kMagic);
  PutU64(out + 8, static_cast<uint64_t>(startTime));
  PutU32(out + 16, processId);
  PutU32(out + 20, 0);
  parameters.Encode(out + 24);
  PutU32(out + kHeaderCheckAt, Crc32(out, kHeaderCheckAt));
}

void EncodeJournalRecord(const MeasurePoint& p, uint8_t* out) {
  out[0] = kPointTag;
  out[1] = p.cycle;
  PutDouble(out + 2, p.potential);
  PutDouble(out + 10, p.current);
  PutDouble(out + 18, p.frequency);
  PutU32(out + kRecordCheckAt, Crc32(out, kRecordCheckAt));
}

bool DecodeJournal(const uint8_t* data, std::size_t size, JournalContents& out, std::string& reason) {
  if (size < kJournalHeaderSize) {
    reason = size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0
                 ? "it is not a run journal"
                 : "its header is cut off";
    return false;
  }
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    reason = "it is not a run journal";
    return false;
  }
  if (GetU32(data + kHeaderCheckAt) != Crc32(data, kHeaderCheckAt)) {
    reason = "its header is damaged";
    return false;
  }
  JournalContents c;
  c.startTime = static_cast<int64_t>(GetU64(data + 8));
  c.processId = GetU32(data + 16);
  c.parameters = MethodParameters::Decode(data + 24);
  // What the recovered measurement file could not carry, or could not be
  // named after, is refused as its reader would refuse it.
  if (!c.parameters.TextsTerminated()) {
    reason = "a text of its header has no terminator";
    return false;
  }
  if (c.startTime < 0 || c.startTime > kLatestStart) {
    reason = "its start time " + std::to_string(c.startTime) + " is out of range";
    return false;
  }
  std::size_t at = kJournalHeaderSize;
  c.points.Reserve((size - at) / kJournalRecordSize);
  for (std::size_t record = 1; size - at >= kJournalRecordSize; ++record) {
    const uint8_t* r = data + at;
    if (r[0] != kPointTag || GetU32(r + kRecordCheckAt) != Crc32(r, kRecordCheckAt)) break;
    const double potential = std::bit_cast<double>(GetU64(r + 2));
    const double current = std::bit_cast<double>(GetU64(r + 10));
    const double frequency = std::bit_cast<double>(GetU64(r + 18));
    if (!Storable(potential) || !Storable(current) || !Storable(frequency)) {
      c.damagedRecords.push_back(record);
      at += kJournalRecordSize;
      continue;
    }
    bool added = c.points.AppendWith([&](MeasurePoint& p) {
      p.cycle = r[1];
      p.potential = potential;
      p.current = current;
      p.frequency = frequency;
    });
    if (!added) break;  // more than a measurement can hold: the rest is not ours
    at += kJournalRecordSize;
  }
  // The saved record ends the journal.
  if (size - at >= 7 && data[at] == kSavedTag) {
    const std::size_t n = std::size_t{data[at + 1]} | std::size_t{data[at + 2]} << 8;
    if (n > 0 && size - at >= 7 + n && GetU32(data + at + 3 + n) == Crc32(data + at, 3 + n)) {
      c.savedAs.assign(reinterpret_cast<const char*>(data + at + 3), n);
      at += 7 + n;
    }
  }
  c.trailingBytes = size - at;
  out = std::move(c);
  return true;
}

bool JournalIsStale(const JournalContents& journal) {
  struct stat st {};
  return !journal.savedAs.empty() && ::stat(journal.savedAs.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DropStaleJournal(const std::string& directory, const JournalContents& journal) {
  const std::string text = "The run journal " + JournalPath(directory) + " is stale: its " +
                           std::to_string(journal.points.size()) + " points are saved in " + journal.savedAs + ".";
  std::string error;
  return RemoveJournal(directory, error) ? text + " It is removed." : text + " " + error;
}

std::string DamageReport(const JournalContents& journal) {
  std::string text;
  const std::vector<std::size_t>& damaged = journal.damagedRecords;
  if (damaged.size() == 1)
    text = "Point " + NumberList(damaged) + " of the journal is damaged (a value a measurement file cannot hold) "
           "and is left out.";
  else if (!damaged.empty())
    text = "Points " + NumberList(damaged) + " of the journal are damaged (values a measurement file cannot hold) "
           "and are left out.";
  if (journal.trailingBytes > 0) {
    const std::size_t from = journal.points.size() + damaged.size() + 1;
    if (!text.empty()) text += " ";
    text += "The journal's last " + std::to_string(journal.trailingBytes) + " bytes, from point " +
            std::to_string(from) + " on, are damaged or cut off and are left out.";
  }
  return text;
}

uint64_t JournalSize(uint64_t points) { return kJournalHeaderSize + points * kJournalRecordSize; }

namespace {

// A living run holds the journal's lock for as long as it writes (and
// until its points are safe); the lock goes with its process.
bool LockedByALivingRun(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) != 0; }

bool WrittenByALivingRun(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool locked = LockedByALivingRun(fd);
  ::close(fd);
  return locked;
}

}  // namespace

JournalState FindJournal(const std::string& directory, JournalContents& out, std::string& error) {
  const std::string path = JournalPath(directory);
  // A link or a FIFO under the journal's name is refused, never followed
  // or waited on.
  if (std::string problem = OwnFileProblem(path); !problem.empty()) {
    error = problem;
    return OwnedByAnother(path) ? JournalState::Foreign : JournalState::Unreadable;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return JournalState::Absent;
    error = "The run journal " + path + " cannot be read: " + ErrorText(errno) + ".";
    return JournalState::Unreadable;
  }
  if (LockedByALivingRun(fd)) {
    ::close(fd);
    return JournalState::Busy;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  // Far more than the largest measurement: a header and kMaxPoints records.
  const std::size_t limit = kJournalHeaderSize + kJournalRecordSize * (PointCollection::kMaxPoints + 1);
  ReadStatus status = ReadFileStart(path, limit, bytes, reason, Naming::Own);
  ::close(fd);
  if (status == ReadStatus::Absent) return JournalState::Absent;
  if (status == ReadStatus::Failed || !DecodeJournal(bytes.data(), bytes.size(), out, reason)) {
    error = "The run journal " + path + " cannot be used: " + reason + ".";
    return JournalState::Unreadable;
  }
  return JournalState::Found;
}

bool RemoveJournal(const std::string& directory, std::string& error) {
  const std::string path = JournalPath(directory);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = "The run journal " + path + " cannot be removed: " + ErrorText(errno) + ".";
    return false;
  }
  return true;
}

bool JournalWriter::Open(const std::string& path, int64_t startTime, const MethodParameters& parameters,
                         std::string& reason) {
  Close();
  // Never replace the journal of a run that is still writing it.
  if (WrittenByALivingRun(path)) {
    reason = "another run is writing it";
    return false;
  }
  // The header replaces an earlier journal as a whole or not at all.
  uint8_t header[kJournalHeaderSize];
  EncodeJournalHeader(startTime, static_cast<uint32_t>(::getpid()), parameters, header);
  if (!WriteFileSafely(path, header, sizeof header, reason, Naming::Own)) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason = ErrorText(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  length_ = sizeof header;
  return true;
}

bool JournalWriter::Hold(const std::string& path, std::string& reason) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    ::close(fd);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason = "another program holds it";
    ::close(fd);
    return false;
  }
  fd_ = fd;
  length_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool JournalWriter::IsFileAt(const std::string& path) const {
  struct stat open {}, named {};
  return fd_ >= 0 && ::fstat(fd_, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool JournalWriter::Append(const MeasurePoint* points, std::size_t count, std::string& reason) {
  if (fd_ < 0) {
    reason = ErrorText(EBADF);
    return false;
  }
  if (count == 0) return true;
  buffer_.resize(count * kJournalRecordSize);
  for (std::size_t i = 0; i < count; ++i) EncodeJournalRecord(points[i], buffer_.data() + i * kJournalRecordSize);
  file_faults::Operations ops;
  bool ok = ops.Next() && WriteFully(fd_, buffer_.data(), buffer_.size()) && ops.Next() &&
            ::fdatasync(fd_) == 0;
  if (!ok) {
    reason = ErrorText(errno);
    // A part of the batch may have reached the file: back to whole records.
    (void)::ftruncate(fd_, static_cast<off_t>(length_));  // appends go to the end
    return false;
  }
  length_ += buffer_.size();
  return true;
}

std::vector<uint8_t> EncodeJournalSaved(const std::string& savedAs) {
  const std::size_t n = std::min<std::size_t>(savedAs.size(), 0xFFFF);
  std::vector<uint8_t> record(7 + n);
  record[0] = kSavedTag;
  record[1] = static_cast<uint8_t>(n);
  record[2] = static_cast<uint8_t>(n >> 8);
  std::memcpy(record.data() + 3, savedAs.data(), n);
  PutU32(record.data() + 3 + n, Crc32(record.data(), 3 + n));
  return record;
}

bool JournalWriter::AppendSaved(const std::string& savedAs, std::string& reason) {
  if (fd_ < 0 || savedAs.empty() || savedAs.size() > 0xFFFF) {
    reason = ErrorText(fd_ < 0 ? EBADF : ENAMETOOLONG);
    return false;
  }
  const std::vector<uint8_t> record = EncodeJournalSaved(savedAs);
  if (!WriteFully(fd_, record.data(), record.size()) || ::fdatasync(fd_) != 0) {
    reason = ErrorText(errno);
    (void)::ftruncate(fd_, static_cast<off_t>(length_));
    return false;
  }
  length_ += record.size();
  return true;
}

void JournalWriter::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // also drops the lock
  fd_ = -1;
  length_ = 0;
}

bool RunJournal::Start(const std::string& directory, int64_t startTime, const MethodParameters& parameters,
                       const PointCollection& points, int intervalMs) {
  Finish();
  std::string reason;
  std::lock_guard lock(mutex_);
  directory_ = directory;
  intervalMs_ = intervalMs;
  written_ = points.size();  // only what this run adds
  failure_.clear();
  failed_.store(false, std::memory_order_release);
  {
    std::lock_guard wake(wakeMutex_);
    stopping_ = false;
  }
  const std::string path = JournalPath(directory);
  // What is there now is another run's, never recovered: it stays. One
  // still being written the writer refuses itself.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !WrittenByALivingRun(path))
    reason = "it holds the points of an interrupted run";
  if (!reason.empty() || !writer_.Open(path, startTime, parameters, reason)) {
    failure_ = "The run journal " + path + " cannot be written: " + reason + ".";
    failed_.store(true, std::memory_order_release);
    return false;
  }
  held_ = true;
  points_ = &points;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

bool RunJournal::Hold(const std::string& directory, std::string& error) {
  Finish();
  std::lock_guard lock(mutex_);
  directory_ = directory;
  std::string reason;
  if (!writer_.Hold(JournalPath(directory), reason)) {
    error = "The run journal " + JournalPath(directory) + " cannot be kept: " + reason + ".";
    return false;
  }
  held_ = true;
  return true;
}

void RunJournal::Loop() {
  // On an absolute schedule of the monotonic clock: the time a batch takes
  // to reach the disk (a slow fdatasync) comes out of the next interval
  // instead of adding to it. The wait is on a condition so that a stop
  // ends it at once; what is left is appended then.
  const auto interval = std::chrono::milliseconds(intervalMs_);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock wake(wakeMutex_);
  for (;;) {
    next += interval;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // behind: flush at once, go on from here
    const bool stop = wakeUp_.wait_until(wake, next, [this] { return stopping_; });
    wake.unlock();
    {
      std::lock_guard lock(mutex_);
      if (!Flush() || stop) return;
    }
    wake.lock();
  }
}

bool RunJournal::Flush() {
  if (!writer_.IsOpen() || points_ == nullptr || failed_.load(std::memory_order_relaxed)) return false;
  const std::size_t published = points_->size();
  if (published <= written_) return true;
  std::string reason;
  if (!writer_.Append(points_->begin() + written_, published - written_, reason)) {
    failure_ = "The run journal " + JournalPath(directory_) + " could not be written: " + reason +
               ". The points are in memory only until they are saved.";
    // The file stays held: what reached it is still the run's, and goes
    // with the points in memory.
    failed_.store(true, std::memory_order_release);
    return false;
  }
  written_ = published;
  return true;
}

void RunJournal::RequestStop() {
  {
    std::lock_guard wake(wakeMutex_);
    stopping_ = true;
  }
  wakeUp_.notify_all();
}

void RunJournal::Stop() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  Flush();
  points_ = nullptr;  // the collection may change from now on
}

std::string RunJournal::Finish(const std::string& savedAs) {
  Stop();
  std::lock_guard lock(mutex_);
  if (!held_) return {};  // never the file of another run
  held_ = false;
  // Only the file this object holds: one put in its place is another's.
  const std::string path = JournalPath(directory_);
  std::string error, text;
  if (writer_.IsFileAt(path) && !RemoveJournal(directory_, error) && !savedAs.empty()) {
    // Not to be taken for points that were never saved: the next run
    // reads where they are.
    char* absolute = ::realpath(savedAs.c_str(), nullptr);
    const std::string where = absolute ? absolute : savedAs;
    std::free(absolute);
    std::string reason;
    text = error + (writer_.AppendSaved(where, reason) ? " It is marked as stale: its points are saved in " + where + "."
                                                       : " It is stale, its points are saved in " + where +
                                                             ": remove it once its folder can be written.");
  }
  writer_.Close();
  return text;
}

bool RunJournal::Holds() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::string RunJournal::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::size_t RunJournal::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

}  // namespace kavro

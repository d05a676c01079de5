#include "data/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "data/SafeFile.h"

namespace kavro {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'R', 'J', 'R', 'N', 'L', '1'};
constexpr uint8_t kPointTag = 'P';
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
long double GetDouble(const uint8_t* p) { return std::bit_cast<double>(GetU64(p)); }

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::string ErrorText(int error) { return std::strerror(error); }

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
  const auto& table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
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
  std::size_t at = kJournalHeaderSize;
  c.points.Reserve((size - at) / kJournalRecordSize);
  while (size - at >= kJournalRecordSize) {
    const uint8_t* r = data + at;
    if (r[0] != kPointTag || GetU32(r + kRecordCheckAt) != Crc32(r, kRecordCheckAt)) break;
    bool added = c.points.AppendWith([r](MeasurePoint& p) {
      p.cycle = r[1];
      p.potential = GetDouble(r + 2);
      p.current = GetDouble(r + 10);
      p.frequency = GetDouble(r + 18);
    });
    if (!added) break;  // more than a measurement can hold: the rest is not ours
    at += kJournalRecordSize;
  }
  c.trailingBytes = size - at;
  out = std::move(c);
  return true;
}

JournalState FindJournal(const std::string& directory, JournalContents& out, std::string& error) {
  const std::string path = JournalPath(directory);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return JournalState::Absent;
    error = "The run journal " + path + " cannot be read: " + ErrorText(errno) + ".";
    return JournalState::Unreadable;
  }
  // A living run holds the lock for as long as it writes.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return JournalState::Busy;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  // Far more than the largest measurement: a header and kMaxPoints records.
  const std::size_t limit = kJournalHeaderSize + kJournalRecordSize * (PointCollection::kMaxPoints + 1);
  ReadStatus status = ReadFileStart(path, limit, bytes, reason);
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
  if (int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); held >= 0) {
    const bool busy = ::flock(held, LOCK_SH | LOCK_NB) != 0;
    ::close(held);
    if (busy) {
      reason = "another run is writing it";
      return false;
    }
  }
  // The header replaces an earlier journal as a whole or not at all.
  uint8_t header[kJournalHeaderSize];
  EncodeJournalHeader(startTime, static_cast<uint32_t>(::getpid()), parameters, header);
  if (!WriteFileSafely(path, header, sizeof header, reason)) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason = ErrorText(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  length_ = sizeof header;
  return true;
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

void JournalWriter::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // also drops the lock
  fd_ = -1;
  length_ = 0;
}

bool RunJournal::Start(const std::string& directory, int64_t startTime, const MethodParameters& parameters,
                       const PointCollection& points, int intervalMs) {
  Stop();
  std::string reason;
  std::lock_guard lock(mutex_);
  directory_ = directory;
  points_ = &points;
  intervalMs_ = intervalMs;
  written_ = points.size();  // only what this run adds
  failure_.clear();
  stopping_.store(false, std::memory_order_release);
  opened_ = false;
  if (!writer_.Open(JournalPath(directory), startTime, parameters, reason)) {
    failure_ = "The run journal " + JournalPath(directory) + " cannot be written: " + reason + ".";
    return false;
  }
  opened_ = true;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void RunJournal::Loop() {
  // Paced by sleeps rather than a timed wait on a condition (a stop waits
  // at most one interval), on an absolute schedule of the monotonic clock:
  // the time a batch takes to reach the disk (a slow fdatasync) comes out
  // of the next interval instead of adding to it.
  const auto interval = std::chrono::milliseconds(intervalMs_);
  auto next = std::chrono::steady_clock::now();
  while (!stopping_.load(std::memory_order_acquire)) {
    next += interval;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // behind: flush at once, go on from here
    std::this_thread::sleep_until(next);
    std::lock_guard lock(mutex_);
    if (!Flush()) return;
  }
}

bool RunJournal::Flush() {
  if (!writer_.IsOpen()) return false;
  const std::size_t published = points_->size();
  if (published <= written_) return true;
  std::string reason;
  if (!writer_.Append(points_->begin() + written_, published - written_, reason)) {
    failure_ = "The run journal " + JournalPath(directory_) + " could not be written: " + reason +
               ". The points are in memory only until they are saved.";
    writer_.Close();
    return false;
  }
  written_ = published;
  return true;
}

void RunJournal::Stop() {
  stopping_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  if (writer_.IsOpen()) Flush();
  writer_.Close();
}

void RunJournal::Finish() {
  Stop();
  std::lock_guard lock(mutex_);
  if (!opened_) return;  // never the file of another run
  opened_ = false;
  std::string error;
  RemoveJournal(directory_, error);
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

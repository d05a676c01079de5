#include "data/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace kavro {

namespace {

// Fault injection state; writes may come from any thread.
std::mutex faultMutex;
int faultOperation = 0;  // 0: none
bool faultAlways = false;
int lastOperations = 0;
bool freeSpaceOverridden = false;
std::optional<uint64_t> freeSpaceOverride;

std::string ErrorText(int error) { return std::strerror(error); }

using OperationCounter = file_faults::Operations;

bool WriteAll(int fd, std::string_view bytes, OperationCounter& ops) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t block = std::min(bytes.size() - done, file_faults::kWriteBlock);
    if (!ops.Next()) return false;
    ssize_t n;
    do {
      n = ::write(fd, bytes.data() + done, block);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A device or pipe: written in place, then flushed.
bool WriteInPlace(const std::string& path, std::string_view bytes, OperationCounter& ops,
                  std::string& reason) {
  int fd = ops.Next() ? ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : -1;
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes, ops);
  int error = errno;
  if (ok) {
    // Devices without a cache to flush answer EINVAL.
    bool flushed = ops.Next() && (::fsync(fd) == 0 || errno == EINVAL);
    if (!flushed) {
      ok = false;
      error = errno;
    }
  }
  if ((!ops.Next() || ::close(fd) != 0) && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) reason = ErrorText(error);
  return ok;
}

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason) {
  OperationCounter ops;
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, bytes, ops, reason);
  mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();

  std::string hidden(".");
  hidden.append(FileNameOf(target)).append(".XXXXXX");
  std::string temporary = JoinPath(DirectoryOf(target), hidden);
  int fd = ops.Next() ? ::mkostemp(temporary.data(), O_CLOEXEC) : -1;
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  if (::fchmod(fd, mode) != 0) {
    // Keeping the earlier file's mode is a courtesy; not a reason to fail.
  }
  bool ok = WriteAll(fd, bytes, ops) && ops.Next() && ::fsync(fd) == 0;
  int error = errno;
  if ((!ops.Next() || ::close(fd) != 0) && ok) {
    ok = false;
    error = errno;
  }
  if (ok && (!ops.Next() || ::rename(temporary.c_str(), target.c_str()) != 0)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    reason = ErrorText(error);
    return false;
  }
  // The rename is durable only once the directory entry is on disk.
  std::string directory = DirectoryOf(target);
  int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    bool synced = ops.Next() && (::fsync(dir) == 0 || errno == EINVAL);
    error = errno;
    ::close(dir);
    if (!synced) {
      reason = "the new file may not be on disk: " + ErrorText(error);
      return false;
    }
  }
  return true;
}

namespace {

// Opens a file to read it whole; fd and its stat on Ok.
ReadStatus OpenToRead(const std::string& path, int& fd, struct stat& st, std::string& reason) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Absent;
    reason = ErrorText(errno);
    return ReadStatus::Failed;
  }
  st = {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    reason = ErrorText(EISDIR);
    return ReadStatus::Failed;
  }
  return ReadStatus::Ok;
}

// One read, retried when a signal interrupts it; on an error the reason is
// set and the file closed.
bool ReadBlock(int fd, uint8_t* at, std::size_t room, std::size_t& got, std::string& reason) {
  ssize_t n;
  do {
    n = ::read(fd, at, room);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    reason = ErrorText(errno);
    ::close(fd);
    return false;
  }
  got = static_cast<std::size_t>(n);
  return true;
}

}  // namespace

ReadStatus ReadFileInto(const std::string& path, uint8_t* buffer, std::size_t capacity, std::size_t& size,
                        std::string& reason, uint64_t* length) {
  int fd = -1;
  struct stat st;
  if (ReadStatus status = OpenToRead(path, fd, st, reason); status != ReadStatus::Ok) return status;
  std::size_t done = 0;
  bool ended = false;
  while (done < capacity) {
    std::size_t got = 0;
    if (!ReadBlock(fd, buffer + done, capacity - done, got, reason)) return ReadStatus::Failed;
    if (got == 0) {
      ended = true;
      break;
    }
    done += got;
  }
  // A full buffer: a regular file's length is known without reading the
  // rest (a device or a pipe may never end, and is taken as what was read).
  if (length)
    *length = !ended && S_ISREG(st.st_mode) ? std::max<uint64_t>(done, static_cast<uint64_t>(st.st_size)) : done;
  ::close(fd);
  size = done;
  return ReadStatus::Ok;
}

ReadStatus ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& out,
                         std::string& reason) {
  int fd = -1;
  struct stat st;
  if (ReadStatus status = OpenToRead(path, fd, st, reason); status != ReadStatus::Ok) return status;
  // Read straight into the caller's buffer: a caller that keeps it between
  // reads saves the allocation (and the page faults of a fresh one).
  std::vector<uint8_t>& data = out;
  data.clear();
  std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  data.resize(std::min(limit, expected > 0 ? expected : std::size_t{4096}));
  std::size_t done = 0;
  while (done < limit) {
    if (done == data.size()) data.resize(std::min(limit, data.size() * 2 + 4096));
    std::size_t got = 0;
    if (!ReadBlock(fd, data.data() + done, data.size() - done, got, reason)) return ReadStatus::Failed;
    if (got == 0) break;
    done += got;
  }
  ::close(fd);
  data.resize(done);
  return ReadStatus::Ok;
}

bool FreeSpace(const std::string& directory, uint64_t& bytes) {
  {
    std::lock_guard lock(faultMutex);
    if (freeSpaceOverridden) {
      if (!freeSpaceOverride) return false;
      bytes = *freeSpaceOverride;
      return true;
    }
  }
  struct statvfs vfs {};
  if (::statvfs(directory.empty() ? "." : directory.c_str(), &vfs) != 0) return false;
  bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

namespace file_faults {
void FailAt(int operation, bool always) {
  std::lock_guard lock(faultMutex);
  faultOperation = operation;
  faultAlways = always;
}
void Clear() { FailAt(0, false); }
Operations::Operations() {
  std::lock_guard lock(faultMutex);
  operation_ = faultOperation;
  always_ = faultAlways;
  lastOperations = 0;
}
bool Operations::Next() {
  std::lock_guard lock(faultMutex);
  ++count_;
  lastOperations = count_;
  if (operation_ != 0 && count_ == operation_) {
    if (!always_) faultOperation = 0;
    errno = EIO;
    return false;
  }
  return true;
}
int LastOperationCount() {
  std::lock_guard lock(faultMutex);
  return lastOperations;
}
void SetFreeSpace(std::optional<uint64_t> bytes) {
  std::lock_guard lock(faultMutex);
  freeSpaceOverridden = true;
  freeSpaceOverride = bytes;
}
void ClearFreeSpace() {
  std::lock_guard lock(faultMutex);
  freeSpaceOverridden = false;
  freeSpaceOverride.reset();
}
}  // namespace file_faults

}  // namespace kavro

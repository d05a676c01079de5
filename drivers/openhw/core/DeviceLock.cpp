// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceLock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavro::openhw {
namespace {

std::string LockDirectory() {
  if (const char* dir = std::getenv("KAVRO_LOCK_DIR"); dir && *dir) return dir;
  if (access("/run/lock", W_OK) == 0) return "/run/lock";
  return "/tmp";
}

// The lock file is shared by every user of the station, so it may be
// another user's: it is opened without following a link, only a regular
// file with one name is used, and only a file this call created is given
// its mode (every user may write it, whatever the umask). An existing file
// is never truncated or re-moded: a link planted in a sticky lock folder
// would otherwise hand another user's file to us. `reason` says why a file
// is refused.
int OpenLockFile(const std::string& path, std::string* reason) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    fchmod(fd, 0666);
    return fd;
  }
  if (errno != EEXIST) {
    *reason = std::strerror(errno);
    return -1;
  }
  fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = errno == ELOOP ? std::string("a link, not a lock file") : std::string(std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    *reason = S_ISREG(st.st_mode) ? "a file with another name too, not a lock file" : "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The holder is the first line; a holder that is still writing it, or a
// program that wrote none, is named as unknown.
std::string ReadHolder(int fd) {
  char text[512];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  std::string line = n > 0 ? std::string(text, size_t(n)) : std::string();
  line = line.substr(0, line.find('\n'));
  size_t space = line.find(' ');
  std::string holder = space == std::string::npos ? std::string() : line.substr(space + 1);
  while (!holder.empty() && holder.back() == '\0') holder.pop_back();
  std::string pid = line.substr(0, space);
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
    return holder.empty() ? "an unknown program" : holder;
  if (holder.empty()) holder = "another program";
  return holder + " (process " + pid + ")";
}

// Written over the start, never truncated: a longer text of an earlier
// holder stays behind the newline, where nobody reads it.
void WriteHolder(int fd, const std::string& holder) {
  std::string line = std::to_string(getpid()) + " " + holder + "\n";
  (void)!pwrite(fd, line.data(), line.size(), 0);
}

}  // namespace

std::string DeviceLock::PathFor(const std::string& port) {
  char real[PATH_MAX];
  std::string device = realpath(port.c_str(), real) ? std::string(real) : port;
  for (char& c : device)
    if (c == '/') c = '_';
  if (!device.empty() && device[0] == '_') device.erase(0, 1);
  return LockDirectory() + "/kavro-" + device + ".lock";
}

DeviceLock::~DeviceLock() { Release(); }

bool DeviceLock::Take(const std::string& port, const std::string& holder, std::string* other,
                      std::string* reason) {
  Release();
  other->clear();
  const std::string path = PathFor(port);
  std::string why;
  int fd = OpenLockFile(path, &why);
  if (fd < 0) {
    *reason = "lock file " + path + ": " + why;
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      *other = ReadHolder(fd);
      *reason = "in use by " + *other;
    } else {
      *reason = "lock file " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return false;
  }
  fd_ = fd;
  WriteHolder(fd_, holder);
  return true;
}

void DeviceLock::Rename(const std::string& holder) {
  if (fd_ >= 0) WriteHolder(fd_, holder);
}

void DeviceLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // ends the flock; the holder text is read only while it is held
  fd_ = -1;
}

std::string DeviceLock::OtherHolder(const std::string& port) {
  std::string why;
  int fd = OpenLockFile(PathFor(port), &why);
  if (fd < 0) return {};
  std::string holder;
  // A shared lock is refused only while someone holds the exclusive one.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) holder = ReadHolder(fd);
  }
  ::close(fd);
  return holder;
}

}  // namespace kavro::openhw

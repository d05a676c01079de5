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

int OpenLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Every user of the station shares the file, whatever the umask.
  if (fd >= 0) {
    fchmod(fd, 0666);
    return fd;
  }
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string ReadHolder(int fd) {
  char text[512];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string line(text, size_t(n));
  size_t space = line.find(' ');
  std::string holder = space == std::string::npos ? std::string() : line.substr(space + 1);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
  std::string pid = line.substr(0, space);
  if (holder.empty()) holder = "another program";
  return holder + " (process " + pid + ")";
}

void WriteHolder(int fd, const std::string& holder) {
  std::string line = std::to_string(getpid()) + " " + holder + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, line.data(), line.size(), 0);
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
  int fd = OpenLockFile(path);
  if (fd < 0) {
    *reason = "lock file " + path + ": " + std::strerror(errno);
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
  if (ftruncate(fd_, 0) != 0) {
    // A file we may only read keeps its old text; the lock still ends.
  }
  ::close(fd_);  // ends the flock
  fd_ = -1;
}

std::string DeviceLock::OtherHolder(const std::string& port) {
  int fd = OpenLockFile(PathFor(port));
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

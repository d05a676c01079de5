// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavro::driver {

namespace {

// A settings file is a few hundred bytes; anything larger than this is not one.
constexpr std::size_t kSettingsLimit = 1u << 20;

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  return "something else";
}

}  // namespace

bool ReadSettingsText(const std::string& path, std::string* text, std::string* error) {
  // Opened without waiting: a FIFO under the name must not block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + ": cannot be read: it is " + KindOf(st.st_mode) + ", not a file";
    ::close(fd);
    return false;
  }
  // Read at most one byte past the limit: a file that grows without end
  // is never held whole in memory.
  std::string read(kSettingsLimit + 1, '\0');
  std::size_t done = 0;
  while (done < read.size()) {
    const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": cannot be read (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done > kSettingsLimit) {
    *error = path + ": too large for a station settings file";
    return false;
  }
  read.resize(done);
  *text = std::move(read);
  return true;
}

}  // namespace kavro::driver

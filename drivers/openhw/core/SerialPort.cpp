// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavro::openhw {

std::string OpenFailureText(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO: return "no device";  // EIO: the node of a device that has gone
    case EACCES:
    case EPERM: return "permission denied: add the user to the dialout group";
    case EBUSY: return "in use by another program";
    case ENOTTY: return "not a serial port";
    default: return std::strerror(error);
  }
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path, std::string* reason) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = OpenFailureText(errno);
    return false;
  }
  auto fail = [&](int error) {
    ::close(fd);
    *reason = OpenFailureText(error);
    return false;
  };
  if (!isatty(fd)) return fail(ENOTTY);
  if (ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(errno);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // VMIN 1 with O_NONBLOCK: an empty port reads EAGAIN, and a read of 0
  // bytes means the other side is gone (VMIN 0 would read 0 either way).
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(errno);
  // What the device sent before we listened answers nothing of ours.
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  return true;
}

void SerialPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::string LostText(int error) {
  return error == 0 ? std::string("hang-up") : std::string(std::strerror(error));
}

}  // namespace

SerialPort::Result SerialPort::Write(std::string_view bytes, int timeoutMs, std::string* reason) {
  if (fd_ < 0) {
    *reason = "not open";
    return Result::kLost;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      *reason = LostText(errno);
      return Result::kLost;
    }
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r == 0) return Result::kTimeout;
    if (r < 0 && errno != EINTR) {
      *reason = LostText(errno);
      return Result::kLost;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      *reason = LostText(0);
      return Result::kLost;
    }
  }
  return Result::kData;
}

SerialPort::Result SerialPort::Read(std::string& buffer, int timeoutMs, std::string* reason) {
  if (fd_ < 0) {
    *reason = "not open";
    return Result::kLost;
  }
  for (;;) {
    char chunk[512];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, size_t(n));
      // Take everything there is, without waiting for more.
      while ((n = ::read(fd_, chunk, sizeof chunk)) > 0) buffer.append(chunk, size_t(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        *reason = LostText(errno);
        return Result::kLost;
      }
      return Result::kData;
    }
    // 0 bytes: the other side is gone; a pseudo-terminal whose master
    // closed gives EIO.
    if (n == 0) {
      *reason = LostText(0);
      return Result::kLost;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      *reason = LostText(errno);
      return Result::kLost;
    }
    if (timeoutMs <= 0) return Result::kTimeout;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r == 0) return Result::kTimeout;
    if (r < 0) {
      if (errno == EINTR) continue;
      *reason = LostText(errno);
      return Result::kLost;
    }
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      *reason = LostText(0);
      return Result::kLost;
    }
    timeoutMs = 0;  // data is there: the read above takes it
    if (!(p.revents & POLLIN)) return Result::kTimeout;
  }
}

}  // namespace kavro::openhw

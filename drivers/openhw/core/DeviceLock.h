// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who holds a device: a lock file per device, held with an exclusive
// flock by the program that has the device open. The lock ends with the
// holder's process, so a holder that died releases the device by itself.
// While held the file carries "<pid> <holder>" for the other programs to
// name.
//
// The file is $KAVRO_LOCK_DIR/kavro-<device>.lock when that is set (tests),
// else in /run/lock when it is writable, else in /tmp; <device> is the
// port's real path with '/' as '_' (/dev/serial/by-id links and the
// node they point at share one lock).

#include <string>

namespace kavro::openhw {

class DeviceLock {
 public:
  DeviceLock() = default;
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  static std::string PathFor(const std::string& port);

  // Takes the lock for `holder` without waiting. False when another
  // program holds it (`other` gets its holder text) or the file cannot be
  // used (`other` empty, `reason` says why).
  bool Take(const std::string& port, const std::string& holder, std::string* other,
            std::string* reason);
  // Rewrites the holder text of a lock this program holds.
  void Rename(const std::string& holder);
  void Release();
  bool held() const { return fd_ >= 0; }

  // The holder text of another program that holds the lock of `port`,
  // empty when none does (or this program holds it).
  static std::string OtherHolder(const std::string& port);

 private:
  int fd_ = -1;
};

}  // namespace kavro::openhw

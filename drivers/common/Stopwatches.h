// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The timer channels 1..kTimerChannels of one process, each reset or
// started at a station time in seconds, and the host's monotonic clock.

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "Ranges.h"

namespace kavro::driver {

inline int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps until the host's monotonic clock shows `nanoseconds` (the steady
// clock's count, which is CLOCK_MONOTONIC's): an absolute deadline, so a
// signal that interrupts the sleep costs nothing when it resumes.
inline void SleepUntilSteady(int64_t nanoseconds) {
  timespec at{};
  at.tv_sec = time_t(nanoseconds / 1000000000);
  at.tv_nsec = long(nanoseconds % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

class Stopwatches {
 public:
  static bool Valid(uint8_t channel) { return channel >= 1 && channel <= kTimerChannels; }

  // A channel that does not exist is left alone.
  void Reset(uint8_t channel, double now) { Set(channel, now, false); }
  void Start(uint8_t channel, double now) { Set(channel, now, true); }
  // False too for a channel that does not exist.
  bool Running(uint8_t channel) const { return Valid(channel) && running_[channel]; }
  // Seconds from the last start of a running channel to `now`.
  double Since(uint8_t channel, double now) const { return now - start_[channel]; }
  // The time a running channel shows `elapsed`.
  double When(uint8_t channel, double elapsed) const { return start_[channel] + elapsed; }

 private:
  void Set(uint8_t channel, double now, bool running) {
    if (!Valid(channel)) return;
    running_[channel] = running;
    start_[channel] = now;
  }

  // Index 0 unused.
  double start_[kTimerChannels + 1] = {};
  bool running_[kTimerChannels + 1] = {};
};

}  // namespace kavro::driver

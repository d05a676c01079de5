// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs ProgramModules and Sweep of an engine on a thread of its own, at
// raised priority where the system allows it: the stand-in for the masked
// interrupts of a step, so that painting and input never stretch a step.

#include <atomic>
#include <functional>
#include <thread>

#include "acquisition/SweepEngine.h"

namespace kavro {

class SweepThread {
 public:
  // `onFinished`, when given, runs on the sweep thread once the sweep has
  // ended (Finished() is true by then).
  explicit SweepThread(SweepEngine& engine, std::function<void()> onFinished = {});
  SweepThread(const SweepThread&) = delete;
  SweepThread& operator=(const SweepThread&) = delete;
  ~SweepThread() { Join(); }

  // True once the sweep has ended; the engine's results may be read after
  // Join().
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // After Join(): the sweep ended by an exception from a module call.
  bool failed() const { return failed_; }

 private:
  std::atomic<bool> finished_{false};
  bool failed_ = false;
  std::thread thread_;
};

// Raises the calling thread's scheduling priority as far as the system
// quietly allows; does nothing where it may not.
void RaiseThreadPriority();

// The calling thread's sleeps end within a nanosecond of their deadline
// rather than the default 50 us later, where the system allows: a
// sleeping step wakes in time for its last stretch.
void SetFineTimerSlack();

}  // namespace kavro

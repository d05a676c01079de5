// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/SweepThread.h"

#include <cstdio>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kavro {

namespace {

#if defined(__linux__)
// Real-time threads get at most sched_rt_runtime_us of every period; a
// sweep that spins for the whole run would be stopped for the rest of the
// period (50 ms of every second by default), far worse than no real-time
// priority at all. Only an unlimited budget (-1) makes it worth having.
bool RealTimeUnthrottled() {
  std::FILE* f = std::fopen("/proc/sys/kernel/sched_rt_runtime_us", "r");
  if (!f) return false;
  long runtime = 0;
  bool unlimited = std::fscanf(f, "%ld", &runtime) == 1 && runtime < 0;
  std::fclose(f);
  return unlimited;
}
#endif

}  // namespace

void RaiseThreadPriority() {
#if defined(__linux__)
  // Real-time only with a second processor for the GUI: a sweep of short
  // steps spins for the whole run and would otherwise starve the window.
  if (std::thread::hardware_concurrency() >= 2 && RealTimeUnthrottled()) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  }
  // A lower nice value for this thread alone; refused without privilege.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
#endif
}

void SetFineTimerSlack() {
#if defined(__linux__)
  (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // nanoseconds
#endif
}

SweepThread::SweepThread(SweepEngine& engine, std::function<void()> onFinished)
    : thread_([this, &engine, onFinished = std::move(onFinished)] {
        RaiseThreadPriority();
        SetFineTimerSlack();
        // An exception must not end the process with the cell on: it ends
        // the sweep, and the caller releases the instrument as always.
        try {
          engine.ProgramModules();
          engine.Sweep();
        } catch (...) {
          failed_ = true;
        }
        finished_.store(true, std::memory_order_release);
        if (onFinished) onFinished();
      }) {}

}  // namespace kavro

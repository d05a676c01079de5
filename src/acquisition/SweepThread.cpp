#include "acquisition/SweepThread.h"

#if defined(__unix__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kavro {

void RaiseThreadPriority() {
#if defined(__unix__)
  // Real-time only with a second processor for the GUI: the sweep spins
  // for the whole run and would otherwise starve the window.
  if (std::thread::hardware_concurrency() >= 2) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  }
#if defined(SYS_gettid)
  // A lower nice value for this thread alone; refused without privilege.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
#endif
#endif
}

SweepThread::SweepThread(SweepEngine& engine)
    : thread_([this, &engine] {
        RaiseThreadPriority();
        // An exception must not end the process with the cell on: it ends
        // the sweep, and the caller releases the instrument as always.
        try {
          engine.ProgramModules();
          engine.Sweep();
        } catch (...) {
          failed_ = true;
        }
        finished_.store(true, std::memory_order_release);
      }) {}

}  // namespace kavro

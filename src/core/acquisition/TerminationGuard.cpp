// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/TerminationGuard.h"

#include <csignal>

namespace kavro {

namespace {

// Turns termination signals into a flag that other code polls. The flag and the signal number are
// shared by the whole process, while each guard swaps the handlers in and out.
// EndProcessIfRequested has to run before the destructor, which clears both.
std::atomic<bool> requested{false};
std::atomic<int> caught{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

struct sigaction previousInt, previousTerm, previousHup;

extern "C" void OnTerminationSignal(int sig) {
  // Stored before the flag's release, so whoever acquires the flag as true also sees the number.
  caught.store(sig, std::memory_order_relaxed);
  requested.store(true, std::memory_order_release);
}

}  // namespace

TerminationGuard::TerminationGuard() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted system calls resume where the system can restart them, rather than failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &previousInt);
  sigaction(SIGTERM, &sa, &previousTerm);
  // Closing the terminal the program was started from.
  sigaction(SIGHUP, &sa, &previousHup);
}

TerminationGuard::~TerminationGuard() {
  Restore();
  // The next guard (the window's next run) starts without a stop.
  requested.store(false);
  caught.store(0);
}

void TerminationGuard::Note(int signal) { OnTerminationSignal(signal); }

void TerminationGuard::Restore() {
  // The destructor may follow EndProcessIfRequested; a second pass would overwrite handlers
  // installed since.
  if (restored_) return;
  restored_ = true;
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGHUP, &previousHup, nullptr);
}

const std::atomic<bool>& TerminationGuard::Requested() { return requested; }

int TerminationGuard::Signal() { return caught.load(); }

void TerminationGuard::EndProcessIfRequested() {
  if (!requested.load()) return;
  // With our handler still in place, the raise would only set the flag again.
  Restore();
  std::raise(caught.load());
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closed) while the instrument is
// driven: the handler only sets a flag (async-signal-safe); the sweep sees
// it at its next step and ends, the caller releases the instrument (0 V,
// cell off) and then lets the process end as the signal would have ended
// it.

#include <atomic>

namespace kavro {

class TerminationGuard {
 public:
  // Installs the handlers for this guard's lifetime; one guard at a time.
  // A signal noted before (Note) stays requested: a stop that came while
  // the run was being prepared is not lost.
  TerminationGuard();
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;
  // Puts the previous handlers back.
  ~TerminationGuard();

  // For a caller's own handler of these signals that runs before the guard
  // is made (async-signal-safe): the guard then starts with the stop
  // requested. The guard clears the request when it goes.
  static void Note(int signal);
  // Set by the handler; the sweep's stop request.
  static const std::atomic<bool>& Requested();
  // The signal caught, 0 when none.
  static int Signal();
  // Call after the instrument has been released: when a signal came, puts
  // the previous handlers back and raises it again, so the process ends
  // (or the program's own handler runs) as it would have without us.
  void EndProcessIfRequested();

 private:
  bool restored_ = false;
  void Restore();
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliInterrupt.h"

#include <atomic>

#include "acquisition/TerminationGuard.h"

namespace kavro {

namespace {

std::atomic<bool> interrupted{false};
std::atomic<unsigned> caught{0};  // every signal, never reset

extern "C" void OnInterrupt(int sig) {
  interrupted.store(true);
  caught.fetch_add(1);
  // The run's guard, made later, starts with this stop requested.
  TerminationGuard::Note(sig == SIGHUP ? SIGINT : sig);
  if (sig == SIGHUP) raise(SIGINT);
}

}  // namespace

InterruptFlag::InterruptFlag() {
  interrupted.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &previousInt_);
  sigaction(SIGTERM, &sa, &previousTerm_);
  sigaction(SIGHUP, &sa, &previousHup_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previousPipe_);
}

InterruptFlag::~InterruptFlag() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
}

bool InterruptFlag::raised() const { return interrupted.load(); }

unsigned InterruptFlag::Caught() { return caught.load(); }

}  // namespace kavro

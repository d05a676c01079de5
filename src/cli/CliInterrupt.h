// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl-C, SIGTERM and a hang-up on the command line while a run or a series
// of runs is asked for.

#include <csignal>

namespace kavro {

// Ctrl-C and SIGTERM from the moment the run is asked for until its files
// are written. During the sweep the run's own guard takes the signals and
// stops the sweep; it hands a signal on to this handler when it ends, so
// the files are still written. Any further Ctrl-C only sets the flag again:
// the points measured are never lost to it.
//
// A hang-up (the ssh connection or the terminal gone) ends the run the
// same way: it is passed on as SIGINT, which the run's guard stops the
// sweep on, instead of killing the process with the cell on and the
// points unsaved. A vanished reader of the output must not kill it
// either: SIGPIPE is ignored and the writes just fail.
//
// Flags nest: a run inside a series installs its own and gives the
// series' back when it ends; a signal raises both.
class InterruptFlag {
 public:
  InterruptFlag();
  ~InterruptFlag();
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;
  bool raised() const;
  // How many of these signals have come since the program started: a wait
  // ends when it grows.
  static unsigned Caught();

 private:
  struct sigaction previousInt_ {
  }, previousTerm_{}, previousHup_{}, previousPipe_{};
};

}  // namespace kavro

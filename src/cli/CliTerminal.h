// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line writes while it works: messages on standard error,
// and the progress of a run, redrawn in place on a terminal or written as
// plain lines when standard error goes to a file or a pipe.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavro {

// One state of a run as the progress shows it.
struct ProgressState {
  uint64_t step = 0;            // steps done
  uint64_t planned = 0;         // steps of the whole run
  double elapsedSeconds = 0;    // wall clock since the sweep began
  double remainingSeconds = 0;  // at the rate measured so far (SecondsLeft)
  // The read-outs as the status strip shows them ("-150.0 mV"); empty
  // before the first step.
  std::string potential, current, frequencyChange;
  // The frequency read-out is a change from the base frequency ("dF"), or,
  // without a base frequency, the absolute frequency ("f").
  bool frequencyIsChange = true;
};

// "m:ss", or "h:mm:ss" from an hour on; negative and unknown times as 0:00.
std::string ClockText(double seconds);
// "[#####-----] 120/1003 steps  0:02 elapsed  0:17 left  E ...  I ...  dF ..."
// without the bar when `withBar` is false.
std::string ProgressLine(const ProgressState& s, bool withBar, int barWidth = 24);
// The progress line for a terminal of `columns` columns, at most
// columns - 1 characters, so that it never wraps (a line that fills the
// last column wraps on some terminals). Where the whole line does not fit,
// the bar is shortened and then dropped, then the words "elapsed" and
// "steps" go, then the read-outs dF, I and E, then the time left; the
// count alone is cut at the edge.
std::string FittedProgressLine(const ProgressState& s, std::size_t columns);
// `words` joined by blanks in lines of at most columns - 1 characters,
// the first starting with `lead`, the others with `indent`; a word longer
// than a line stands on a line of its own.
std::string FilledLines(const std::vector<std::string>& words, const std::string& lead, const std::string& indent,
                        std::size_t columns);
// "kavro: <text>" as lines of at most columns - 1 characters, broken at
// blanks, the lines after the first indented under the text; a word
// longer than a line stays whole. The text's own line breaks stay.
std::string WrappedMessage(const std::string& text, std::size_t columns);
// The width of the terminal on `fd`; COLUMNS when it is none (or does not
// say), else 80.
std::size_t TerminalColumns(int fd);

class CliTerminal {
 public:
  // `out` is where messages and progress go; `interactive` says whether it
  // is a terminal (progress redrawn in place).
  // `columns` fixes the width of the terminal; 0 asks it at every redraw,
  // so a resized window is followed.
  CliTerminal(std::FILE* out, bool interactive, std::size_t columns = 0)
      : out_(out), interactive_(interactive), columns_(columns) {}
  // Standard error, a terminal when isatty says so.
  static CliTerminal& Standard();

  bool interactive() const { return interactive_; }
  // Shows one progress state: in place on a terminal, else as a line of
  // its own at most once a second (`final` always writes).
  void Progress(const ProgressState& s, bool final = false);
  // A message line "kavro: <text>", on a terminal broken at blanks to its
  // width; a progress line in place is ended first.
  void Message(const std::string& text);
  // Ends a progress line drawn in place.
  void EndLine();

 private:
  std::FILE* out_;
  bool interactive_;
  std::size_t columns_;
  bool lineOpen_ = false;
  double lastPlainAt_ = -1;
};

}  // namespace kavro

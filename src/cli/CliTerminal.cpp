// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliTerminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavro {

std::string ClockText(double seconds) {
  long long s = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
  char buf[48];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return buf;
}

namespace {

// Which parts of the progress line are written; the full line has all.
struct Layout {
  int bar = 24;  // 0: none
  bool words = true, elapsed = true, frequency = true, current = true, potential = true, left = true;
};

std::string Compose(const ProgressState& s, const Layout& l) {
  std::string line;
  if (l.bar > 0) {
    const uint64_t done = s.step > s.planned ? s.planned : s.step;
    const int filled = s.planned ? int(done * uint64_t(l.bar) / s.planned) : 0;
    line = "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(l.bar - filled), '-') + "] ";
  }
  line += std::to_string(s.step) + "/" + std::to_string(s.planned) + (l.words ? " steps" : "");
  if (l.elapsed) line += "  " + ClockText(s.elapsedSeconds) + (l.words ? " elapsed" : "");
  if (l.left) line += "  " + ClockText(s.remainingSeconds) + " left";
  if (l.potential && !s.potential.empty()) line += "  E " + s.potential;
  if (l.current && !s.current.empty()) line += "  I " + s.current;
  if (l.frequency && !s.frequencyChange.empty())
    line += (s.frequencyIsChange ? "  dF " : "  f ") + s.frequencyChange;
  return line;
}

}  // namespace

std::string ProgressLine(const ProgressState& s, bool withBar, int barWidth) {
  Layout l;
  l.bar = withBar ? barWidth : 0;
  return Compose(s, l);
}

std::string FittedProgressLine(const ProgressState& s, std::size_t columns) {
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  Layout l;
  for (int bar : {24, 20, 16, 12, 8}) {
    l.bar = bar;
    if (std::string line = Compose(s, l); line.size() <= room) return line;
  }
  l.bar = 0;
  // Each step drops one more part, least useful first.
  bool Layout::*const drops[] = {&Layout::elapsed, &Layout::words, &Layout::frequency,
                                 &Layout::current, &Layout::potential, &Layout::left};
  std::string line = Compose(s, l);
  for (bool Layout::*drop : drops) {
    if (line.size() <= room) return line;
    l.*drop = false;
    line = Compose(s, l);
  }
  if (line.size() > room) line.resize(room);
  return line;
}

std::string FilledLines(const std::vector<std::string>& words, const std::string& lead, const std::string& indent,
                        std::size_t columns) {
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  std::string out, line = lead;
  bool bare = true;  // no word on the line yet
  for (const std::string& word : words) {
    if (!bare && line.size() + 1 + word.size() > room) {
      out += line + "\n";
      line = indent;
      bare = true;
    }
    if (!bare) line += ' ';
    line += word;
    bare = false;
  }
  return out + line + "\n";
}

std::string WrappedMessage(const std::string& text, std::size_t columns) {
  const std::string prefix = "kavro: ", indent(prefix.size(), ' ');
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t newline = text.find('\n', from);
    const std::size_t end = newline == std::string::npos ? text.size() : newline;
    // The words between single blanks, so that a line that fits keeps
    // every blank it has.
    std::vector<std::string> words;
    for (std::size_t at = from;;) {
      const std::size_t blank = text.find(' ', at);
      if (blank == std::string::npos || blank >= end) {
        words.push_back(text.substr(at, end - at));
        break;
      }
      words.push_back(text.substr(at, blank - at));
      at = blank + 1;
    }
    out += FilledLines(words, out.empty() ? prefix : indent, indent, columns);
    if (newline == std::string::npos) return out;
    from = newline + 1;
  }
}

std::size_t TerminalColumns(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(columns, &end, 10);
    if (end != columns && *end == '\0' && n > 0 && n < 10000) return n;
  }
  return 80;
}

CliTerminal& CliTerminal::Standard() {
  static CliTerminal terminal(stderr, isatty(STDERR_FILENO) == 1);
  return terminal;
}

void CliTerminal::Progress(const ProgressState& s, bool final) {
  if (interactive_) {
    // Carriage return, the line, and the rest of the old line erased.
    const std::size_t columns = columns_ ? columns_ : TerminalColumns(fileno(out_));
    std::fprintf(out_, "\r%s\x1b[K", FittedProgressLine(s, columns).c_str());
    lineOpen_ = true;
    if (final) EndLine();
  } else {
    if (!final && lastPlainAt_ >= 0 && s.elapsedSeconds - lastPlainAt_ < 1.0) return;
    lastPlainAt_ = s.elapsedSeconds;
    std::fprintf(out_, "%s\n", ProgressLine(s, false).c_str());
  }
  std::fflush(out_);
}

void CliTerminal::Message(const std::string& text) {
  EndLine();
  if (interactive_)
    std::fputs(WrappedMessage(text, columns_ ? columns_ : TerminalColumns(fileno(out_))).c_str(), out_);
  else
    std::fprintf(out_, "kavro: %s\n", text.c_str());
  std::fflush(out_);
}

void CliTerminal::EndLine() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  lineOpen_ = false;
}

}  // namespace kavro

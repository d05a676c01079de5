#include "cli/CliTerminal.h"

#include <unistd.h>

#include <cmath>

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

std::string ProgressLine(const ProgressState& s, bool withBar, int barWidth) {
  std::string line;
  if (withBar) {
    const uint64_t done = s.step > s.planned ? s.planned : s.step;
    const int filled = s.planned ? int(done * uint64_t(barWidth) / s.planned) : 0;
    line = "[" + std::string(std::size_t(filled), '#') +
           std::string(std::size_t(barWidth - filled), '-') + "] ";
  }
  line += std::to_string(s.step) + "/" + std::to_string(s.planned) + " steps  " +
          ClockText(s.elapsedSeconds) + " elapsed  " + ClockText(s.remainingSeconds) + " left";
  if (!s.potential.empty()) line += "  E " + s.potential;
  if (!s.current.empty()) line += "  I " + s.current;
  if (!s.frequencyChange.empty()) line += "  dF " + s.frequencyChange;
  return line;
}

CliTerminal& CliTerminal::Standard() {
  static CliTerminal terminal(stderr, isatty(STDERR_FILENO) == 1);
  return terminal;
}

void CliTerminal::Progress(const ProgressState& s, bool final) {
  if (interactive_) {
    // Carriage return, the line, and the rest of the old line erased.
    std::fprintf(out_, "\r%s\x1b[K", ProgressLine(s, true).c_str());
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
  std::fprintf(out_, "kavro: %s\n", text.c_str());
  std::fflush(out_);
}

void CliTerminal::EndLine() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  lineOpen_ = false;
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro station [--release]`: the holders a killed or crashed program left
// on the station's modules, named, and with --release cleared, so that the
// next claim is not refused for a program that no longer runs.
#include <cstdio>

#include "cli/Cli.h"

namespace kavro {

int StationCommand(const ParsedArguments& a, CliSession& s) {
  if (!a.files.empty()) return UsageError("station", "unexpected argument " + a.files.front());
  const bool release = a.Flag("--release");
  // A holder file that cannot be trusted holds no holders to tell of.
  if (const std::string problem = s.context().station.services.Problem(); !problem.empty()) {
    s.terminal().Message(problem);
    return kExitFailed;
  }
  std::string lines;
  if (!s.context().station.services.StaleHolders(release, lines)) {
    s.terminal().Message("This station cannot tell whether the programs holding its modules still run.");
    return kExitFailed;
  }
  if (lines.empty()) {
    std::printf("No stale holders.\n");
    return kExitDone;
  }
  std::size_t count = 0;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::printf("Stale holder: %s\n", lines.substr(at, end - at).c_str());
    ++count;
    at = end + 1;
  }
  if (release) std::printf("Released %zu stale holder%s.\n", count, count == 1 ? "" : "s");
  else std::printf("kavro station --release clears them.\n");
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace kavro

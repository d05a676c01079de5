// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro station [--release]`: the holders a killed or crashed program left
// on the station's modules, named, and with --release cleared, so that the
// next claim is not refused for a program that no longer runs.
// `kavro station --detect [--json]`: the station's devices found on the
// serial ports, a line each, and the ports chosen written into the
// station's settings file.
#include <cstdio>

#include "cli/Cli.h"
#include "session/StationDevices.h"

namespace kavro {

namespace {

// The port for each kind of device: the only one found, or of several the
// one the settings name; a kind none is found of keeps the settings' port.
int DetectCommand(const ParsedArguments& a, CliSession& s) {
  const bool json = a.Flag("--json");
  StationDevices d;
  if (!DetectStationDevices(s.wb(), s.station(), d)) {
    const std::string name = s.station().services.StationName();
    s.terminal().Message("The " + (name.empty() ? std::string("station") : name) +
                         " has no devices to detect; --station openhw names the open-hardware station.");
    return kExitFailed;
  }
  if (!d.error.empty()) {
    s.terminal().Message(d.error);
    return kExitFailed;
  }
  // With --json standard output holds the objects alone.
  std::FILE* notes = json ? stderr : stdout;
  if (json)
    std::fputs(d.lines.c_str(), stdout);
  else if (d.devices.empty())
    std::printf("No USB serial port found.\n");
  else
    for (const FoundDevice& f : d.devices) std::printf("%s\n", f.Line().c_str());
  std::map<std::string, std::string> chosen;
  std::string said;
  for (const char* kind : {"potentiostat", "microbalance"}) {
    const std::string current = d.current.count(kind) ? d.current.at(kind) : std::string();
    int count = 0;
    const std::string port = ChoosePort(d.devices, kind, current, count);
    if (count > 1 && !port.empty())
      std::fprintf(notes, "%d %ss found: the one %s names is kept.\n", count, kind, d.target.c_str());
    else if (count > 1)
      std::fprintf(notes, "%d %ss found: name the one to use in %s.\n", count, kind, d.target.c_str());
    if (!port.empty()) {
      chosen[kind] = port;
      said += std::string(said.empty() ? "" : ", ") + kind + " " + port;
    }
  }
  const bool potentiostat = chosen.count("potentiostat") || !d.current["potentiostat"].empty();
  bool same = true;
  for (const auto& [kind, port] : chosen) same = same && d.current[kind] == port;
  if (chosen.empty() || !potentiostat) {
    std::fprintf(notes, "No potentiostat found: %s is not written.\n", d.target.c_str());
  } else if (same) {
    std::fprintf(notes, "%s names these ports already: %s.\n", d.target.c_str(), said.c_str());
  } else if (const std::string error = WriteStationPorts(s.station(), d, chosen); !error.empty()) {
    std::fflush(stdout);
    s.terminal().Message(error);
    return kExitFailed;
  } else {
    std::fprintf(notes, "Wrote %s: %s.\n", d.target.c_str(), said.c_str());
  }
  std::fflush(stdout);
  return potentiostat ? kExitDone : kExitFailed;
}

}  // namespace

int StationCommand(const ParsedArguments& a, CliSession& s) {
  if (!a.files.empty()) return UsageError("station", "unexpected argument " + a.files.front());
  if (a.Flag("--detect") && a.Flag("--release")) return UsageError("station", "--detect and --release are two commands: give one");
  if (a.Flag("--json") && !a.Flag("--detect")) return UsageError("station", "--json goes with --detect");
  if (a.Flag("--detect")) return DetectCommand(a, s);
  const bool release = a.Flag("--release");
  // A holder file that cannot be trusted holds no holders to tell of.
  if (const std::string problem = s.station().services.Problem(); !problem.empty()) {
    s.terminal().Message(problem);
    return kExitFailed;
  }
  std::string lines;
  if (!s.station().services.StaleHolders(release, lines)) {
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

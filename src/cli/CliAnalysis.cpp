// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro analyze` and `kavro peaks`: the window's analyses of a stretch of
// points and the peak table, for scripts.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Cli.h"
#include "data/QuantityParser.h"
#include "graph/Analysis.h"
#include "graph/CvPeaks.h"
#include "graph/EqcmAnalysis.h"

namespace kavro {

namespace {

using Json = nlohmann::ordered_json;

struct AnalysisKind {
  const char* flag;      // "--charge"
  const char* name;      // in the JSON object
  const char* label;     // before the read-out
  const char* unit;      // of the JSON value
};

constexpr AnalysisKind kKinds[] = {
    {"--charge", "charge", "Total charge: ", "C"},
    {"--peak-charge", "peak-charge", "Peak charge: ", "C"},
    {"--resistance", "resistance", "Resistance: ", "ohm"},
    {"--mass-per-electron", "mass-per-electron", "", "g/mol"},
};

// A point of the stretch: a point number (1 = the first point) or a
// potential with its unit, the nearest point of `branch` in `cycle`.
bool ResolvePoint(const std::string& text, const PointCollection& points, int cycle, Branch branch,
                  const char* option, int& index, std::string& error) {
  long number = 0;
  if (ConvertInteger(text, number)) {
    if (number < 1 || number > long(points.size())) {
      error = std::string(option) + " " + text + ": the measurement has points 1 to " +
              std::to_string(points.size());
      return false;
    }
    index = int(number - 1);
    return true;
  }
  long double potential = 0;
  if (!ParsePotential(text, potential)) {
    error = std::string(option) + " is a point number or a potential with its unit (\"-150 mV\")";
    return false;
  }
  index = NearestOnBranch(points, cycle, branch, potential);
  if (index < 0) {
    error = std::string(option) + " " + text + ": the measurement has no " + BranchName(branch) +
            " branch in cycle " + std::to_string(cycle);
    return false;
  }
  return true;
}

Json Number(std::optional<long double> v) {
  return v ? Json(double(*v)) : Json(nullptr);
}

}  // namespace

int AnalyzeCommand(const ParsedArguments& a, CliSession& s) {
  if (a.files.size() != 1)
    return UsageError("analyze", a.files.empty() ? "no measurement file given"
                                                 : "one measurement file at a time");
  const AnalysisKind* kind = nullptr;
  for (const AnalysisKind& k : kKinds) {
    if (!a.Flag(k.flag)) continue;
    if (kind) return UsageError("analyze", "one analysis at a time");
    kind = &k;
  }
  if (!kind)
    return UsageError("analyze",
                      "choose --charge, --peak-charge, --resistance or --mass-per-electron");
  if (!a.Has("--from") || !a.Has("--to")) return UsageError("analyze", "--from and --to are needed");
  long cycle = 1;
  if (a.Has("--cycle") && (!ConvertInteger(a.Value("--cycle"), cycle) || cycle < 1 || cycle > 255))
    return UsageError("analyze", "--cycle is a cycle number from 1 to 255");
  Branch branch = Branch::Forward;
  if (a.Has("--branch")) {
    if (a.Value("--branch") == "reverse")
      branch = Branch::Reverse;
    else if (a.Value("--branch") != "forward")
      return UsageError("analyze", "--branch is forward or reverse");
  }
  if (!Load(s, a.files.front())) return kExitUsage;
  const Workbench& wb = s.context().wb;
  const PointCollection& points = wb.measurement.points;
  if (points.empty()) {
    s.terminal().Message(a.files.front() + ": the measurement has no points");
    return kExitFailed;
  }
  int from = 0, to = 0;
  std::string error;
  if (!ResolvePoint(a.Value("--from"), points, int(cycle), branch, "--from", from, error) ||
      !ResolvePoint(a.Value("--to"), points, int(cycle), branch, "--to", to, error))
    return UsageError("analyze", error);

  const long double dt = TimePerPoint(wb.parameters.potentialStep, wb.derived.sweepSpeed);
  std::string text;
  std::optional<long double> value;
  const std::string name = kind->name;
  if (name == "charge" || name == "peak-charge") {
    const long double q = name == "charge" ? TotalCharge(points, from, to, dt)
                                           : PeakCharge(points, from, to, dt);
    text = kind->label + ChargeText(q);
    value = q;
  } else if (name == "resistance") {
    long double slope = 0;
    if (!FitSlope(points, from, to, slope)) {
      s.terminal().Message("No resistance: the stretch has a single potential");
      return kExitFailed;
    }
    const std::string shown = ResistanceText(slope);
    text = kind->label + shown;
    if (shown != "infinite resistance") value = 1.0L / slope;
  } else {
    const MassChargeFit fit =
        FitMassPerElectron(points, from, to, dt, wb.derived.baseFrequency, wb.crystal);
    text = MassPerElectronText(fit);
    if (fit.chargePassed) value = fit.massPerElectron;
  }
  if (a.Flag("--json")) {
    Json out = {{"analysis", kind->name}, {"from", from + 1},     {"to", to + 1},
                {"value", Number(value)},  {"unit", kind->unit}};
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::printf("%s\n", text.c_str());
  }
  std::fflush(stdout);
  return kExitDone;
}

int PeaksCommand(const ParsedArguments& a, CliSession& s) {
  if (a.files.size() != 1)
    return UsageError("peaks", a.files.empty() ? "no measurement file given"
                                               : "one measurement file at a time");
  PeakMethod method;
  if (a.Has("--baseline-from") != a.Has("--baseline-to"))
    return UsageError("peaks", "--baseline-from and --baseline-to go together");
  if (a.Has("--baseline-from")) {
    long double from = 0, to = 0;
    if (!ParsePotential(a.Value("--baseline-from"), from) || !ParsePotential(a.Value("--baseline-to"), to))
      return UsageError("peaks", "--baseline-from and --baseline-to are potentials with their unit (\"-150 mV\")");
    method.baselineFrom = from;
    method.baselineTo = to;
  }
  if (a.Has("--electrons")) {
    long n = 0;
    if (!ConvertInteger(a.Value("--electrons"), n) || n < 1 || n > 9)
      return UsageError("peaks", "--electrons is a whole number from 1 to 9");
    method.electrons = int(n);
  }
  if (!Load(s, a.files.front())) return kExitUsage;
  const PointCollection& points = s.context().wb.measurement.points;
  const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(points, method));
  const bool json = a.Flag("--json");
  Json rows = Json::array();
  for (const CvPeak& p : peaks) {
    if (json) {
      rows.push_back({{"cycle", p.cycle},
                      {"branch", DirectionName(p.branch)},
                      {"point", p.index + 1},
                      {"potential", double(p.potential)},
                      {"current", double(p.current)},
                      {"baselineCurrent", double(p.baselineCurrent)},
                      {"netCurrent", double(p.netCurrent)},
                      {"baseline", BaselineName(p.baseline)},
                      {"halfWavePotential", Number(p.halfWavePotential)},
                      {"separation", Number(p.separation)},
                      {"flags", p.flags}});
      continue;
    }
    std::printf("Cycle %d %-8s E = %s mV  I = %s uA  net %s uA\n", p.cycle, DirectionName(p.branch),
                FormatFixed(p.potential * 1000, 1).c_str(), FormatFixed(p.current * 1e6, 3).c_str(),
                FormatFixed(p.netCurrent * 1e6, 3).c_str());
    std::printf("  point %d, baseline %s at %s uA\n", p.index + 1, BaselineName(p.baseline),
                FormatFixed(p.baselineCurrent * 1e6, 3).c_str());
    // The pair's figures once, under its anodic peak.
    if (p.branch == SweepDirection::Anodic && p.halfWavePotential)
      std::printf("  E1/2 = %s mV  separation = %s mV\n",
                  FormatFixed(*p.halfWavePotential * 1000, 1).c_str(),
                  FormatFixed(*p.separation * 1000, 1).c_str());
    for (const std::string& flag : p.flags) std::printf("  flag: %s\n", flag.c_str());
  }
  if (json) {
    std::printf("%s\n", rows.dump().c_str());
  } else if (peaks.empty()) {
    std::printf("No peaks\n");
  }
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro analyze` and `kavro peaks`: the window's analyses of a stretch of
// points and the peak table, for scripts.
#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Cli.h"
#include "data/QuantityParser.h"
#include "analysis/Analysis.h"
#include "analysis/AnalysisStretch.h"
#include "analysis/CvPeaks.h"
#include "analysis/EqcmAnalysis.h"

namespace kavro {

namespace {

using Json = nlohmann::ordered_json;

// Turns the options of two subcommands into a checked stretch of points, runs one analysis or the
// peak search on the loaded measurement, and prints the result as text or as JSON. Users count
// points from 1 while stretches hold zero-based, inclusive indices, so numbers are shifted on
// input in ResolveStretch and back again wherever they are printed. Options that need no data are
// checked before Load; stretches and backgrounds are resolved after it, because they need the
// points and the stored potential step. ResolveBackground serves the export command too. Wrong
// options end in UsageError, a measurement that yields no result in kExitFailed.
struct AnalysisKind {
  const char* flag;      // "--charge"
  const char* name;      // in the JSON object
  const char* label;     // before the read-out
  const char* unit;      // of the JSON value
};

// The name also picks the calculation in AnalyzeCommand, where whatever is not charge, peak-charge
// or resistance falls through to the mass fit; a new row therefore needs a branch of its own
// there. The last label is empty because MassPerElectronText supplies the whole line.
constexpr AnalysisKind kKinds[] = {
    {"--charge", "charge", "Total charge: ", "C"},
    {"--peak-charge", "peak-charge", "Peak charge: ", "C"},
    {"--resistance", "resistance", "Resistance: ", "ohm"},
    {"--mass-per-electron", "mass-per-electron", "", "g/mol"},
};

// One end of a stretch as the user wrote it: a point number (1 = the first
// point) or a potential with its unit.
struct End {
  // Tells which of the two values below counts. The number is kept as typed, starting at 1.
  bool isPoint = false;
  long number = 0;
  long double potential = 0;
};

// The integer is tried first, so a bare "150" is point 150 and is not taken for a potential
// without its unit. On false, error holds the complete message, the option's name included.
bool ParseEnd(const std::string& text, const char* option, std::size_t count, End& end,
              std::string& error) {
  if (ConvertInteger(text, end.number)) {
    end.isPoint = true;
    // With 200 points, 1 and 200 pass while 0 and 201 are refused. With count 0 no number passes,
    // so no index into an empty measurement gets out of here.
    if (end.number >= 1 && end.number <= long(count)) return true;
    error = std::string(option) + " " + text + ": the measurement has points 1 to " + std::to_string(count);
    return false;
  }
  if (ParsePotential(text, end.potential)) return true;
  error = std::string(option) + " is a point number or a potential with its unit (\"-150 mV\")";
  return false;
}

// The stretch `fromOption`..`toOption` names: two point numbers, or two
// potentials on one branch (the first in time holding both that `choice`
// admits).
bool ResolveStretch(const ParsedArguments& a, const char* fromOption, const char* toOption,
                    const Workbench& wb, const BranchChoice& choice, Stretch& out, std::string& error) {
  const PointCollection& points = wb.measurement.points;
  End from, to;
  if (!ParseEnd(a.Value(fromOption), fromOption, points.size(), from, error) ||
      !ParseEnd(a.Value(toOption), toOption, points.size(), to, error))
    return false;
  // A point number and a potential have no common scale, so a mixed pair cannot be put in order or
  // searched for.
  if (from.isPoint != to.isPoint) {
    error = std::string(fromOption) + " and " + toOption + " are both point numbers or both potentials";
    return false;
  }
  if (from.isPoint) {
    // Taking the smaller and the larger lets the ends be given in either order: 50 and 11 become
    // lo 10 and hi 49. The choice of branch plays no part for point numbers, and out.branch is not
    // set here.
    out.lo = int(std::min(from.number, to.number) - 1);
    out.hi = int(std::max(from.number, to.number) - 1);
    return true;
  }
  if (StretchByPotentials(points, wb.parameters.potentialStep, from.potential, to.potential, choice, out, error))
    return true;
  // The search's own reason goes last, behind both options as typed, so that the user can tell the
  // analysis stretch from the background stretch.
  error = std::string(fromOption) + " " + a.Value(fromOption) + ", " + toOption + " " + a.Value(toOption) +
          ": " + error;
  return false;
}

// The figures are narrowed to double, the JSON library's number type. The branch and cycle keys
// are left out, not null, when the background has no branch, so a script has to test for them.
Json BackgroundJson(const Background& b) {
  Json j = {{"from", b.lo + 1}, {"to", b.hi + 1}, {"drift", double(b.drift)},
            {"meanCurrent", double(b.meanCurrent)}};
  if (b.branch) {
    j["branch"] = DirectionName(b.branch->direction);
    j["cycle"] = b.branch->cycle;
  }
  return j;
}

// Two lines, each inside 80 columns.
std::string BackgroundLine(const Background& b) {
  // The text holds one inner line break and none at its end; whoever prints it adds the last one.
  return "  background: points " + std::to_string(b.lo + 1) + " to " + std::to_string(b.hi + 1) +
         (b.branch ? " (" + BranchText(*b.branch) + ")" : std::string()) + "\n    " + BackgroundFigures(b);
}

Json Number(std::optional<long double> v) {
  // No value becomes null, so a script can tell it from a measured 0.
  return v ? Json(double(*v)) : Json(nullptr);
}

// Whether the terminal's character set is UTF-8 (the locale's), so that
// "k\u03a9" reaches it whole; else the read-out says "kOhm".
bool TerminalTakesUnicode() {
  // nl_langinfo answers for the locale the process has set through setlocale; the environment
  // alone does not change its answer.
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// "1.234 ug" for a mass in kg.
std::string MassText(long double kg) { return FormatFixed(kg * 1e9, 3) + " ug"; }

}  // namespace

// True means only that nothing was wrong: with neither option given, out stays as it was, so
// callers test out itself. Call it after Load, since it reads the points, the step and the sweep
// speed. The direction narrows a stretch given by potentials; no cycle is fixed.
bool ResolveBackground(const ParsedArguments& a, const Workbench& wb,
                       std::optional<SweepDirection> direction, std::optional<Background>& out,
                       std::string& error) {
  // The comparison is true when exactly one of the two options is given.
  if (a.Has("--background-from") != a.Has("--background-to")) {
    error = "--background-from and --background-to go together";
    return false;
  }
  if (!a.Has("--background-from")) return true;
  Stretch stretch;
  if (!ResolveStretch(a, "--background-from", "--background-to", wb, BranchChoice{{}, direction}, stretch, error))
    return false;
  out = FitBackground(wb.measurement.points, stretch,
                      TimePerPoint(wb.parameters.potentialStep, wb.derived.sweepSpeed));
  return true;
}

// Each analysis fills text, details, value and extra, and the end of the function prints them in
// one form or the other. An analysis that fails must return before that, so that standard output
// holds either a whole result or nothing.
int AnalyzeCommand(const ParsedArguments& a, CliSession& s) {
  if (a.files.size() != 1)
    return UsageError("analyze", a.files.empty() ? "no measurement file given"
                                                 : "one measurement file at a time");
  const AnalysisKind* kind = nullptr;
  // The loop runs on after a match in order to notice a second analysis flag.
  for (const AnalysisKind& k : kKinds) {
    if (!a.Flag(k.flag)) continue;
    if (kind) return UsageError("analyze", "one analysis at a time");
    kind = &k;
  }
  if (!kind)
    return UsageError("analyze",
                      "choose --charge, --peak-charge, --resistance or --mass-per-electron");
  if (!a.Has("--from") || !a.Has("--to")) return UsageError("analyze", "--from and --to are needed");
  BranchChoice choice;
  if (a.Has("--cycle")) {
    long cycle = 0;
    if (!ConvertInteger(a.Value("--cycle"), cycle) || cycle < 1 || cycle > 255)
      return UsageError("analyze", "--cycle is a cycle number from 1 to 255");
    choice.cycle = int(cycle);
  }
  if (a.Has("--branch")) {
    // forward and reverse: the names scripts used before.
    const std::string b = a.Value("--branch");
    if (b == "anodic" || b == "forward")
      choice.direction = SweepDirection::Anodic;
    else if (b == "cathodic" || b == "reverse")
      choice.direction = SweepDirection::Cathodic;
    else
      return UsageError("analyze", "--branch is anodic or cathodic");
  }
  if (!Load(s, a.files.front())) return kExitUsage;
  const Workbench& wb = s.wb();
  const PointCollection& points = wb.measurement.points;
  // Tested before the stretch is resolved: otherwise an empty measurement would be reported as a
  // wrong option instead of a failed analysis.
  if (points.empty()) {
    s.terminal().Message(a.files.front() + ": the measurement has no points");
    return kExitFailed;
  }
  Stretch stretch;
  std::optional<Background> background;
  std::string error;
  if (!ResolveStretch(a, "--from", "--to", wb, choice, stretch, error))
    return UsageError("analyze", error);
  // A branch found through potentials wins over the --branch option. For point numbers only that
  // option can give a direction; without it, a background given by potentials may lie on either
  // branch.
  const std::optional<SweepDirection> direction =
      stretch.branch ? std::optional(stretch.branch->direction) : choice.direction;
  if (!ResolveBackground(a, wb, direction, background, error)) return UsageError("analyze", error);
  const int from = stretch.lo, to = stretch.hi;

  // The charge integrates over the stored time base: a step or speed that
  // is not positive and finite would give a wrong number, not a refusal.
  if (const std::string fault = TimeBaseFault(wb.parameters.potentialStep, wb.parameters.sweepSpeedText.str());
      !fault.empty() && kind->name != std::string("resistance")) {
    // Resistance is let through, since FitSlope takes no time per point; both charges and the mass
    // fit depend on it.
    s.terminal().Message(a.files.front() + ": " + fault);
    return kExitFailed;
  }
  const long double dt = TimePerPoint(wb.parameters.potentialStep, wb.derived.sweepSpeed);
  const FrequencyReference reference = ReferenceFrequency(points, wb.derived.baseFrequency);
  std::string text;
  std::vector<std::string> details;
  std::optional<long double> value;
  // Only the mass fit fills this. It starts as an empty object so that the merging loop below
  // simply does nothing for the other analyses.
  Json extra = Json::object();
  const std::string name = kind->name;
  if (name == "charge" || name == "peak-charge") {
    // A stretch from index 10 to index 49 has 40 points but 39 time steps. With dt 0.1 s, a mean
    // background current of 1 uA therefore takes 3.9 uC off the total charge.
    long double q = name == "charge" ? TotalCharge(points, from, to, dt) : PeakCharge(points, from, to, dt);
    // The background's mean current over the stretch's time (a peak
    // charge's baseline takes it off already).
    if (background && name == "charge") q -= background->meanCurrent * dt * (to - from);
    text = kind->label + ChargeText(q);
    value = q;
  } else if (name == "resistance") {
    long double slope = 0;
    if (!FitSlope(points, from, to, slope)) {
      s.terminal().Message("No resistance: the stretch has a single potential");
      return kExitFailed;
    }
    const std::string shown = ResistanceText(slope, TerminalTakesUnicode());
    text = kind->label + shown;
    // The slope is current over potential, so its inverse is the resistance: 2e-6 A/V gives 500000
    // ohm. A zero slope leaves value empty, which the JSON shows as null.
    if (slope != 0) value = 1.0L / slope;
  } else {
    // The input points at the local background, which outlives the call; null stands for no
    // background.
    MassFitInput input;
    input.dt = dt;
    input.referenceFrequency = reference.frequency;
    input.background = background ? &*background : nullptr;
    input.dampingPercent = wb.displaySettings.dampingPercent;
    const MassChargeFit fit = FitMassPerElectron(points, from, to, input, wb.crystal);
    text = MassPerElectronText(fit);
    // The text was made before this test because for a refused fit it is the message shown.
    if (!fit.refusal.empty()) {
      s.terminal().Message(text);
      return kExitFailed;
    }
    value = fit.massPerElectron;
    details.push_back("  standard error " + FormatFixed(fit.standardError, 2) + " g/mol, R^2 " +
                      FormatFixed(fit.rSquared, 4) + ", " + std::to_string(fit.points) + " points");
    details.push_back("  mass change " + MassText(fit.massChange) + ", charge " + ChargeText(fit.charge));
    for (const std::string& flag : fit.flags) details.push_back("  flag: " + flag);
    extra = {{"standardError", double(fit.standardError)}, {"rSquared", double(fit.rSquared)},
             {"points", fit.points}, {"massChange", double(fit.massChange)},
             {"charge", double(fit.charge)}, {"flags", fit.flags}};
  }
  // Put at the front so that the branch comes straight after the result, ahead of the fit's
  // figures; the background is added last.
  if (stretch.branch) details.insert(details.begin(), "  on the " + BranchText(*stretch.branch));
  if (background) details.push_back(BackgroundLine(*background));
  if (a.Flag("--json")) {
    // The indices go back to numbers starting at 1, so they can be given to --from and --to again.
    // The ordered JSON type keeps the keys in the order they are added here.
    Json out = {{"analysis", kind->name}, {"from", from + 1}, {"to", to + 1}};
    if (stretch.branch) {
      out["branch"] = DirectionName(stretch.branch->direction);
      out["cycle"] = stretch.branch->cycle;
    }
    out["value"] = Number(value);
    out["unit"] = kind->unit;
    for (auto& [key, v] : extra.items()) out[key] = v;
    out["frequencyReference"] = {{"source", reference.fromBase ? "base frequency" : "first point"},
                                 {"frequency", double(reference.frequency)}};
    if (background) out["background"] = BackgroundJson(*background);
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::printf("%s\n", text.c_str());
    for (const std::string& line : details) std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  return kExitDone;
}

// Collects the options in a PeakMethod, where a field whose option is absent keeps its default,
// then searches the whole measurement instead of a stretch.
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
  if (a.Has("--current-limit")) {
    // A file keeps neither the range nor the calibration the limit came
    // from: the user names it (the run's overload message counts the
    // points that hold it).
    long double limit = 0;
    // Written as a negated comparison so that a NaN is refused as well; "limit <= 0" would let it
    // pass.
    if (!ParseCurrent(a.Value("--current-limit"), limit) || !(limit > 0))
      return UsageError("peaks", "--current-limit is a positive current with its unit (\"2 uA\")");
    method.currentLimit = limit;
  }
  if (!Load(s, a.files.front())) return kExitUsage;
  const PointCollection& points = s.wb().measurement.points;
  std::optional<Background> background;
  std::string error;
  // The search is not limited to one branch, so the background is not tied to a direction either.
  if (!ResolveBackground(a, s.wb(), std::nullopt, background, error)) return UsageError("peaks", error);
  // Only the mean current enters the search; the rest of the fitted background is just printed.
  if (background) method.backgroundCurrent = background->meanCurrent;
  const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(points, method));
  const bool json = a.Flag("--json");
  Json rows = Json::array();
  for (const CvPeak& p : peaks) {
    if (json) {
      // JSON keeps the stored scale, while the text below converts: a potential of 0.1234 appears
      // as 123.4 mV and a current of 2.5e-6 as 2.500 uA.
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
      // The tail's cross-check: the net current Nicholson's ratio gives.
      if (p.nicholsonNetCurrent) rows.back()["nicholsonNetCurrent"] = double(*p.nicholsonNetCurrent);
      // The top level is an array of peaks with no place for a common entry, so each row carries
      // the background.
      if (background) rows.back()["background"] = BackgroundJson(*background);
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
  // The rows are printed as one array, which is "[]" when no peak was found. Finding none counts
  // as success in both forms.
  if (json) {
    std::printf("%s\n", rows.dump().c_str());
  } else {
    if (peaks.empty()) std::printf("No peaks\n");
    if (background) std::printf("%s\n", BackgroundLine(*background).c_str());
  }
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace kavro

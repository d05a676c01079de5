// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro series`: the current method run at several sweep speeds, each an
// ordinary `kavro run`, and the scan-rate fits over their peaks; or the
// fits alone over files measured before.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "acquisition/SweepPlan.h"
#include "analysis/ScanRateSeries.h"
#include "run/RunSession.h"
#include "cli/Cli.h"
#include "cli/CliInterrupt.h"
#include "cli/CliParameters.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "analysis/ScanRatePeaks.h"
#include "graph/ScanRatePlots.h"

namespace kavro {

namespace {

using Json = nlohmann::ordered_json;

// The files a series writes besides its measurements; each option is named
// after its extension.
constexpr const char* kSeriesOutputs[] = {"--csv", "--png", "--svg", "--pdf"};

// The couple from --n, --area (cm^2), --diffusion (cm^2/s), --conc (mM)
// and --temp (C).
bool ReadCouple(const ParsedArguments& a, CouplePhysics& c, std::string& error) {
  const CoupleTexts texts{a.Value("--n"), a.Value("--area"), a.Value("--diffusion"), a.Value("--conc"),
                          a.Value("--temp")};
  for (const char* name : {"--n", "--area", "--diffusion", "--conc", "--temp"})
    if (a.Has(name) && a.Value(name).find_first_not_of(" \t") == std::string::npos) {
      error = std::string(name) + " needs a number";
      return false;
    }
  return CoupleFromTexts(texts, c, error);
}

Json Number(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json SeriesJson(const SeriesAnalysis& s) {
  Json runs = Json::array();
  for (const SeriesRun& r : s.runs)
    runs.push_back({{"file", r.file},
                    {"speed", r.speed},
                    {"Epc", Number(r.cathodicPotential)},
                    {"Epa", Number(r.anodicPotential)},
                    {"dEp", Number(r.separation())},
                    {"ipc", Number(r.cathodicCurrent)},
                    {"ipa", Number(r.anodicCurrent)},
                    {"ipaOverIpc", Number(r.currentRatio())},
                    {"halfWavePotential", Number(r.halfWavePotential())}});
  Json out = {{"runs", runs}, {"peak", s.peak == FittedPeak::Cathodic ? "cathodic" : "anodic"}};
  if (const auto& rs = s.randlesSevcik) {
    Json fit = {{"slope", rs->fit.slope}};
    fit[rs->diffusionFitted ? "D" : "area"] = rs->value;
    fit["stderr"] = rs->valueError;
    fit["r2"] = rs->fit.r2;
    Json flags = Json::array();
    if (const std::string caution = SeriesCaution(s); !caution.empty()) flags.push_back(caution);
    fit["flags"] = flags;
    out["randlesSevcik"] = fit;
  } else {
    out["randlesSevcik"] = nullptr;
  }
  if (const auto& ls = s.logSlope)
    out["logSlope"] = {{"value", ls->fit.slope}, {"stderr", ls->fit.slopeError}, {"kind", LogSlopeWords(ls->kind)}};
  else
    out["logSlope"] = nullptr;
  const bool estimated = s.rateConstantPossible && s.rateConstant.status == RateConstantStatus::Estimated;
  out["k0"] = estimated ? Json(s.rateConstant.k0) : Json(nullptr);
  out["k0Stderr"] = estimated ? Json(s.rateConstant.k0Error) : Json(nullptr);
  Json used = Json::array();
  for (int k : s.rateConstant.used) used.push_back(s.runs[std::size_t(k)].speed);
  out["k0Speeds"] = used;
  out["k0Status"] = !s.rateConstantPossible ? "not computed"
                    : estimated             ? "estimated"
                                            : RateConstantWords(s.rateConstant.status);
  return out;
}

// The table and the results on standard output, and the CSV file when
// asked. Exit status 1 when the CSV could not be written.
int ShowSeries(const ParsedArguments& a, CliSession& s, const SeriesAnalysis& analysis) {
  if (a.Flag("--json")) {
    std::printf("%s\n", SeriesJson(analysis).dump().c_str());
  } else {
    for (const std::string& line : SeriesTableLines(analysis)) std::printf("%s\n", line.c_str());
    std::printf("\n");
    for (const std::string& line : SeriesSummaryLines(analysis)) std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  int status = kExitDone;
  for (const char* option : kSeriesOutputs) {
    if (!a.Has(option)) continue;
    const std::string path = a.Value(option);
    std::string reason;
    const std::string o = option;
    const bool written = o == "--csv"   ? WriteFileSafely(path, SeriesTableCsv(analysis), reason)
                         : o == "--pdf" ? WriteSeriesReportPdf(path, analysis, QStringLiteral("Scan-rate series"), reason)
                                        : WriteSeriesPlots(path, analysis, reason);
    if (written) {
      std::fprintf(a.Flag("--json") ? stderr : stdout, "Wrote %s\n", path.c_str());
    } else {
      s.terminal().Message("Cannot write " + path + ": " + reason);
      status = kExitFailed;
    }
  }
  return status;
}

// Each output named after its option: the extension it must have.
bool OutputsNamedRight(const ParsedArguments& a, int& status) {
  for (const char* option : kSeriesOutputs) {
    if (!a.Has(option)) continue;
    const std::string path = a.Value(option);
    const std::string extension = std::string(".") + (option + 2);
    if (path.size() < extension.size() ||
        !QString::fromStdString(path).endsWith(QString::fromStdString(extension), Qt::CaseInsensitive)) {
      status = UsageError("series", std::string(option) + " " + path + ": give it a name ending in " + extension);
      return false;
    }
  }
  return true;
}

// Whether any output of the series may be written (not over an input, a
// measurement, or one of the program's own files).
bool OutputsFree(const ParsedArguments& a, CliSession& s, const std::vector<std::string>& inputs, int& status) {
  for (const char* option : kSeriesOutputs)
    if (a.Has(option) && OutputRefused(s, "series", option, a.Value(option), inputs, ExistingOutput::MeasurementKept,
                                       a.Flag("--force"), status))
      return false;
  return true;
}

int AnalyzeFiles(const ParsedArguments& a, CliSession& s, const CouplePhysics& couple, int cycle) {
  if (a.files.empty()) return UsageError("series", "--analyze needs the measurement files of the series");
  if (int status = 0; !OutputsNamedRight(a, status) || !OutputsFree(a, s, a.files, status)) return status;
  std::vector<SeriesRun> runs;
  for (const std::string& file : a.files) {
    if (!Load(s, file)) return kExitUsage;
    const Workbench& wb = s.wb();
    SeriesRun run = SeriesPeaksOf(wb.measurement.points, cycle);
    run.file = file;
    run.speed = double(wb.derived.sweepSpeed);
    runs.push_back(run);
  }
  return ShowSeries(a, s, AnalyzeSeries(runs, couple));
}

std::string FileList(const std::vector<SeriesRun>& runs) {
  std::string list;
  for (const SeriesRun& r : runs) list += (list.empty() ? "" : ", ") + r.file;
  return list.empty() ? "none" : list;
}

}  // namespace

int SeriesCommand(const ParsedArguments& a, CliSession& s) {
  Workbench& wb = s.wb();
  CouplePhysics couple;
  std::string error;
  if (!ReadCouple(a, couple, error)) return UsageError("series", error);
  long cycle = 0;
  if (a.Has("--cycle") && (!ConvertInteger(a.Value("--cycle"), cycle) || cycle < 1 || cycle > 255))
    return UsageError("series", "--cycle is a cycle number from 1 to 255");
  if (a.Flag("--analyze")) {
    for (const char* runOnly : {"--speeds", "--stem", "--rest", "--method"})
      if (a.Has(runOnly)) return UsageError("series", std::string(runOnly) + " is for a series to run, not --analyze");
    return AnalyzeFiles(a, s, couple, int(cycle));
  }
  if (!a.files.empty()) return UsageError("series", "unexpected argument " + a.files.front() + " (files go with --analyze)");
  if (!a.Has("--speeds")) return UsageError("series", "--speeds is needed, as in --speeds \"10, 20, 50 mV/s\"");
  if (a.Has("--sweep-speed")) return UsageError("series", "--speeds gives the sweep speeds of a series, not --sweep-speed");
  double rest = 10;
  if (a.Has("--rest")) {
    char* end = nullptr;
    const std::string text = a.Value("--rest");
    rest = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(rest >= 0 && rest <= 3600))
      return UsageError("series", "--rest " + text + ": seconds from 0 to 3600");
  }
  std::vector<std::string> speedTexts;
  std::vector<double> speeds;
  if (!ReadSeriesSpeeds(a.Value("--speeds"), speedTexts, speeds, error))
    return UsageError("series", "--speeds: " + error);
  const std::string stem = a.Value("--stem", "series");
  if (stem.empty()) return UsageError("series", "--stem needs a name");

  // The method as every run will have it, but for the speed: checked once
  // with each speed before anything runs.
  ParameterTexts texts;
  if (!ReadParameterTexts(a, texts, error)) return UsageError("series", error);
  if (!SelectMethodOption(a, wb, error)) return UsageError("series", error);
  if (!ApplyParameterTexts(wb, s.station(), s.notices(), texts)) return kExitUsage;
  // Each run has the series' speed in place of the method's own.
  MethodParameters runTexts = wb.parameters;
  if (!speedTexts.empty()) runTexts.sweepSpeedText.set(speedTexts.front());
  TypedMethod method;
  if (std::string problem; !ReadMethod(runTexts, method, problem)) {
    s.terminal().Message(problem);
    return kExitUsage;
  }
  for (std::size_t k = 0; k < speeds.size(); ++k) {
    SweepSettings settings = SweepSettings::From(method, wb.displaySettings, wb.calibration, 0);
    settings.sweepSpeed = speeds[k];
    if (std::string problem; k == 0 && !(problem = StationProblem(s.station(), settings)).empty()) {
      s.terminal().Message(problem);
      return kExitUsage;
    }
    RunPlan plan;
    if (const PlanCheck check = PlanRun(settings, plan); check != PlanCheck::kOk)
      return UsageError("series", "--speeds: at " + speedTexts[k] + ": " + PlanRefusalText(check, plan));
  }
  // No run replaces a file (a measurement of the series before, say)
  // unless --force is given: all are checked before the first run, so that
  // a series does not stop half-way at a taken name.
  for (const double v : speeds)
    if (int status = 0; OutputRefused(s, "series", "--stem", SeriesFileName(stem, v), {}, ExistingOutput::AnyKept,
                                      a.Flag("--force"), status))
      return status;
  if (int status = 0; !OutputsNamedRight(a, status) || !OutputsFree(a, s, {}, status)) return status;

  // Each run is `kavro run` with the options given, its speed and its file.
  ParsedArguments run;
  for (const ParameterOption& o : ParameterOptions())
    if (a.Has(o.name)) run.values[o.name] = a.Value(o.name);
  if (a.Flag("--force")) run.flags.push_back("--force");
  const std::vector<std::string> everyRun = run.flags;
  if (a.Flag("--discard-journal")) run.flags.push_back("--discard-journal");
  std::FILE* report = a.Flag("--json") ? stderr : stdout;

  InterruptFlag interrupt;
  std::vector<SeriesRun> finished;
  for (std::size_t k = 0; k < speeds.size(); ++k) {
    const std::string file = SeriesFileName(stem, speeds[k]);
    if (interrupt.raised()) {
      s.terminal().Message("Series stopped before " + speedTexts[k] + "; the finished files are kept: " +
                           FileList(finished) + ".");
      return kExitInterrupted;
    }
    std::fprintf(report, "Speed %zu of %zu: %s\n", k + 1, speeds.size(), speedTexts[k].c_str());
    // Between two runs the cell rests at the begin potential, as the
    // next run starts: the run holds it before its first step.
    if (k > 0 && rest > 0) {
      std::fprintf(report, "Rest of %s s at the begin potential\n", FormatFixed(rest, 1).c_str());
      wb.run.restBeforeSweep = rest;
    }
    std::fflush(report);
    std::fflush(report);
    run.values["--sweep-speed"] = speedTexts[k];
    run.values["--out"] = file;
    const int status = RunMeasurement(run, s, report);
    // The journal was dealt with by the first run.
    run.flags = everyRun;
    // Stopped before its first step, in the rest say: no file of it.
    if (status == kExitInterrupted && wb.measurement.points.empty()) {
      s.terminal().Message("Series stopped at " + speedTexts[k] + " before its first step; the finished files are kept: " +
                           FileList(finished) + ".");
      return status;
    }
    if (status != kExitDone) {
      s.terminal().Message(std::string(status == kExitInterrupted ? "Series stopped" : "Series ended") + " at " +
                           speedTexts[k] + " (what it measured is in " + file +
                           " when it was written); the finished files are kept: " + FileList(finished) + ".");
      return status;
    }
    SeriesRun peaks = SeriesPeaksOf(wb.measurement.points, int(cycle));
    peaks.file = file;
    peaks.speed = speeds[k];
    finished.push_back(peaks);
  }
  return ShowSeries(a, s, AnalyzeSeries(finished, couple));
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro run`: the run session on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QSize>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "acquisition/SweepPlan.h"
#include "cli/Cli.h"
#include "cli/CliInterrupt.h"
#include "cli/CliParameters.h"
#include "data/Journal.h"
#include "data/ProgramFolders.h"
#include "data/SafeFile.h"
#include "run/RunSession.h"
#include "session/MeasurementWork.h"
#include "session/WorkbenchRun.h"

namespace kavro {

namespace {

// One output of a run: its option, its file and the extension of what it
// writes.
struct RunOutput {
  const char* option;
  std::string path;
  const char* extension;
};

// The extension of a file name ("" when it has none; a leading dot only
// hides the file).
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// A usage error when an output's name says another format than it gets, or
// two outputs reach one file (the second would overwrite the first).
bool OutputsRefused(const std::vector<RunOutput>& outputs, int& status) {
  for (const RunOutput& o : outputs) {
    const std::string extension = ExtensionOf(o.path);
    if (!extension.empty() && QString::fromStdString(extension).compare(
                                  QLatin1String(o.extension), Qt::CaseInsensitive) != 0) {
      status = UsageError("run", std::string(o.option) + " " + o.path + ": " + o.option + " writes a ." +
                                     o.extension + " file; give it a name ending in ." + o.extension);
      return true;
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t k = i + 1; k < outputs.size(); ++k)
      if (SameFile(outputs[i].path, outputs[k].path)) {
        status = UsageError("run", std::string(outputs[i].option) + " " + outputs[i].path + " and " +
                                       outputs[k].option + " " + outputs[k].path + " name the same file");
        return true;
      }
  return false;
}

// The run on a terminal: its refusals and what it has to say as message
// lines on standard error, its progress as the progress line, drawn at
// most ten times a second from the latest step. A question is answered the
// way that changes nothing, but for an interrupted run's journal, which
// --discard-journal lets go.
class TerminalRun : public RunProgress, public RunQuestions, public RunMessages {
 public:
  static constexpr auto kFrameInterval = std::chrono::milliseconds(100);
  static constexpr auto kPollInterval = std::chrono::milliseconds(5);

  TerminalRun(CliTerminal& terminal, const Workbench& wb, bool discardJournal)
      : terminal_(terminal), wb_(wb), discardJournal_(discardJournal) {}

  void Begin(const RunStart& start, RunWatch& watch) override {
    start_ = start;
    watch_ = &watch;
    began_ = std::chrono::steady_clock::now();
    Frame(false);
  }
  void Wait(RunWatch& watch) override {
    auto next = std::chrono::steady_clock::now() + kFrameInterval;
    while (!watch.Finished()) {
      if (std::chrono::steady_clock::now() >= next) {
        Frame(false);
        next += kFrameInterval;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  void End() override {
    Frame(true);
    watch_ = nullptr;
  }

  RunAnswer Ask(RunQuestion& q) override {
    if (q.kind == RunQuestionKind::kSaveMeasurement) {
      terminal_.Message(MessageTableText(MessageCode::DataNotSaved));
      return RunAnswer::kCancel;
    }
    journal_ = q.kind == RunQuestionKind::kJournalUnreadable
                   ? q.error
                   : "The run journal " + q.journalPath + " holds " + std::to_string(q.journal.points.size()) +
                         " points of a run of " + RunTimeText(q.journal.startTime) +
                         " that were never saved.";
    if (discardJournal_) return RunAnswer::kDiscard;
    terminal_.Message(journal_ + " A run does not replace it: write its points with kavro recover, or discard them "
                                 "with kavro run --discard-journal.");
    return RunAnswer::kCancel;
  }

  void Say(const RunMessage& m) override {
    terminal_.Message(m.kind == RunMessageKind::kJournalDiscarded ? journal_ + " Discarded." : m.text);
  }
  bool WarnsInFull() const override { return true; }

 private:
  void Frame(bool final) {
    const SweepReadout r = watch_->Look();
    const ReadoutTexts t = ReadoutTextsOf(r, wb_.derived, wb_.displaySettings.frequencySource);
    ProgressState p;
    p.step = r.anyStep ? r.step : 0;
    p.planned = start_.plannedSteps;
    p.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    p.remainingSeconds = double(SecondsLeft(r.step, p.planned, r.elapsed, start_.timePerPoint));
    p.potential = t.potential;
    p.current = t.current;
    p.frequencyChange = t.frequency;
    p.frequencyIsChange = wb_.derived.baseFrequency != 0;
    terminal_.Progress(p, final);
  }

  CliTerminal& terminal_;
  const Workbench& wb_;
  const bool discardJournal_;
  std::string journal_;  // what the journal question said of it
  RunStart start_;
  RunWatch* watch_ = nullptr;
  std::chrono::steady_clock::time_point began_;
};

// A fresh time-named measurement name in `directory`.
std::string RescueName(const std::string& directory) {
  const std::string stem =
      "kavro-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  auto taken = [](const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
  };
  std::string name = JoinPath(directory, stem + ".kvr");
  for (int n = 2; taken(name); ++n) name = JoinPath(directory, stem + "-" + std::to_string(n) + ".kvr");
  return name;
}

// Seconds between the tries when nothing can be written anywhere.
constexpr int kRetrySeconds = 10;

// The measurement under its name, or, when that write fails after all (a
// disk that filled during the run), under a fresh name beside it, in the
// start folder, in $XDG_RUNTIME_DIR and in the temporary folder, in that
// order: a finished run is never lost to a failed save. Where the journal
// does not hold every point (its writes failed too), the tries are made
// again every 10 s, said on standard error, until a signal ends the wait.
// The name written is returned in `written`.
bool SaveMeasurement(CliSession& s, const std::string& path, Naming naming) {
  std::string reason, stale;
  const bool saved = WriteMeasurementOf(s.wb(), s.station(), s.journal(), path, naming, reason, stale);
  // Saved, a journal that could not be removed is said; not saved, why.
  if (const std::string& said = saved ? stale : reason; !said.empty()) s.Tell(said);
  return saved;
}

bool SaveRun(CliSession& s, const std::string& out, Naming naming, std::string& written) {
  Workbench& wb = s.wb();
  CliTerminal& terminal = s.terminal();
  if (SaveMeasurement(s, out, naming)) {
    written = out;
    return true;
  }
  // The start folder by a bare name while it is the current one.
  const std::string start = CurrentFolder() == wb.startDirectory ? std::string() : wb.startDirectory;
  std::vector<std::string> folders{DirectoryOf(out), start};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folders.push_back(runtime);
  folders.push_back(TemporaryFolder());
  const unsigned signalsBefore = InterruptFlag::Caught();
  for (;;) {
    for (const std::string& folder : folders) {
      const std::string rescue = RescueName(folder);
      if (rescue == out || !SaveMeasurement(s, rescue, Naming::Own)) continue;
      terminal.Message("The points were saved as " + rescue + " instead.");
      written = rescue;
      return true;
    }
    // Whole in the journal: kavro recover writes them later.
    if (s.journal().Holds() && !s.journal().Failed()) return false;
    terminal.Message("The " + std::to_string(wb.measurement.points.size()) +
                     " points cannot be written anywhere; trying again in " + std::to_string(kRetrySeconds) +
                     " s (Ctrl-C gives them up).");
    for (int tenth = 0; tenth < kRetrySeconds * 10; ++tenth) {
      if (InterruptFlag::Caught() != signalsBefore) {
        terminal.Message("The points were not saved.");
        return false;
      }
      ::usleep(100000);
    }
  }
}

}  // namespace

int RunMeasurement(const ParsedArguments& a, CliSession& s, std::FILE* report) {
  // From the start of the command a stop is kept for the run, which then
  // ends before its claim.
  InterruptFlag interrupt;
  Workbench& wb = s.wb();
  if (!a.files.empty()) return UsageError("run", "unexpected argument " + a.files.front());

  ParameterTexts texts;
  if (std::string error; !ReadParameterTexts(a, texts, error)) return UsageError("run", error);

  if (std::string error; !SelectMethodOption(a, wb, error)) return UsageError("run", error);
  if (!ApplyParameterTexts(wb, s.station(), s.notices(), texts)) return kExitUsage;

  const std::string out =
      a.Has("--out") ? a.Value("--out") : DefaultMeasurementName(QDateTime::currentDateTime());
  // A name the program chose is its own: never written through a link.
  const Naming outNaming = a.Has("--out") ? Naming::User : Naming::Own;
  std::vector<RunOutput> outputs{{"--out", out, "kvr"}};
  if (a.Flag("--csv-comments") && !a.Has("--csv")) return UsageError("run", "--csv-comments goes with --csv");
  for (const RunOutput& o : {RunOutput{"--txt", "", "txt"}, RunOutput{"--csv", "", "csv"},
                             RunOutput{"--png", "", "png"}, RunOutput{"--pdf", "", "pdf"}})
    if (a.Has(o.option)) outputs.push_back({o.option, a.Value(o.option), o.extension});
  if (int status = 0; OutputsRefused(outputs, status)) return status;
  // No output over one of the program's files; a run never replaces a
  // measurement, nor any file under --out, unless --force is given.
  for (const RunOutput& o : outputs)
    if (int status = 0; OutputRefused(s, "run", o.option, o.path, {},
                                      o.path == out ? ExistingOutput::AnyKept : ExistingOutput::MeasurementKept,
                                      a.Flag("--force"), status))
      return status;

  // The run checks everything else before it claims the station: the
  // method, the station, the journal, the outputs' folders and the room
  // for all the files.
  RunRequest request = WorkbenchRunRequest(wb);
  for (const RunOutput& o : outputs)
    request.outputs.push_back({o.path, o.path == out                     ? RunFileKind::kMeasurement
                                       : std::string(o.option) == "--txt" ? RunFileKind::kText
                                       : std::string(o.option) == "--csv" ? RunFileKind::kCsv
                                                                          : RunFileKind::kOther});
  TerminalRun view(s.terminal(), wb, a.Flag("--discard-journal"));
  const RunOutcome outcome = RunWorkbench(wb, s.station(), s.journal(), request, view, view, view);
  // Whether the run itself was cut short: a Ctrl-C that comes once its
  // points are measured (while the files are written) is the next step's
  // to see, a series' rest say, not this run's.
  const bool runInterrupted = interrupt.raised();
  s.terminal().EndLine();
  // Refused before the sweep: the message is out.
  switch (outcome.refusal) {
    case RunRefusal::kNone: break;
    // A method the station cannot carry out is a usage error, as a
    // refused parameter is.
    case RunRefusal::kPotentials:
    case RunRefusal::kStation: return kExitUsage;
    case RunRefusal::kJournalKept:
    case RunRefusal::kOutputs:
    case RunRefusal::kSpace: return kExitFailed;
    default:
      if (!runInterrupted) return kExitFailed;
      s.terminal().Message("Run interrupted before it began: nothing was measured, the station is released.");
      return kExitInterrupted;
  }

  // Stopped before its first step (a Ctrl-C while the cell is switched
  // on): nothing to write, as for a run stopped during its claim, and no
  // empty file left under --out.
  if (wb.measurement.points.empty()) {
    s.terminal().Message(runInterrupted
                             ? "Run interrupted before its first step: nothing was measured, no file was written."
                             : "The run ended before its first step: nothing was measured, no file was written.");
    return runInterrupted ? kExitInterrupted : kExitFailed;
  }
  const std::size_t points = wb.measurement.points.size();
  std::string written;
  const bool saved = SaveRun(s, out, outNaming, written);
  bool allWritten = saved && written == out;
  // The stored file does not say where it was measured: the line does.
  if (const std::string station = s.station().services.StationName(); saved && !station.empty())
    std::fprintf(report, "Wrote %s (%zu points) on the %s\n", written.c_str(), points, station.c_str());
  else if (saved)
    std::fprintf(report, "Wrote %s (%zu points)\n", written.c_str(), points);
  else if (s.journal().Holds())
    s.terminal().Message((s.journal().Failed() ? "The points measured before its writes failed are kept in the run journal "
                                             : "The points are kept in the run journal ") +
                         JournalPath(wb.folders.data) + ": kavro recover writes them once there is room.");
  if (a.Has("--txt")) {
    const std::string path = a.Value("--txt");
    if (std::string reason; WriteTextExportOf(wb, s.station(), path, reason)) {
      std::fprintf(report, "Wrote %s\n", path.c_str());
    } else {
      s.Tell(reason);
      allWritten = false;
    }
  }
  if (a.Has("--csv")) {
    const std::string path = a.Value("--csv");
    CsvOptions options;
    options.comments = a.Flag("--csv-comments");
    if (std::string reason; WriteCsvExportOf(wb, s.station(), path, options, reason)) {
      std::fprintf(report, "Wrote %s\n", path.c_str());
    } else {
      s.Tell(reason);
      allWritten = false;
    }
  }
  if (a.Has("--png")) {
    const std::string path = a.Value("--png");
    if (RenderGraphFile(s, path, QSize()))
      std::fprintf(report, "Wrote %s\n", path.c_str());
    else
      allWritten = false;
  }
  if (a.Has("--pdf")) {
    const std::string path = a.Value("--pdf");
    if (PrintReportFile(s, path))
      std::fprintf(report, "Wrote %s\n", path.c_str());
    else
      allWritten = false;
  }
  std::fflush(report);
  if (!allWritten) return kExitFailed;
  // A device lost mid-run: its points are saved, the run did not complete.
  if (outcome.end == RunEnd::kDeviceLost || outcome.end == RunEnd::kFailed) return kExitFailed;
  if (runInterrupted) {
    s.terminal().Message("Run interrupted: " + std::to_string(points) +
                         " points measured and saved.");
    return kExitInterrupted;
  }
  return kExitDone;
}

int RunMeasurementCommand(const ParsedArguments& a, CliSession& s) { return RunMeasurement(a, s, stdout); }

std::string DefaultMeasurementName(const QDateTime& at) {
  const std::string stem = "kavro-" + at.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  auto taken = [](const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
  };
  std::string name = stem + ".kvr";
  for (int n = 2; taken(name); ++n) name = stem + "-" + std::to_string(n) + ".kvr";
  return name;
}

}  // namespace kavro

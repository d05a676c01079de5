// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: `kavro run`, `export`, `info`, `render` and `print`,
// on the same settings files, station, sweep, files and messages as the
// window, without one.

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AnalysisStretch.h"
#include "args/CommandLine.h"
#include "cli/CliTerminal.h"
#include "data/DisplayModes.h"
#include "data/Journal.h"
#include "session/Notices.h"
#include "session/StationBinding.h"
#include "session/Workbench.h"

class QCoreApplication;
class QSize;

class QDateTime;

namespace kavro {

// Exit status of every subcommand.
enum CliExit : int {
  kExitDone = 0,
  kExitFailed = 1,         // a run or a file operation failed
  kExitUsage = 2,          // usage error, or an input file that cannot be read or used
  kExitInterrupted = 130,  // a run ended by Ctrl-C; its points are saved
};

// `kavro [--station NAME|DIR] [--station-config FILE] [FILE.kvr]` opens
// the window (on the measurement file, when one is named); `kavro
// SUBCOMMAND ...` and `kavro --version` run the command line.
// True for the arguments that open the window: none, or only --station
// NAME|DIR, --station-config FILE, --crystal-config FILE and at most one
// measurement file (a word that is no subcommand and ends in .kvr or names
// an existing file).
bool IsWindowInvocation(int argc, char** argv);
// Everything else: a subcommand, --help, or arguments refused with a usage
// line. Returns the process exit status.
int RunCommandLine(int argc, char** argv);

// --- shared by the subcommands ---

// The program's state as the window sets it up from the current directory
// (kavro.ini, posta.cal, the derived numbers, the current method), its
// notices written to standard error.
class CliSession {
 public:
  CliSession();
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Binds the station (the simulated one when `stationDirectory` is empty)
  // with its settings file `stationSettings` (BindStation), and starts the
  // program's state (StartWorkbench). false when the binding failed
  // (reported).
  // `crystalSettings`: --crystal-config; a refused crystal file stops the
  // start too.
  bool Start(const std::string& stationDirectory, const std::string& stationSettings = {},
             const std::string& crystalSettings = {});

  Workbench& wb() { return wb_; }
  Station& station() { return bound_->station(); }
  // The journal of the points in memory, kept until they are saved.
  RunJournal& journal() { return journal_; }
  // The numbers derived at the start: each of several files read in one
  // session starts from them, as if the window had just been started and
  // the file opened, not from what the file before it left.
  const DerivedQuantities& startDerived() const { return startDerived_; }
  CliTerminal& terminal() { return terminal_; }
  // What the program's steps have to say: lines on standard error.
  Notices& notices() { return notices_; }
  // A refusal or failure said as the window's message box would say it.
  void Tell(const std::string& text) { terminal_.Message(text); }

 private:
  class TerminalNotices : public Notices {
   public:
    explicit TerminalNotices(CliTerminal& terminal) : terminal_(terminal) {}
    void Tell(const std::string& text) override { terminal_.Message(text); }

   private:
    CliTerminal& terminal_;
  };

  CliTerminal& terminal_;
  TerminalNotices notices_;
  Workbench wb_;
  RunJournal journal_;
  DerivedQuantities startDerived_;
  std::unique_ptr<BoundStation> bound_;
};

// Loads one input file into the session's measurement, as Open does; the
// refusal has been reported naming the file.
bool Load(CliSession& s, const std::string& path);
// Whether an output may be written, checked before anything is read,
// claimed or written. Refused (true, `status` set to the usage error's
// exit status, the message naming `option` and `path`): a name that
// reaches one of the program's own files or one of `inputs`; a file that
// holds a measurement; with `anyFile`, any existing file. `force` lets
// the last two be replaced.
enum class ExistingOutput { MeasurementKept, AnyKept };
bool OutputRefused(CliSession& s, const std::string& subcommand, const std::string& option, const std::string& path,
                   const std::vector<std::string>& inputs, ExistingOutput kept, bool force, int& status);

// The graph as the window draws it, on a client area of `size`, written as
// a PNG file. false when it could not be written (reported).
// `fit`: the axes fitted to the points shown, as Range > Fit to data does;
// `svg`: an SVG drawing instead of a PNG image.
bool RenderGraphFile(CliSession& s, const std::string& path, const QSize& size, bool fit = false,
                     bool svg = false);
// The report page into a PDF file, the page the window prints to a PDF
// printer. false when it could not be made or written (reported, with the
// reason).
bool PrintReportFile(CliSession& s, const std::string& path);

// A fresh name in the current directory for a measurement of the time
// `at`: kavro-20240507-090503.kvr, with -2, -3 ... added while the name is
// taken (by anything, a link that leads nowhere too).
std::string DefaultMeasurementName(const QDateTime& at);

// The frequency source `kavro export --source` names: microbalance,
// reference or difference, or the number the display settings store for
// it. None for any other text.
std::optional<FrequencySource> FrequencySourceNamed(const std::string& given);

// The subcommands; `a` has been parsed, the session started.
int RunMeasurementCommand(const ParsedArguments& a, CliSession& s);
// `kavro run` with its lines naming the files written on `report` instead
// of standard output (a series that prints JSON there).
int RunMeasurement(const ParsedArguments& a, CliSession& s, std::FILE* report);
int ExportCommand(const ParsedArguments& a, CliSession& s);
int InfoCommand(const ParsedArguments& a, CliSession& s);
int RenderCommand(const ParsedArguments& a, CliSession& s);
int PrintCommand(const ParsedArguments& a, CliSession& s);
// `kavro analyze` and `kavro peaks` (CliAnalysis.cpp).
int AnalyzeCommand(const ParsedArguments& a, CliSession& s);
int PeaksCommand(const ParsedArguments& a, CliSession& s);
// `kavro series` (SeriesCommand.cpp).
int SeriesCommand(const ParsedArguments& a, CliSession& s);
// `kavro recover [--out FILE.kvr]` (RecoveryCommand.cpp).
int RecoverCommand(const ParsedArguments& a, CliSession& s);
// `kavro station [--release]` (RecoveryStation.cpp).
int StationCommand(const ParsedArguments& a, CliSession& s);

// A usage error of `subcommand`: the message and the usage line, status 2.
// The background stretch of --background-from/--background-to, if given:
// two point numbers, or two potentials on the first branch in time that
// holds both and runs the way `direction` does (when given), so that its
// double-layer current has the sign of the stretch analysed.
bool ResolveBackground(const ParsedArguments& a, const Workbench& wb,
                       std::optional<SweepDirection> direction, std::optional<Background>& out,
                       std::string& error);
int UsageError(const std::string& subcommand, const std::string& message);

}  // namespace kavro

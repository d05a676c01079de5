// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "cli/CliParameters.h"
#include "kavro/Version.h"
#include "resources/ApplicationName.h"
#include "session/ProgramFiles.h"
#include "session/ProgramStart.h"

namespace kavro {

namespace {

using Handler = int (*)(const ParsedArguments&, CliSession&);

struct Subcommand {
  const char* name;
  const char* synopsis;  // after "kavro "
  const char* help;      // what it does and its options
  std::vector<KnownOption> options;
  Handler handler;
  // The graph or the report page is drawn: a GUI application, offscreen.
  bool (*drawsPages)(const ParsedArguments&);
};

bool Never(const ParsedArguments&) { return false; }
bool Always(const ParsedArguments&) { return true; }
bool RunDraws(const ParsedArguments& a) { return a.Has("--png") || a.Has("--pdf"); }
bool SeriesDraws(const ParsedArguments& a) { return RunDraws(a) || a.Has("--svg"); }

const char* const kCommon =
    "  --station NAME|DIR\n"
    "                  the station installed with the program under NAME (sim,\n"
    "                  the simulated one, is the default; openhw the USB\n"
    "                  potentiostat and microbalance), or the five driver\n"
    "                  libraries of the directory DIR (a path: with a slash)\n"
    "  --station-config FILE\n"
    "                  the station's settings file (default:\n"
    "                  $KAVRO_STATION_CONFIG, else the station's own file in the\n"
    "                  settings folder (kavro --help): kavro-station.json,\n"
    "                  kavro-openhw.json for openhw; as for the window); a refused\n"
    "                  file stops the start\n"
    "  --crystal-config FILE\n"
    "                  the crystal settings (default: kavro-crystal.json in the\n"
    "                  settings folder); a refused file stops the start\n"
    "  -h, --help      this help\n";

const char* const kExitStatus =
    "Messages go to standard error in the window's words. Exit status: 0 done;\n"
    "1 a run or a file operation failed; 2 a usage error or an input file that\n"
    "cannot be read; 130 a run interrupted by Ctrl-C (its points are saved).\n";

std::vector<KnownOption> WithCommon(std::vector<KnownOption> known) {
  for (const KnownOption& o : StationOptions()) known.push_back(o);
  known.push_back({"--help", false});
  known.push_back({"-h", false});
  return known;
}

std::vector<KnownOption> RunOptions() {
  std::vector<KnownOption> known{
      {"--out", true}, {"--txt", true}, {"--csv", true}, {"--csv-comments", false}, {"--png", true},
      {"--pdf", true}, {"--method", true}, {"--discard-journal", false}, {"--force", false}};
  for (const ParameterOption& o : ParameterOptions()) known.push_back({o.name, true});
  return WithCommon(known);
}

std::vector<KnownOption> SeriesOptions() {
  std::vector<KnownOption> known{{"--speeds", true}, {"--stem", true},    {"--rest", true},   {"--cycle", true},
                                {"--n", true},      {"--area", true},    {"--diffusion", true}, {"--conc", true},
                                {"--temp", true},   {"--json", false},   {"--csv", true},    {"--analyze", false},
                                {"--png", true},    {"--svg", true},     {"--pdf", true},
                                {"--method", true}, {"--discard-journal", false}, {"--force", false}};
  for (const ParameterOption& o : ParameterOptions()) known.push_back({o.name, true});
  return WithCommon(known);
}

std::string RunHelp() {
  std::string h =
      "Runs one measurement in the current directory exactly as Work > Run does in\n"
      "the window: kavro.ini and posta.cal are read from their folders (kavro --help)\n"
      "(defaults when absent; kavro.ini is never written), the instrument is\n"
      "claimed and released, the description gets its date and time. Progress\n"
      "goes to standard error; Ctrl-C ends the run at once, inside a step too, and\n"
      "the points measured so far are written (exit status 130).\n"
      "\n"
      "  --out FILE.kvr  the measurement file (default kavro-DATE-TIME.kvr here); an\n"
      "                  existing file is refused\n"
      "  --force         replace an existing --out file, and a measurement under\n"
      "                  --txt, --csv, --png or --pdf\n"
      "  --txt FILE.txt  also the text export\n"
      "  --csv FILE.csv  also the comma-separated values, as kavro export --csv\n"
      "  --csv-comments  with --csv: lines \"# ...\" before the header naming the\n"
      "                  station and the frequency reference\n"
      "  --png FILE.png  also the graph as the window draws it\n"
      "  --pdf FILE.pdf  also the printed report page\n"
      "  --method N      the method numbered N in the Methods menu (default: the\n"
      "                  current method of kavro.ini)\n"
      "  --discard-journal\n"
      "                  discard the journal kavro.journal of an interrupted run\n"
      "                  here; without it such a run is not replaced and this one\n"
      "                  is refused (kavro recover writes its points)\n"
      "\n"
      "Parameter options, checked as the Measurement parameters dialog checks them\n"
      "(a refused value prints the dialog's message and nothing runs):\n";
  for (const ParameterOption& o : ParameterOptions()) {
    std::string left = std::string("  ") + o.name + " " + o.value;
    if (left.size() < 26)
      left.resize(26, ' ');
    else
      left += "\n" + std::string(26, ' ');
    h += left + o.help + "\n";
  }
  return h;
}

const std::vector<Subcommand>& Subcommands() {
  static const std::string runHelp = RunHelp();
  static const std::vector<Subcommand> table{
      {"run",
       "run [--out FILE.kvr] [--txt FILE.txt] [--csv FILE.csv [--csv-comments]] [--png FILE.png] [--pdf FILE.pdf] "
       "[--method N] [--force] [parameter options]",
       runHelp.c_str(), RunOptions(), RunMeasurementCommand, RunDraws},
      {"series",
       "series --speeds LIST [--stem STEM] [--rest S] [--cycle N] [--n N] [--area CM2 | --diffusion CM2/S] "
       "[--conc MM] [--temp C] [--json] [--csv FILE.csv] [--png FILE.png] [--svg FILE.svg] "
       "[--pdf FILE.pdf] [--force] [parameter options]",
       "Runs the current method once at each sweep speed of LIST, in the order\n"
       "given, each run as kavro run makes it (its journal, progress and Ctrl-C),\n"
       "into STEM-010mVs.kvr, STEM-020mVs.kvr, ...; then prints for each speed the\n"
       "cathodic peak and the anodic peak after it (potential, net current), their\n"
       "separation, ratio and E1/2, and the fits: D (or the area) from the\n"
       "Randles-Sevcik slope of ip against sqrt(v) through the origin, the slope of\n"
       "log ip against log v, and k0 from Nicholson's psi (alpha 0.5) where the\n"
       "separation exceeds the reversible one by more than 5 mV. Ctrl-C ends the\n"
       "series; the files of the finished speeds are kept. With --analyze, the\n"
       "files named are analysed instead, each at the speed stored in it:\n"
       "  kavro series --analyze STEM-*.kvr [fit options]\n"
       "\n"
       "  --speeds LIST   sweep speeds, each checked by the sweep-speed rule and\n"
       "                  the plan before the first run: \"10, 20, 50, 100 mV/s\"\n"
       "  --stem STEM     start of the file names, a folder may lead (default\n"
       "                  series)\n"
       "  --rest S        seconds held at the begin potential between two runs, the\n"
       "                  next run holding it before its first step (default 10)\n"
       "  --cycle N       the cycle analysed (default: the last)\n"
       "  --n N           electrons (default 1)\n"
       "  --area CM2      electrode area in cm2 (default 0.1): D is fitted\n"
       "  --diffusion CM2/S  D in cm2/s instead of the area: the area is fitted\n"
       "  --conc MM       concentration in mM (default 0.07)\n"
       "  --temp C        temperature in C (default 25)\n"
       "  --json          one object in SI units: runs (file, speed, Epc, Epa, dEp,\n"
       "                  ipc, ipa, ...), randlesSevcik (slope, D or area, stderr,\n"
       "                  r2), logSlope (value, stderr, kind), k0 (m/s or null),\n"
       "                  k0Stderr, k0Speeds, k0Status\n"
       "  --csv FILE.csv  also the table as comma-separated values, SI units\n"
       "  --png FILE.png, --svg FILE.svg  also the three plots as an image\n"
       "  --pdf FILE.pdf  also the report page: table, results and plots\n"
       "  --force         replace files of these names (refused without it)\n"
       "  --method N, --discard-journal and the parameter options as for kavro run\n",
       SeriesOptions(), SeriesCommand, SeriesDraws},
      {"export", "export FILE.kvr... [-o FILE.txt] [--source microbalance|reference|difference] [--csv] "
       "[--csv-comments] [--background-from A --background-to B]",
       "Writes the text export of each measurement file, as File > Save as with the\n"
       "text filter does. Without -o, FILE.kvr goes to FILE.txt beside it.\n"
       "\n"
       "  -o FILE.txt     the text file (one input file only; also --out FILE.txt)\n"
       "  --source S      frequency source of the columns: microbalance, reference\n"
       "                  or difference (or their numbers 404, 405, 406; default:\n"
       "                  kavro.ini's choice)\n"
       "  --csv           comma-separated values instead (FILE.csv): one header row\n"
       "                  point,cycle,potential_V,current_A,frequency_Hz,\n"
       "                  delta_frequency_Hz,delta_mass_kg_per_m2,charge_C,time_s; SI\n"
       "                  units, each stored value exact; the changes from the base\n"
       "                  frequency when set (not 0), else from the first point; the\n"
       "                  mass from the crystal settings\n"
       "  --csv-comments  lines \"# ...\" before the header naming the frequency\n"
       "                  reference and the background\n"
       "  --background-from A, --background-to B  with --csv: a background\n"
       "                  stretch whose drift is taken off the frequency change and\n"
       "                  whose mean current is taken off the charge\n",
       WithCommon({{"-o", true}, {"--output", true}, {"--out", true}, {"--source", true}, {"--csv", false},
                   {"--csv-comments", false}, {"--background-from", true}, {"--background-to", true}}),
       ExportCommand, Never},
      {"info", "info FILE.kvr... [--json]",
       "Prints, for each measurement file, the number of points and cycles, the\n"
       "potential range the points cover and the method parameters stored with them.\n"
       "\n"
       "  --json          one JSON object a line for each file, numbers in SI units:\n"
       "                  file, points, cycles, measuredCycles, potentialRange (V),\n"
       "                  ignoredBytes (after the last record), parameters (read\n"
       "                  from the texts, null where one does not read) and the\n"
       "                  texts as stored\n",
       WithCommon({{"--json", false}}), InfoCommand, Never},
      {"analyze",
       "analyze FILE.kvr --from A --to B --ANALYSIS [--cycle N] [--branch B] "
       "[--background-from A --background-to B] [--json]",
       "Evaluates the stretch of points from A to B as the window's analyses do\n"
       "after a click and a Ctrl-click, and prints the read-out (\"Total charge:\n"
       "-1.344 uC\"). --ANALYSIS is one of --charge, --peak-charge, --resistance\n"
       "and --mass-per-electron.\n"
       "\n"
       "  --from A, --to B  two point numbers (1 = the first point, in the order of\n"
       "                  the text export) or two potentials with their unit\n"
       "                  (\"-150 mV\"): the nearest points, each within one\n"
       "                  potential step, of the first branch in time that holds\n"
       "                  both (a branch: the points swept one way within a cycle)\n"
       "  --cycle N       take the branch in cycle N\n"
       "  --branch B      take an anodic (rising potential) or cathodic branch\n"
       "  --background-from A, --background-to B  a background stretch (two point\n"
       "                  numbers, or two potentials on the first branch holding\n"
       "                  both): its frequency drift (Hz/s) and mean current are\n"
       "                  taken off over the stretch analysed\n"
       "  --charge        total charge; --peak-charge: above the straight baseline\n"
       "  --resistance    inverse slope of current against potential\n"
       "  --mass-per-electron  M/n from the least-squares slope of the mass change\n"
       "                  against the charge passed (Sauerbrey, with the crystal\n"
       "                  settings), with its standard error and R^2; refused (exit\n"
       "                  1) below 5 points, without charge above 20 times its\n"
       "                  resolution or a mass change above 3 times the noise\n"
       "  --json          one object: analysis, from, to, branch and cycle (for\n"
       "                  potentials), value (C, ohm or g/mol; null for an infinite\n"
       "                  resistance), unit, frequencyReference, background; for M/n\n"
       "                  also standardError, rSquared, points, massChange (kg),\n"
       "                  charge (C) and flags\n",
       WithCommon({{"--from", true},
                   {"--to", true},
                   {"--cycle", true},
                   {"--branch", true},
                   {"--background-from", true},
                   {"--background-to", true},
                   {"--charge", false},
                   {"--peak-charge", false},
                   {"--resistance", false},
                   {"--mass-per-electron", false},
                   {"--json", false}}),
       AnalyzeCommand, Never},
      {"peaks",
       "peaks FILE.kvr [--baseline-from A --baseline-to B] [--background-from A "
       "--background-to B] [--electrons N] [--current-limit I] [--json]",
       "Prints the peaks of every branch (each stretch swept one way, split at every\n"
       "vertex): potential and current from a quadratic fit around the extremum,\n"
       "the baseline's current there and the current above it (net), and for the\n"
       "cathodic peak and the first anodic peak after it E1/2 = (Epa + Epc) / 2\n"
       "and the separation. The baseline is a straight line before the wave's foot,\n"
       "or the previous wave's t^-1/2 tail carried across the vertex: the current\n"
       "the run would have given with the potential held at the vertex, from the\n"
       "diffusion sums of every current before it.\n"
       "\n"
       "  --baseline-from A, --baseline-to B  a straight baseline fitted between\n"
       "                  two potentials, on every branch that holds both\n"
       "  --background-from A, --background-to B  a background stretch whose mean\n"
       "                  current is taken off every current first\n"
       "  --electrons N   n of the couple (default 1): the windows in RT/nF and the\n"
       "                  reversible limit 56.5/n mV - 3 mV below which a pair is\n"
       "                  flagged\n"
       "  --current-limit I  the largest current the converter read (\"2 uA\"): a\n"
       "                  peak whose fit holds a point at it is flagged \"at the\n"
       "                  converter's limit\" (a file does not keep the limit)\n"
       "  --json          an array of objects: cycle, branch (anodic or cathodic),\n"
       "                  point, potential (V), current, baselineCurrent (the\n"
       "                  baseline's current at Ep), netCurrent (A), baseline,\n"
       "                  halfWavePotential and separation (V, null unpaired), flags;\n"
       "                  after a t^-1/2 tail nicholsonNetCurrent, the cross-check\n",
       WithCommon({{"--baseline-from", true}, {"--baseline-to", true}, {"--background-from", true},
                   {"--background-to", true}, {"--electrons", true}, {"--current-limit", true},
                   {"--json", false}}),
       PeaksCommand, Never},
      {"render", "render FILE.kvr [-o FILE.png] [--svg] [--size WxH] [--fit] [--view FILE.json] [--overlay FILE.kvr...]",
       "Draws the graph of a measurement file as the window draws it, with the graph\n"
       "settings of kavro.ini and the view settings of kavro-view.json, into a PNG\n"
       "file or an SVG drawing; the image holds the plot alone.\n"
       "\n"
       "  -o FILE.png     the image (default FILE.png beside FILE.kvr; also --out)\n"
       "  --svg           an SVG drawing (default FILE.svg; also for -o FILE.svg)\n"
       "  --size WxH      client area in pixels (default 1210x690, 100 to 10000 each)\n"
       "  --view FILE     the view settings of FILE instead of kavro-view.json\n"
       "  --fit           the axes fitted to the points, as Range > Fit to data\n"
       "  --overlay       the files after the first (at most 8) drawn beside it, each\n"
       "                  in its own colour and named in the legend\n",
       WithCommon({{"-o", true}, {"--output", true}, {"--out", true}, {"--size", true},
                   {"--fit", false}, {"--overlay", false}, {"--svg", false}, {"--view", true}}),
       RenderCommand, Always},
      {"print", "print FILE.kvr [-o FILE.pdf]",
       "Draws the printed report page of a measurement file, with the page setup of\n"
       "kavro.ini, into a PDF file.\n"
       "\n"
       "  -o FILE.pdf     the PDF file (default FILE.pdf beside FILE.kvr; also --out)\n",
       WithCommon({{"-o", true}, {"--output", true}, {"--out", true}}), PrintCommand, Always},
      {"recover", "recover [--out FILE.kvr] [--force]",
       "Writes the points of a run that was interrupted (a crash, a power cut, a\n"
       "kill) from its journal kavro.journal in the current directory into a\n"
       "measurement file, reads the file back, and only then removes the journal.\n"
       "Points whose values are damaged are left out and named; a journal whose\n"
       "header is damaged is refused and kept.\n"
       "\n"
       "  --out FILE.kvr  the measurement file (default kavro-DATE-TIME.kvr here,\n"
       "                  after the start of the interrupted run); an existing file\n"
       "                  is refused\n"
       "  --force         replace an existing --out file\n",
       WithCommon({{"--out", true}, {"--force", false}}), RecoverCommand, Never},
      {"station", "station [--release | --detect [--json]]",
       "Names the holders that programs which ended without releasing the station\n"
       "(killed, crashed) left on its modules; they refuse every claim until cleared.\n"
       "\n"
       "  --release       clears those holders, after naming them\n"
       "  --detect        lists the USB serial ports, one line a port: its USB id,\n"
       "                  and for a board of the station (--station openhw) what\n"
       "                  its probe found (a potentiostat's variant, hardware and\n"
       "                  firmware version and device id, a microbalance's firmware\n"
       "                  and serial number) or why it was not probed; a port\n"
       "                  another program has is left alone, a potentiostat left at\n"
       "                  0 V. The port of each kind found once (or, of several, the\n"
       "                  one named already) is written into the station's settings\n"
       "                  file, kavro-openhw.json or --station-config's\n"
       "  --json          with --detect: one JSON object a port (port, link, usb,\n"
       "                  board, device, found, variant, hardware, firmware,\n"
       "                  deviceId, serialNumber, problem; null where not known)\n",
       WithCommon({{"--release", false}, {"--detect", false}, {"--json", false}}), StationCommand, Never},
  };
  return table;
}

const Subcommand* Find(const std::string& name) {
  for (const Subcommand& s : Subcommands())
    if (name == s.name) return &s;
  return nullptr;
}

// "<lead><synopsis>" in lines that fit the terminal on `to` (80 columns
// when it is none and COLUMNS does not say): broken between the bracketed
// options, the lines after the first indented under the subcommand's first
// option.
std::string SynopsisLines(const std::string& lead, const std::string& synopsis, std::FILE* to) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string part;
  for (char ch : synopsis) {
    if (ch == ' ' && depth == 0) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      continue;
    }
    depth += ch == '[' ? 1 : ch == ']' ? -1 : 0;
    part += ch;
  }
  if (!part.empty()) parts.push_back(part);
  if (parts.empty()) return lead + "\n";
  const std::string indent(lead.size() + parts[0].size() + 1, ' ');
  return FilledLines(parts, lead, indent, TerminalColumns(fileno(to)));
}

// In the form of GNU programs' help ("Usage:", "  or:", a blank line
// before a list of terms and a two-blank gap before their texts), which
// help2man turns into the manual page.
void PrintOverview(std::FILE* out) {
  std::fputs("Usage: kavro [--station NAME|DIR] [--station-config FILE] [FILE.kvr]\n", out);
  for (const Subcommand& s : Subcommands()) std::fputs(SynopsisLines("  or:  kavro ", s.synopsis, out).c_str(), out);
  std::fputs(
      "  or:  kavro SUBCOMMAND --help\n"
      "  or:  kavro --version\n"
      "  or:  kavro --paths\n"
      "\n"
      "Without a subcommand Kavro opens its window, on FILE.kvr when one is named\n"
      "(a measurement file, as File > Open reads it). The subcommands work without a\n"
      "display, on the same settings files, station, sweep and files as the window:\n"
      "\n"
      "  run      run one measurement and write its files\n"
      "  export   text export of measurement files\n"
      "  info     points, cycles, potential range and parameters of measurement files\n"
      "  analyze  an analysis of the points between two points or potentials\n"
      "  peaks    the peaks of every branch, paired for E1/2 and the separation\n"
      "  series   a method at several sweep speeds, and the scan-rate fits\n"
      "  render   the graph of a measurement file as a PNG image\n"
      "  print    the report page of a measurement file as a PDF file\n"
      "  recover  the measurement of an interrupted run from its journal\n"
      "  station  holders left by programs that ended without releasing\n"
      "\n"
      "Every subcommand takes --station NAME|DIR, --station-config FILE and -h/--help.\n"
      "Kavro's own files are in the start folder when it holds any of them, else\n"
      "in $XDG_CONFIG_HOME/kavro/ and $XDG_DATA_HOME/kavro/; --paths names them.\n",
      out);
  std::fputs(kExitStatus, out);
}

void PrintSubcommandHelp(const Subcommand& s) {
  std::printf("%s\n%s\nCommon options:\n%s\n%s", SynopsisLines("usage: kavro ", s.synopsis, stdout).c_str(), s.help,
              kCommon, kExitStatus);
}

// A file to open the window on (a file manager's `kavro %f`): a word that
// is no option, subcommand or "help", and ends in .kvr (in any case: the
// window then says when it cannot be read) or names an existing file. A
// mistyped subcommand stays a usage error.
bool IsMeasurementFileArgument(const char* arg) {
  if (arg[0] == '-' || arg[0] == '\0' || Find(arg) || std::strcmp(arg, "help") == 0) return false;
  const std::size_t n = std::strlen(arg);
  if (n > 4 && strcasecmp(arg + n - 4, ".kvr") == 0) return true;
  struct stat st;
  return stat(arg, &st) == 0 && S_ISREG(st.st_mode);
}

// The words after the program's name.
std::vector<std::string> Words(int argc, char** argv) { return {argv + std::min(argc, 1), argv + argc}; }

}  // namespace

int UsageError(const std::string& subcommand, const std::string& message) {
  CliTerminal::Standard().Message(message);
  const Subcommand* s = Find(subcommand);
  if (s)
    std::fputs(SynopsisLines("usage: kavro ", s->synopsis, stderr).c_str(), stderr);
  else
    std::fputs("usage: kavro [--station NAME|DIR] [--station-config FILE] [FILE.kvr]\n"
               "       kavro SUBCOMMAND ... (kavro --help)\n",
               stderr);
  return kExitUsage;
}

CliSession::CliSession() : terminal_(CliTerminal::Standard()), notices_(terminal_) {}

CliSession::~CliSession() = default;

bool CliSession::Start(const std::string& stationDirectory, const std::string& stationSettings,
                       const std::string& crystalSettings) {
  std::string error;
  bound_ = BindStation(stationDirectory, stationSettings, error);
  if (!bound_) {
    terminal_.Message(error);
    return false;
  }
  wb_.crystalSettingsFile = crystalSettings;
  StartWorkbench(wb_, bound_->station(), notices_);
  // Numbers from the crystal would be wrong without word: a refused file
  // (reported) stops the subcommand.
  if (wb_.crystalRefused) return false;
  startDerived_ = wb_.derived;
  return true;
}

bool IsWindowInvocation(int argc, char** argv) {
  ParsedArguments a;
  std::string error;
  // A refused option is the command line's usage error.
  if (!ParseArguments(Words(argc, argv), StationOptions(), a, error)) return false;
  return a.files.empty() || (a.files.size() == 1 && IsMeasurementFileArgument(a.files[0].c_str()));
}

namespace {

// Qt's own notes (the runtime directory, the offscreen platform's limits)
// would mix with the program's messages on standard error; only its
// errors are passed on.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "kavro: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

// The folders decided at start and each of the program's files in them,
// "(absent)" after one not written yet.
static void PrintProgramPaths(CliSession& s) {
  const ProgramFolders& f = s.wb().folders;
  if (f.startFolder)
    std::printf("The start folder keeps Kavro's files: %s\n", f.config.c_str());
  else
    std::printf("The start folder holds none of Kavro's files.\nSettings: %s\nCalibration and journal: %s\n",
                f.config.c_str(), f.data.c_str());
  for (const ProgramFile& file : ProgramFiles(s.wb(), s.station())) {
    struct stat st;
    const bool there = lstat(file.path.c_str(), &st) == 0;
    std::printf("  %s: %s%s\n", file.what, file.path.c_str(), there ? "" : " (absent)");
  }
}

int RunCommandLine(int argc, char** argv) {
  // The station options may also come before the subcommand, and
  // --version and --help instead of one.
  const std::vector<std::string> words = Words(argc, argv);
  std::vector<KnownOption> leadingOptions = StationOptions();
  leadingOptions.insert(leadingOptions.end(),
                        {{"--version", false}, {"--paths", false}, {"--help", false}, {"-h", false}});
  ParsedArguments top;
  std::string error;
  if (!ParseLeadingOptions(words, leadingOptions, top, error)) return UsageError("", error);
  if (top.Flag("--version")) {
    std::printf("kavro %s\n", KAVRO_VERSION);
    return kExitDone;
  }
  const std::string word = top.files.empty() ? std::string() : top.files[0];
  if (top.Flag("--help") || top.Flag("-h") || word == "help") {
    const Subcommand* s = word == "help" && top.files.size() > 1 ? Find(top.files[1]) : nullptr;
    if (s)
      PrintSubcommandHelp(*s);
    else
      PrintOverview(stdout);
    return kExitDone;
  }
  if (top.Flag("--paths")) {
    if (!top.files.empty()) return UsageError("", "--paths takes no subcommand");
    qInstallMessageHandler(QuietQtMessages);
    QCoreApplication app(argc, argv);
    NameApplication();
    CliSession session;
    if (!session.Start(top.Value("--station"), top.Value("--station-config"), top.Value("--crystal-config")))
      return kExitFailed;
    PrintProgramPaths(session);
    return kExitDone;
  }
  if (top.files.empty()) return UsageError("", "a subcommand is needed");
  const Subcommand* sub = Find(word);
  if (!sub) {
    return UsageError("", !word.empty() && word[0] == '-' ? "unknown option " + word
                                                           : "unknown subcommand " + word);
  }
  // The subcommand reads the leading options as its own: the words before
  // it (without a "--" that ended them) and those after it.
  std::vector<std::string> args(words.begin(), words.end() - std::ptrdiff_t(top.files.size()));
  if (!args.empty() && args.back() == "--") args.pop_back();
  args.insert(args.end(), top.files.begin() + 1, top.files.end());
  ParsedArguments a;
  if (!ParseArguments(args, sub->options, a, error)) return UsageError(sub->name, error);
  if (a.Flag("--help") || a.Flag("-h")) {
    PrintSubcommandHelp(*sub);
    return kExitDone;
  }
  if (a.Has("--station") && a.Value("--station").empty())
    return UsageError(sub->name, "--station needs a directory");
  if (a.Has("--station-config") && a.Value("--station-config").empty())
    return UsageError(sub->name, "--station-config needs a file");
  if (a.Has("--crystal-config") && a.Value("--crystal-config").empty())
    return UsageError(sub->name, "--crystal-config needs a file");

  qInstallMessageHandler(QuietQtMessages);
  // Nothing is shown: pages are drawn on an offscreen platform, whatever
  // display there may be.
  std::unique_ptr<QCoreApplication> app;
  if (sub->drawsPages(a)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  NameApplication();
  CliSession session;
  if (!session.Start(a.Value("--station"), a.Value("--station-config"),
                     a.Value("--crystal-config")))
    return kExitFailed;
  return sub->handler(a, session);
}

}  // namespace kavro

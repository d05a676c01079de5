// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro export`, `info`, `render` and `print`: the window's file work on
// files named on the command line.
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSize>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Cli.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "graph/Graph.h"
#include "report/ReportPage.h"
#include "session/MeasurementWork.h"
#include "session/ProgramFiles.h"

namespace kavro {

namespace {

// Carries out the subcommands that work on whole files: each checks its options and output names,
// loads a measurement into the session's one workbench, and writes text, CSV, an image, a PDF or a
// summary from it. Output names are settled before the first Load, so a refused name costs no work
// and leaves the target as it was. Each Load puts a new measurement in the place of the last, so
// results must be used before the next file is read. Load and OutputRefused report a failure
// themselves, and their callers only pass on the exit code. An unreadable input gives kExitUsage,
// a failed write kExitFailed.
constexpr int kDefaultWidth = 1210, kDefaultHeight = 690;  // the window's first client area
// The bounds hold for each side separately. RenderCommand's message spells out the same two
// numbers and has to change with them.
constexpr int kMinSide = 100, kMaxSide = 10000;
// Far above a one-page report of the largest measurement.
constexpr std::size_t kMaxReportBytes = std::size_t(256) << 20;

// The graph's status fields and commands have no window to go to.
class NoHost : public GraphHost {
 public:
  void SetStatus(int, const QString&) override {}
  void PerformCommand(Command) override {}
};

// FILE.kvr -> FILE.<extension> beside it; any other name gets it added.
std::string Beside(const std::string& input, const std::string& extension) {
  std::string stem = input;
  const std::string name = FileNameOf(input);
  // The dot is looked for in the file name alone, so one in a folder's name does not count:
  // "run.1/m" becomes "run.1/m.txt". Whatever follows the last dot is cut, so "m.dat" becomes
  // "m.txt" too. A leading dot does not start an extension: ".kvr" becomes ".kvr.txt".
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
    stem = input.substr(0, input.size() - (name.size() - dot));
  return stem + "." + extension;
}

// The output file's option has three names: -o, and --output and --out as
// `kavro run` and `kavro recover` spell theirs.
constexpr const char* kOutputNames[] = {"-o", "--output", "--out"};

// Gives the first name present in the table's order, or an empty string, which callers take as no
// output named. They run OutputTwice first, so the order decides nothing for them.
std::string Output(const ParsedArguments& a) {
  for (const char* name : kOutputNames)
    if (a.Has(name)) return a.Value(name);
  return {};
}

// More than one of the output's names given.
bool OutputTwice(const ParsedArguments& a) {
  // Counts different names, not how often a single one was repeated.
  int given = 0;
  for (const char* name : kOutputNames) given += a.Has(name) ? 1 : 0;
  return given > 1;
}
constexpr const char* kOutputTwice = "-o, --output and --out name one file: give it once";

// The one input of render and print, and its output name.
bool OneInput(CliSession& s, const ParsedArguments& a, const char* subcommand, const char* extension,
              std::string& input, std::string& output, int& status) {
  // On false the message is out and status holds the exit code, so the caller returns it at once.
  // On true both input and output are filled in, and status is left alone.
  if (OutputTwice(a)) {
    status = UsageError(subcommand, kOutputTwice);
    return false;
  }
  if (a.files.size() != 1) {
    status = UsageError(subcommand, a.files.empty() ? "no measurement file given"
                                                    : "one measurement file at a time");
    return false;
  }
  input = a.files.front();
  output = Output(a).empty() ? Beside(input, extension) : Output(a);
  // Compared as files, not as text, and ahead of the general check, so that the message can name
  // the measurement that would be lost. That is why OutputRefused gets an empty list of inputs
  // below.
  if (SameFile(output, input)) {
    status = UsageError(subcommand, "the output would replace the measurement file " + input);
    return false;
  }
  return !OutputRefused(s, subcommand, "", output, {}, ExistingOutput::MeasurementKept, false, status);
}

bool ParseSize(const std::string& text, QSize& size) {
  // "1210x690" splits at index 4 into 1210 and 690. A blank anywhere refuses the text, whatever
  // ConvertInteger would accept, so "800 x600" fails. On false, size is unchanged.
  const std::size_t x = text.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !ConvertInteger(text.substr(0, x), w) ||
      !ConvertInteger(text.substr(x + 1), h) || text.find(' ') != std::string::npos)
    return false;
  // The bounds are tested while the numbers are still long, so the narrowing to int below cannot
  // overflow.
  if (w < kMinSide || w > kMaxSide || h < kMinSide || h > kMaxSide) return false;
  size = QSize(int(w), int(h));
  return true;
}

// With a divisor of 0.001, one decimal and the unit mV, a value of 0.15 reads "150.0 mV".
std::string Axis(long double value, const AxisScale& axis) {
  return FormatFixed(value / axis.divisor, axis.decimals) + " " + axis.unitText;
}

// Prints the stored texts byte for byte, without the conversion InfoJson makes. The range uses the
// axis in wb.derived, which may still be the start's if the file's own text did not parse.
void PrintInfo(const std::string& path, const Workbench& wb) {
  const PointCollection& points = wb.measurement.points;
  const MethodParameters& p = wb.parameters;
  const DerivedQuantities& d = wb.derived;
  std::printf("%s\n", path.c_str());
  std::printf("  Points: %zu\n", points.size());
  if (wb.measurement.ignoredBytes > 0)
    std::printf("  Ignored: %llu bytes after the method record\n",
                static_cast<unsigned long long>(wb.measurement.ignoredBytes));
  int highestCycle = 0;
  long double low = 0, high = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    highestCycle = std::max(highestCycle, int(points[k].cycle));
    // The first point sets both ends. Starting from the zeros above would stretch a range of 0.2
    // to 0.5 V down to 0.
    low = k ? std::min<long double>(low, points[k].potential) : points[k].potential;
    high = k ? std::max<long double>(high, points[k].potential) : points[k].potential;
  }
  // The first number is the method's setting; the second is the highest cycle found in the points,
  // 0 if there are none. The two can differ.
  std::printf("  Cycles: %d (measured: %d)\n", int(p.cycles), highestCycle);
  // Without points, low and high are still their initial zeros, which must not be shown as a
  // measured range.
  if (points.empty())
    std::printf("  Potential range: none\n");
  else
    std::printf("  Potential range: %s .. %s\n", Axis(low, d.potentialAxis).c_str(),
                Axis(high, d.potentialAxis).c_str());
  std::printf("  Potentials: begin %s, max %s, min %s, end %s [%s]\n",
              p.beginPotentialText.str().c_str(), p.maxPotentialText.str().c_str(),
              p.minPotentialText.str().c_str(), p.endPotentialText.str().c_str(),
              p.potentialUnitText.str().c_str());
  std::printf("  Current axis: %s .. %s\n", p.currentMinText.str().c_str(),
              p.currentMaxText.str().c_str());
  std::printf("  Frequency axis: %s .. %s\n", p.frequencyMinText.str().c_str(),
              p.frequencyMaxText.str().c_str());
  std::printf("  Sweep speed: %s\n", p.sweepSpeedText.str().c_str());
  std::printf("  Potential step: %s mV\n", FormatFixed(p.potentialStep * 1000, 1).c_str());
  std::printf("  Electrodes: %d\n", int(p.electrodes));
  std::printf("  Base frequency: %s\n", p.baseFrequencyText.str().c_str());
  std::printf("  Frequency reference: %s\n", ReferenceFrequency(points, d.baseFrequency).Text().c_str());
  // The description's lines are separated by CR LF.
  std::string description = p.description.str();
  std::printf("  Description:\n");
  std::size_t start = 0;
  // For "a\r\nb" the pieces are at 0 to 1 and 3 to 4; start then becomes 6, past the size of 4,
  // and the loop ends. A line break at the very end adds no blank line, and an empty description
  // prints none.
  while (start < description.size()) {
    std::size_t end = description.find("\r\n", start);
    if (end == std::string::npos) end = description.size();
    std::printf("    %s\n", description.substr(start, end - start).c_str());
    start = end + 2;
  }
}

using Json = nlohmann::ordered_json;

// The stored 8-bit texts are Latin-1; JSON is UTF-8.
Json Text(const std::string& latin1) { return QString::fromLatin1(latin1.data(), qsizetype(latin1.size())).toStdString(); }

// Null marks a value that could not be read, which a 0 would hide.
Json Number(std::optional<long double> v) { return v ? Json(double(*v)) : Json(nullptr); }

// AnalyzeCommand writes the same two source strings and keys in its own JSON; change them together
// so that scripts can treat both outputs alike.
Json FrequencyReferenceJson(const FrequencyReference& r) {
  return {{"source", r.fromBase ? "base frequency" : "first point"}, {"frequency", double(r.frequency)}};
}

// When the texts did not parse, the axis is not looked at, whatever it holds.
Json Range(bool parsed, const AxisScale& axis) {
  return parsed ? Json{{"min", double(axis.min)}, {"max", double(axis.max)}} : Json(nullptr);
}

// One object a file, for scripts: every number in SI units, each read from
// the file's own texts (null where a text does not read, never a value of
// the settings in use), beside the texts as stored.
Json InfoJson(const std::string& path, const Workbench& wb) {
  const PointCollection& points = wb.measurement.points;
  const MethodParameters& p = wb.parameters;
  int highestCycle = 0;
  // Stays null for a measurement without points, where there is no lowest or highest potential.
  Json range = nullptr;
  if (!points.empty()) {
    long double low = points[0].potential, high = points[0].potential;
    for (const MeasurePoint& point : points) {
      highestCycle = std::max(highestCycle, int(point.cycle));
      low = std::min<long double>(low, point.potential);
      high = std::max<long double>(high, point.potential);
    }
    range = Json{{"min", double(low)}, {"max", double(high)}};
  }
  // A fresh object takes the parsed values. wb.derived will not do here, because it can still
  // carry the start's numbers where a text of the file failed to parse.
  DerivedQuantities d;
  // The potentials are derived together and share one result: if that fails, all four become null,
  // even if some of the texts could be read alone.
  const bool potentials = DerivePotentials(PotentialTexts::Of(p), d);
  auto potential = [&](long double v) { return potentials ? Json(double(v)) : Json(nullptr); };
  const bool current = ParseCurrentRange(p.currentMinText.str(), p.currentMaxText.str(), d.currentAxis);
  const bool frequency =
      ParseFrequencyRange(p.frequencyMinText.str(), p.frequencyMaxText.str(), d.frequencyAxis);
  long double speed = 0, base = 0;
  // The zeros above do not show whether the text was read, so the returned flag decides between
  // number and null.
  const bool speedRead = ParseSweepSpeed(p.sweepSpeedText.str(), speed);
  const bool baseRead = ParseFrequency(p.baseFrequencyText.str(), base);
  Json parameters = {
      {"beginPotential", potential(d.beginPotential)},
      {"maxPotential", potential(d.maxPotential)},
      {"minPotential", potential(d.minPotential)},
      {"endPotential", potential(d.endPotential)},
      {"sweepSpeed", Number(speedRead ? std::optional(speed) : std::nullopt)},
      {"potentialStep", double(p.potentialStep)},
      {"cycles", int(p.cycles)},
      {"electrodes", int(p.electrodes)},
      {"currentAxis", Range(current, d.currentAxis)},
      {"frequencyAxis", Range(frequency, d.frequencyAxis)},
      {"baseFrequency", Number(baseRead ? std::optional(base) : std::nullopt)},
      {"description", Text(p.description.str())}};
  // The conversion in Text is needed for more than looks: the JSON library's dump() throws on a
  // string that is not valid UTF-8, and a single Latin-1 byte above 127, such as a micro sign, is
  // enough to make it so.
  Json texts = {{"currentMin", Text(p.currentMinText.str())},
                {"currentMax", Text(p.currentMaxText.str())},
                {"beginPotential", Text(p.beginPotentialText.str())},
                {"minPotential", Text(p.minPotentialText.str())},
                {"maxPotential", Text(p.maxPotentialText.str())},
                {"endPotential", Text(p.endPotentialText.str())},
                {"potentialUnit", Text(p.potentialUnitText.str())},
                {"frequencyMin", Text(p.frequencyMinText.str())},
                {"frequencyMax", Text(p.frequencyMaxText.str())},
                {"sweepSpeed", Text(p.sweepSpeedText.str())},
                {"baseFrequency", Text(p.baseFrequencyText.str())}};
  return Json{{"file", Text(path)},
              {"points", points.size()},
              {"cycles", int(p.cycles)},
              {"measuredCycles", highestCycle},
              {"potentialRange", range},
              {"ignoredBytes", wb.measurement.ignoredBytes},
              {"frequencyReference", FrequencyReferenceJson(ReferenceFrequency(points, wb.derived.baseFrequency))},
              {"parameters", parameters},
              {"texts", texts}};
}

}  // namespace

// Shared by the subcommands that read a measurement. On false the reason has been told already, so
// the caller only picks its exit code. The derived values are reset before the read; otherwise, in
// a run over several files, a text that does not parse would leave the previous file's number in
// use.
bool Load(CliSession& s, const std::string& path) {
  Workbench& wb = s.wb();
  // A text of the file that does not parse keeps the start's number (the
  // measurement in memory goes once the file reads).
  wb.derived = s.startDerived();
  std::string error;
  if (ReadMeasurementInto(wb, s.journal(), path, error)) return true;
  s.Tell(error);
  return false;
}

// True means refused: the message has been given and status set. False leaves status alone. The
// option's name is put before the path in the message unless it is empty.
bool OutputRefused(CliSession& s, const std::string& subcommand, const std::string& option, const std::string& path,
                   const std::vector<std::string>& inputs, ExistingOutput kept, bool force, int& status) {
  const std::string named = (option.empty() ? std::string() : option + " ") + path + ": ";
  // Made regardless of force, which lifts only the tests of an existing file below. The first
  // reason found is the one reported.
  std::string why = ProtectedOutputReason(s.wb(), s.station(), path, inputs);
  // A link the writer will refuse to follow is left to it (its message).
  std::string target, refused;
  if (why.empty() && !force && ResolveForWriting(path, target, refused)) {
    struct stat st {};
    // With AnyKept an existing regular file is enough to refuse; a device or pipe passes this
    // test. Otherwise the target is refused only if it holds a measurement.
    if (kept == ExistingOutput::AnyKept && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      why = "the file exists; give another name, or --force to replace it";
    else if (HoldsMeasurement(path))
      why = "the file holds a measurement, which is not replaced; give another name";
  }
  if (why.empty()) return false;
  // A test for the start of the text: reasons beginning with "it is " carry no advice yet, while
  // the two set above begin differently and already end with it.
  if (why.rfind("it is ", 0) == 0) why += "; give another name";
  status = UsageError(subcommand, named + why);
  return true;
}

// The output may be written: it reaches none of the program's own files.
bool OutputAllowed(CliSession& s, const std::string& path) {
  // Narrower than OutputRefused: it makes only the check for protected files and yields no exit
  // code. The functions that write an image or a report call it themselves, so the check holds
  // whoever calls them.
  const std::string why = ProtectedOutputReason(s.wb(), s.station(), path);
  if (why.empty()) return true;
  s.Tell("Cannot write " + path + ": " + why + ".");
  return false;
}

bool RenderGraphFile(CliSession& s, const std::string& path, const QSize& requested, bool fit, bool svg) {
  if (!OutputAllowed(s, path)) return false;
  // A default-constructed QSize is invalid, which is how RenderCommand passes on that no --size
  // was given.
  const QSize size = requested.isValid() ? requested : QSize(kDefaultWidth, kDefaultHeight);
  Workbench& wb = s.wb();
  NoHost host;
  // The graph is given pointers into the session's workbench and a reference to the host, so both
  // have to outlive it. The host is declared first and is therefore destroyed last.
  Graph graph(GraphSources{&wb.measurement.points, &wb.derived, &wb.parameters, &wb.displaySettings,
                           &wb.run.latestFrequency, &wb.run.timePerPoint, &wb.crystal, &wb.view,
                           &wb.overlays, &wb.measurement.fileName},
              host);
  // As in the window: set up at its first size, then the size rule. The
  // image holds the plot alone, without the window's toolbar row.
  graph.SetUp(size.width(), size.height());
  graph.OnSize(size.width(), size.height());
  if (fit) graph.FitToData();
  std::string reason;
  // The reason is filled in by the failing export and is meant only for the message below.
  if (graph.ExportImage(path, svg ? ImageKind::Svg : ImageKind::Png, reason)) return true;
  s.Tell("Cannot write " + path + ": " + reason);
  return false;
}

bool PrintReportFile(CliSession& s, const std::string& path) {
  if (!OutputAllowed(s, path)) return false;
  // The page is drawn into a scratch file of the temporary folder and
  // reaches the target through the safe writer, as the measurement and the
  // text do: an earlier file is replaced only by a whole report, a link is
  // followed to the file it names, a device is written in place.
  ScratchFile scratch;
  std::string reason;
  if (!scratch.Create(QDir::tempPath().toStdString(), "report.pdf", reason)) {
    s.Tell("Cannot write " + path + ": the report cannot be made: " + reason);
    return false;
  }
  const Workbench& wb = s.wb();
  const Measurement& m = wb.measurement;
  // The values are matched to the fields by position, so their order must follow the declaration
  // of ReportInput.
  const ReportInput input{wb.displaySettings.pageSetup,
                          wb.parameters,
                          wb.derived,
                          m.fileName,
                          m.untitled,
                          m.points,
                          DisplayName(s.station().services),
                          &wb.crystal};
  // A failure here leaves the target untouched, since until now only the scratch file has been
  // written.
  if (!WriteReportPdf(scratch.path(), input, reason)) {
    s.Tell("Cannot write " + path + ": the report cannot be made: " + reason);
    return false;
  }
  std::vector<uint8_t> page;
  // The write runs only after a read that ended in Ok, so a failed read does not touch the target
  // either. The read is limited to 256 << 20, that is 268435456 bytes. Both calls explain a
  // failure in the same reason, which the message below uses.
  if (ReadFileStart(scratch.path(), kMaxReportBytes, page, reason) == ReadStatus::Ok &&
      WriteFileSafely(path, page.data(), page.size(), reason))
    return true;
  s.Tell("Cannot write " + path + ": " + reason);
  return false;
}

// Names are compared exactly, upper and lower case included. "405" matches none of them, is
// converted to a number and goes to FrequencySourceStoredAs, whose answer is passed on.
std::optional<FrequencySource> FrequencySourceNamed(const std::string& given) {
  static constexpr std::pair<const char*, FrequencySource> kNames[] = {
      {"microbalance", FrequencySource::Microbalance},
      {"reference", FrequencySource::Reference},
      {"difference", FrequencySource::Difference}};
  for (const auto& [name, source] : kNames)
    if (given == name) return source;
  long number = 0;
  // The blank is tested separately, so "404 " is refused whatever ConvertInteger makes of it.
  if (!ConvertInteger(given, number) || given.find(' ') != std::string::npos) return std::nullopt;
  return FrequencySourceStoredAs(number);
}

// Works in two passes: the first settles and checks every target, the second loads and writes file
// by file.
int ExportCommand(const ParsedArguments& a, CliSession& s) {
  Workbench& wb = s.wb();
  if (a.files.empty()) return UsageError("export", "no measurement file given");
  if (OutputTwice(a)) return UsageError("export", kOutputTwice);
  const std::string output = Output(a);
  // With several inputs, one output name would have each export replace the one before.
  if (!output.empty() && a.files.size() > 1)
    return UsageError("export", "-o names one text file: give one measurement file with it");
  if (a.Has("--source")) {
    const std::optional<FrequencySource> source = FrequencySourceNamed(a.Value("--source"));
    if (!source)
      return UsageError("export", "--source is microbalance, reference or difference (404, 405 or 406)");
    wb.displaySettings.frequencySource = *source;
  }
  const bool csv = a.Flag("--csv");
  // The plain text export uses none of these options, so they are refused instead of being
  // silently ignored.
  if (!csv && (a.Flag("--csv-comments") || a.Has("--background-from") || a.Has("--background-to")))
    return UsageError("export", "--csv-comments and a background stretch go with --csv");
  // Every target is checked before the first is written: an export must
  // not replace a file that a later one of the same command reads.
  std::vector<std::string> targets;
  // Each target is held against all the inputs, not just its own. Given a.kvr and a.txt, the
  // export of the first would land on the second before that one is read.
  for (const std::string& input : a.files) {
    const std::string target = output.empty() ? Beside(input, csv ? "csv" : "txt") : output;
    // Compared as files: "./m.kvr", a full path or a link reach m.kvr too.
    for (const std::string& other : a.files)
      if (SameFile(target, other)) {
        // The other file is named only if it is written differently from the input, so that the
        // message does not give the same name twice.
        s.terminal().Message(input + ": the text export would replace the measurement file" +
                             (other == input ? std::string() : " " + other));
        return kExitUsage;
      }
    if (int status = 0; OutputRefused(s, "export", "", target, {}, ExistingOutput::MeasurementKept, false, status))
      return status;
    // Pushed once for each input and in the same order; the second pass relies on this to find the
    // target by index.
    targets.push_back(target);
  }
  bool unreadable = false, failed = false;
  for (std::size_t k = 0; k < a.files.size(); ++k) {
    const std::string& input = a.files[k];
    const std::string& target = targets[k];
    // A file that cannot be read is passed over and remembered, so the remaining files are still
    // exported.
    if (!Load(s, input)) {
      unreadable = true;
      continue;
    }
    std::optional<Background> background;
    std::string error;
    // Resolved anew for each file, because the same potentials fall on other points in another
    // measurement. Unlike an unreadable file, an error here ends the command, and files written
    // earlier stay.
    if (!ResolveBackground(a, wb, std::nullopt, background, error)) return UsageError("export", input + ": " + error);
    CsvOptions options;
    // Points at this turn's local value, which lives until the write below is done.
    options.background = background ? &*background : nullptr;
    options.comments = a.Flag("--csv-comments");
    std::string reason;
    if (csv ? WriteCsvExportOf(wb, s.station(), target, options, reason)
            : WriteTextExportOf(wb, s.station(), target, reason)) {
      std::printf("Wrote %s\n", target.c_str());
    } else {
      s.Tell(reason);
      failed = true;
    }
  }
  std::fflush(stdout);
  // If both happened, the unreadable input decides the exit code over the failed write.
  return unreadable ? kExitUsage : failed ? kExitFailed : kExitDone;
}

int InfoCommand(const ParsedArguments& a, CliSession& s) {
  if (a.files.empty()) return UsageError("info", "no measurement file given");
  const bool json = a.Flag("--json");
  bool unreadable = false;
  // With --json each file gives one object on a line of its own, as dump() without an indent adds
  // no line breaks. An unreadable file gives no line, so output lines should be matched by their
  // "file" key and not by position.
  for (const std::string& input : a.files) {
    if (!Load(s, input)) {
      unreadable = true;
      continue;
    }
    if (json)
      std::printf("%s\n", InfoJson(input, s.wb()).dump().c_str());
    else
      PrintInfo(input, s.wb());
  }
  std::fflush(stdout);
  return unreadable ? kExitUsage : kExitDone;
}

int RenderCommand(const ParsedArguments& a, CliSession& s) {
  std::string input, output;
  int status = 0;
  // With --overlay every file after the first is drawn beside it.
  ParsedArguments first = a;
  std::vector<std::string> overlays;
  // The overlays are taken out of a copy of the arguments, so that OneInput sees a single file.
  // Without the flag, a second file is refused there as usual.
  if (a.Flag("--overlay")) {
    if (a.files.size() < 2) return UsageError("render", "--overlay needs the files to overlay");
    // The first file is the drawing's own measurement and does not count towards the limit.
    if (a.files.size() - 1 > kMaxOverlays)
      return UsageError("render", "at most " + std::to_string(kMaxOverlays) + " files are overlaid");
    overlays.assign(a.files.begin() + 1, a.files.end());
    first.files.resize(1);
  }
  // An output that holds a measurement (an overlay's file too) is refused.
  // --svg, or an output named .svg: an SVG drawing.
  const bool svg = a.Flag("--svg") || ImageKindOf(Output(a), ImageKind::Png) == ImageKind::Svg;
  // The kind of image is settled before this call, because it supplies the extension when no
  // output is named.
  if (!OneInput(s, first, "render", svg ? "svg" : "png", input, output, status)) return status;
  // Needed once the final name is known: "--svg -o plot.png" asks for two kinds at once and is
  // refused, while without -o the name already ends in .svg.
  if (a.Flag("--svg") && ImageKindOf(output, ImageKind::Png) == ImageKind::Png)
    return UsageError("render", "--svg writes an SVG drawing, not " + output);
  // Stays invalid without --size, and RenderGraphFile then uses the default size.
  QSize size;
  if (a.Has("--size") && !ParseSize(a.Value("--size"), size))
    return UsageError("render", "--size is WxH, each from 100 to 10000 pixels");
  if (!Load(s, input)) return kExitUsage;
  if (a.Has("--view")) {
    // The view settings of that file instead of kavro-view.json here.
    std::string error;
    // Read into a separate object and copied to the session only when loaded, so a failed read
    // does not leave half-changed settings in use.
    ViewSettings view;
    const LoadResult read = LoadViewSettings(a.Value("--view"), view, error);
    if (read != LoadResult::Loaded) {
      s.Tell(read == LoadResult::Absent ? a.Value("--view") + ": no such file" : error);
      return kExitUsage;
    }
    s.wb().view = view;
  }
  // Emptied first so that only the files named in this command are drawn beside the measurement.
  // The first overlay that cannot be read ends the command before an image is written.
  s.wb().overlays.clear();
  for (const std::string& overlay : overlays)
    if (std::string reason; !ReadOverlayInto(s.wb(), overlay, reason)) {
      s.Tell(reason);
      return kExitUsage;
    }
  if (!RenderGraphFile(s, output, size, a.Flag("--fit"), svg)) return kExitFailed;
  std::printf("Wrote %s\n", output.c_str());
  return kExitDone;
}

int PrintCommand(const ParsedArguments& a, CliSession& s) {
  std::string input, output;
  int status = 0;
  // Settles the output's name before the measurement is read; PrintReportFile then repeats the
  // check for protected files just before it starts the report.
  if (!OneInput(s, a, "print", "pdf", input, output, status)) return status;
  if (!Load(s, input)) return kExitUsage;
  if (!PrintReportFile(s, output)) return kExitFailed;
  std::printf("Wrote %s\n", output.c_str());
  return kExitDone;
}

}  // namespace kavro

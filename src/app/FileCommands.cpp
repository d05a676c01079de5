// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Save and Save as: the measurement file and the text export through
// the file dialogs.

#include <sys/stat.h>

#include <QFile>

#include "app/Commands.h"
#include "app/Messages.h"
#include "app/ProgramFiles.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "data/TextExport.h"
#include "analysis/Analysis.h"
#include "export/CsvExport.h"
#include "graph/Graph.h"
#include "resources/StatusField.h"

namespace kavro {

namespace {

// The filter descriptions differ in their blanks, as the user has always
// seen them.
const char* const kOpenFilter = "Measuring data   (*.kvr)";
const char* const kSaveFilter = "Measuring data  (*.kvr)";
const char* const kTextFilter = "Text file data      (*.txt)";
const char* const kCsvFilter = "Comma-separated values (*.csv)";
constexpr int kMeasurementFilter = 1;
constexpr int kTextExportFilter = 2;
constexpr int kCsvExportFilter = 3;
// Room a measurement save asks for: the parameter item and its header.
constexpr uint64_t kSaveFreeSpace = 1244;

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString DisplayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

FileRequest Request(const Context& c) {
  FileRequest r;
  r.initialDirectory = DisplayPath(c.wb.displaySettings.dataDirectory.str());
  r.defaultExtension = QStringLiteral("kvr");
  return r;
}

// The chosen file's directory is remembered for the next dialog; the
// process's current directory stays where it was.
void RememberDirectory(Context& c, const std::string& path) {
  c.wb.displaySettings.dataDirectory.set(DirectoryOf(path));
}

void SetTitled(Context& c, const std::string& path) {
  Measurement& m = c.wb.measurement;
  m.fileName = FileNameOf(path);
  m.filePath = path;
  m.untitled = false;
  m.dataModified = false;
  m.savedParameters = c.wb.parameters;
  c.shell.SetCaption(QStringLiteral("Kavro - [") + DisplayPath(m.fileName) + QStringLiteral("]"));
}

// Why `needed` bytes cannot be written at `path`, as the message says it;
// empty when they can. A protected file or a folder that is not there or
// may not be written is named as such; message 4 when the folder has less
// room than `needed` or its free space cannot be determined.
QString WriteProblem(Context& c, const std::string& path, uint64_t needed) {
  if (const std::string why = ProtectedOutputReason(c, path); !why.empty())
    return DisplayPath("Cannot write " + path + ": " + why + ".");
  if (const std::string problem = FolderProblem(path); !problem.empty())
    return DisplayPath("Cannot write " + path + ": " + problem + ".");
  uint64_t free = 0;
  if (FreeSpace(DirectoryOf(path), free) && free >= needed) return {};
  return MessageText(MessageCode::FullDisk);
}

bool EnoughRoom(Context& c, const std::string& path, uint64_t needed) {
  const QString problem = WriteProblem(c, path, needed);
  if (problem.isEmpty()) return true;
  ShowError(c, problem);
  return false;
}

}  // namespace

bool OutputAllowed(Context& c, const std::string& path) {
  const std::string why = ProtectedOutputReason(c, path);
  if (why.empty()) return true;
  ShowError(c, DisplayPath("Cannot write " + path + ": " + why + "."));
  return false;
}

bool LoadMeasurement(Context& c, const std::string& path) {
  Workbench& wb = c.wb;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("  Loading"));
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  uint64_t ignoredBytes = 0;
  const bool loaded = LoadMeasurementFile(path, points, parameters, error, &ignoredBytes);
  if (loaded) {
    // The measurement in memory goes only now that another has been read.
    ClearMeasurement(c);
    wb.measurement.ignoredBytes = ignoredBytes;
    c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), false);
    wb.measurement.points = points;
    wb.measurement.measuredWith = parameters;
    wb.parameters = parameters;
    // F12 takes the base from this measurement: its first point until one
    // is picked.
    wb.measurement.noPointFrequency = points.empty();
    if (!points.empty()) wb.run.latestFrequency = points[0].frequency;
    SetTitled(c, path);
    DeriveAll(wb.parameters, wb.derived);
    c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
  }
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  // A file that cannot be read leaves the measurement in memory as it was.
  if (!loaded) ShowError(c, DisplayPath(error));
  c.shell.RepaintGraph();
  return loaded;
}

namespace {

// Whether another overlay may be added; says why not.
bool OverlayRoom(Context& c) {
  if (c.wb.overlays.size() < kMaxOverlays) return true;
  ShowError(c, QStringLiteral("At most %1 measurements are overlaid at once: File > Clear overlays "
                              "removes them.").arg(kMaxOverlays));
  return false;
}

}  // namespace

bool LoadOverlay(Context& c, const std::string& path) {
  Workbench& wb = c.wb;
  if (!OverlayRoom(c)) return false;
  Overlay overlay;
  MethodParameters parameters;
  std::string error;
  if (!LoadMeasurementFile(path, overlay.points, parameters, error)) {
    ShowError(c, DisplayPath(error));
    return false;
  }
  DerivedQuantities derived;
  DeriveAll(parameters, derived);
  overlay.baseFrequency = derived.baseFrequency;
  overlay.name = FileNameOf(path);
  wb.overlays.push_back(std::move(overlay));
  return true;
}

void AddOverlay(Context& c) {
  if (!OverlayRoom(c)) return;
  FileRequest request = Request(c);
  request.filters = {{QString::fromLatin1(kOpenFilter), QStringLiteral("*.kvr")}};
  request.filterIndex = kMeasurementFilter;
  request.mustExist = true;
  const FileChoice choice = c.desk.OpenFile(c.shell.Window(), request);
  if (!choice.accepted) return;
  if (LoadOverlay(c, LocalPath(choice.path))) c.shell.RepaintGraph();
}

void ExportGraphImage(Context& c) {
  FileRequest request = Request(c);
  request.filters = {{QStringLiteral("PNG image, screen resolution (*.png)"), QStringLiteral("*.png")},
                     {QStringLiteral("PNG image, 300 dpi (*.png)"), QStringLiteral("*.png")},
                     {QStringLiteral("SVG drawing (*.svg)"), QStringLiteral("*.svg")}};
  request.defaultExtension = QStringLiteral("png");
  request.confirmOverwrite = true;
  const FileChoice choice = c.desk.SaveFile(c.shell.Window(), request);
  if (!choice.accepted) return;
  std::string path = LocalPath(choice.path);
  const ImageKind png = choice.filterIndex == 2 ? ImageKind::Png300 : ImageKind::Png;
  std::optional<ImageKind> kind = ImageKindOf(path, png);
  if (!kind) {
    // A name without the type's extension gets the chosen filter's.
    kind = choice.filterIndex == 3 ? ImageKind::Svg : png;
    path += *kind == ImageKind::Svg ? ".svg" : ".png";
  }
  if (!OutputAllowed(c, path)) return;
  RememberDirectory(c, path);
  std::string reason;
  c.shell.SetWaitCursor(true);
  const bool written = c.shell.ExportGraphImage(path, static_cast<int>(*kind), reason);
  c.shell.SetWaitCursor(false);
  if (!written) ShowError(c, DisplayPath("Cannot write " + path + ": " + reason));
}

void ClearOverlays(Context& c) {
  c.wb.overlays.clear();
  c.shell.RepaintGraph();
}

namespace {

// The measurement written to `path`; false with the text that says why not
// in `reason`, nothing shown.
bool WriteMeasurement(Context& c, const std::string& path, Naming naming, QString& reason) {
  reason = WriteProblem(c, path, kSaveFreeSpace);
  if (!reason.isEmpty()) return false;
  Workbench& wb = c.wb;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("   Saving"));
  std::string error;
  const bool saved = SaveMeasurementFile(path, wb.measurement.points, MeasurementParameters(wb.measurement, wb.parameters),
                                         error, naming);
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  // A failed save keeps the flags and the journal: the points are still
  // unsaved. A saved file on disk makes the journal of its points needless;
  // a device written in place (/dev/null) keeps nothing, so it stays.
  if (saved) {
    SetTitled(c, path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      if (const std::string stale = c.journal.Finish(path); !stale.empty()) ShowError(c, DisplayPath(stale));
  } else {
    reason = DisplayPath(error);
  }
  return saved;
}

}  // namespace

bool SaveMeasurement(Context& c, const std::string& path, Naming naming) {
  QString reason;
  const bool saved = WriteMeasurement(c, path, naming, reason);
  if (!saved) ShowError(c, reason);
  c.shell.RepaintGraph();
  return saved;
}

// The export leaves the flags and the name of the measurement file alone: a
// later Save still writes the measurement, never over the text file.
bool ExportText(Context& c, const std::string& path) {
  Workbench& wb = c.wb;
  if (!EnoughRoom(c, path, TextExportEstimate(wb.measurement.points.size()))) return false;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("  Writting"));
  std::string error;
  const MethodParameters parameters = MeasurementParameters(wb.measurement, wb.parameters);
  const DerivedQuantities derived = MeasurementDerived(wb.measurement, wb.parameters, wb.derived);
  const bool written = WriteTextExport(
      path, {parameters, wb.displaySettings.frequencySource, wb.measurement.points, derived}, error);
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  if (!written) ShowError(c, DisplayPath(error));
  c.shell.RepaintGraph();
  return written;
}

// Like the text export: the measurement's flags and name stay as they were.
bool ExportCsv(Context& c, const std::string& path, CsvOptions options) {
  const Workbench& wb = c.wb;
  options.station = wb.measurement.station;
  const long double dt = TimePerPoint(MeasurementParameters(wb.measurement, wb.parameters).potentialStep,
                                      MeasurementDerived(wb.measurement, wb.parameters, wb.derived).sweepSpeed);
  const std::string text = CsvText(wb.measurement.points, dt, wb.derived.baseFrequency, wb.crystal, options);
  if (!EnoughRoom(c, path, text.size())) return false;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("  Writting"));
  std::string reason;
  const bool written = WriteFileSafely(path, text, reason);
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  if (!written) ShowError(c, DisplayPath("Cannot write " + path + ": " + reason));
  c.shell.RepaintGraph();
  return written;
}

namespace {

// A measurement the window could not write is never lost there: the
// reason is said with the choice of Save as (another folder, in the dialog
// titled with the reason) or Discard, and asked again after every failed
// save and every cancelled dialog, until a save succeeds or the user says
// Discard.
SaveResult SaveKeepingPoints(Context& c, std::string path) {
  QString reason;
  c.shell.SetWaitCursor(true);
  bool saved = WriteMeasurement(c, path, Naming::User, reason);
  c.shell.SetWaitCursor(false);
  while (!saved) {
    c.shell.RepaintGraph();
    const std::size_t n = c.wb.measurement.points.size();
    const QString kept = n == 1 ? QStringLiteral("The point is kept") : QStringLiteral("The %1 points are kept").arg(n);
    const Answer answer =
        c.desk.Message(c.shell.Window(),
                       reason + QStringLiteral("\n\n") + kept +
                           QStringLiteral(": Save as writes them into another folder; Discard lets them go."),
                       QStringLiteral("Kavro"), Icon::Exclamation, Buttons::SaveAsDiscard);
    if (answer == Answer::No) return SaveResult::Discarded;
    FileRequest request = Request(c);
    request.filters = {{QString::fromLatin1(kSaveFilter), QStringLiteral("*.kvr")}};
    request.filterIndex = kMeasurementFilter;
    request.confirmOverwrite = true;
    request.title = QStringLiteral("Save as - ") + reason;
    const FileChoice choice = c.desk.SaveFile(c.shell.Window(), request);
    if (!choice.accepted) continue;
    path = LocalPath(choice.path);
    RememberDirectory(c, path);
    c.shell.SetWaitCursor(true);
    saved = WriteMeasurement(c, path, Naming::User, reason);
    c.shell.SetWaitCursor(false);
  }
  c.shell.RepaintGraph();
  return SaveResult::Written;
}

SaveResult SaveAsChosen(Context& c) {
  Measurement& m = c.wb.measurement;
  FileRequest request = Request(c);
  request.filters = {{QString::fromLatin1(kSaveFilter), QStringLiteral("*.kvr")},
                     {QString::fromLatin1(kTextFilter), QStringLiteral("*.txt")},
                     {QString::fromLatin1(kCsvFilter), QStringLiteral("*.csv")}};
  request.filterIndex = m.saveFilterIndex;
  request.confirmOverwrite = true;
  const FileChoice choice = c.desk.SaveFile(c.shell.Window(), request);
  m.saveFilterIndex = choice.filterIndex;
  if (!choice.accepted) return SaveResult::NotWritten;
  const std::string path = LocalPath(choice.path);
  RememberDirectory(c, path);
  if (choice.filterIndex != kTextExportFilter && choice.filterIndex != kCsvExportFilter)
    return SaveKeepingPoints(c, path);
  c.shell.SetWaitCursor(true);
  const bool done = choice.filterIndex == kTextExportFilter ? ExportText(c, path) : ExportCsv(c, path);
  c.shell.SetWaitCursor(false);
  return done ? SaveResult::Written : SaveResult::NotWritten;
}

// The points the user discarded after a failed save go, as after New.
void LetGoIfDiscarded(Context& c, SaveResult result) {
  if (result != SaveResult::Discarded) return;
  ClearMeasurement(c);
  c.shell.RepaintGraph();
}

}  // namespace

namespace {

void LoadChosen(Context& c, const std::string& path) {
  RememberDirectory(c, path);
  c.shell.SetWaitCursor(true);
  LoadMeasurement(c, path);
  c.shell.SetWaitCursor(false);
}

void ShowSweepSpeed(Context& c) {
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(c.wb.parameters.sweepSpeedText.str()));
}

}  // namespace

// The measurement in memory is let go only once the chosen file has been
// read: a cancelled dialog or a file that cannot be read keeps it.
void OpenMeasurement(Context& c) {
  if (!QuerySave(c, LetGo::WhenReplaced)) return;
  FileRequest request = Request(c);
  request.filters = {{QString::fromLatin1(kOpenFilter), QStringLiteral("*.kvr")}};
  request.filterIndex = kMeasurementFilter;
  request.mustExist = true;
  const FileChoice choice = c.desk.OpenFile(c.shell.Window(), request);
  if (choice.accepted) LoadChosen(c, LocalPath(choice.path));
  ShowSweepSpeed(c);
}

void OpenGivenMeasurement(Context& c, const std::string& path) {
  if (!QuerySave(c, LetGo::WhenReplaced)) return;
  LoadChosen(c, path);
  ShowSweepSpeed(c);
}

SaveResult SaveCurrentOrDiscard(Context& c) {
  const Measurement& m = c.wb.measurement;
  if (m.untitled) return SaveAsChosen(c);
  return SaveKeepingPoints(c, m.filePath);
}

bool SaveCurrent(Context& c) { return SaveCurrentOrDiscard(c) == SaveResult::Written; }

void SaveCommand(Context& c) { LetGoIfDiscarded(c, SaveCurrentOrDiscard(c)); }

void SaveAs(Context& c) { LetGoIfDiscarded(c, SaveAsChosen(c)); }

}  // namespace kavro

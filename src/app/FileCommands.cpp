// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Save and Save as: the measurement file and the text export through
// the file dialogs.

#include <QFile>

#include <functional>

#include "app/Commands.h"
#include "app/Messages.h"
#include "data/SafeFile.h"
#include "graph/Graph.h"
#include "resources/StatusField.h"
#include "session/MeasurementWork.h"
#include "session/ProgramFiles.h"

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

// The caption names the measurement's file.
void ShowTitle(Context& c) {
  c.shell.SetCaption(QStringLiteral("Kavro - [") + DisplayPath(c.wb.measurement.fileName) + QStringLiteral("]"));
}

}  // namespace

bool OutputAllowed(Context& c, const std::string& path) {
  const std::string why = ProtectedOutputReason(c.wb, c.station, path);
  if (why.empty()) return true;
  ShowError(c, DisplayPath("Cannot write " + path + ": " + why + "."));
  return false;
}

bool LoadMeasurement(Context& c, const std::string& path) {
  Workbench& wb = c.wb;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("  Loading"));
  const uint8_t electrodes = wb.parameters.electrodes;
  std::string error;
  const bool loaded = ReadMeasurementInto(wb, c.journal, path, error);
  if (loaded) {
    for (int field = Id(StatusField::Potential); field <= Id(StatusField::Analysis); ++field)
      c.shell.SetStatus(field, QString());
    c.shell.CheckMenuItem(ElectrodeItem(electrodes), false);
    c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
    ShowTitle(c);
  }
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  // A file that cannot be read leaves the measurement in memory as it was.
  if (!loaded) ShowError(c, DisplayPath(error));
  c.shell.RepaintGraph();
  return loaded;
}

bool LoadOverlay(Context& c, const std::string& path) {
  std::string reason;
  if (ReadOverlayInto(c.wb, path, reason)) return true;
  ShowError(c, DisplayPath(reason));
  return false;
}

void AddOverlay(Context& c) {
  // A full list is said before the dialog.
  if (const std::string full = OverlaysFull(c.wb); !full.empty()) return ShowError(c, QString::fromStdString(full));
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
// in `reason`, nothing shown but a journal that became stale.
bool WriteMeasurement(Context& c, const std::string& path, Naming naming, QString& reason) {
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("   Saving"));
  std::string why, stale;
  const bool saved = WriteMeasurementOf(c.wb, c.station, c.journal, path, naming, why, stale);
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  if (saved) {
    ShowTitle(c);
    if (!stale.empty()) ShowError(c, DisplayPath(stale));
  } else {
    reason = DisplayPath(why);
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

namespace {

// An export under the status "  Writting", its failure said.
bool Exported(Context& c, const std::function<bool(std::string&)>& write) {
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("  Writting"));
  std::string reason;
  const bool written = write(reason);
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  if (!written) ShowError(c, DisplayPath(reason));
  c.shell.RepaintGraph();
  return written;
}

}  // namespace

bool ExportText(Context& c, const std::string& path) {
  return Exported(c, [&](std::string& reason) { return WriteTextExportOf(c.wb, c.station, path, reason); });
}

bool ExportCsv(Context& c, const std::string& path, CsvOptions options) {
  return Exported(c, [&](std::string& reason) { return WriteCsvExportOf(c.wb, c.station, path, options, reason); });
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

// The file named on the command line is read before the window is first
// on the screen: there is no pointer over it to show the wait cursor on,
// and setting one would only read the cursor theme's files for nothing.
void OpenGivenMeasurement(Context& c, const std::string& path) {
  if (!QuerySave(c, LetGo::WhenReplaced)) return;
  RememberDirectory(c, path);
  LoadMeasurement(c, path);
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

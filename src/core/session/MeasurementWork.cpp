// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/MeasurementWork.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

#include "analysis/Analysis.h"
#include "data/MeasurementFile.h"
#include "data/TextExport.h"
#include "method/MessageTable.h"
#include "session/ProgramFiles.h"

namespace kavro {

namespace {

// Moves measurements between files, a recovered journal and the workbench. Opening and saving both
// end in Title, which ties the measurement to its path and takes wb.parameters as the saved state,
// so those must be in place before it runs. Readers load into local values first, so a file that
// fails to load leaves the workbench as it was. The save and both exports pass WriteProblem before
// they touch the disk.
void Title(Workbench& wb, const std::string& path) {
  Measurement& m = wb.measurement;
  m.fileName = FileNameOf(path);
  m.filePath = path;
  m.untitled = false;
  m.dataModified = false;
  m.savedParameters = wb.parameters;
}

}  // namespace

void ForgetMeasurement(Workbench& wb, RunJournal& journal) {
  Measurement& m = wb.measurement;
  journal.Finish();  // the points it kept are let go
  m.points.Clear();
  m.dataModified = false;
  m.noPointFrequency = false;
  m.untitled = true;
  m.fileName.clear();
  m.ignoredBytes = 0;
  m.currentLimit = 0;
  m.background.reset();
  m.measuredWith.reset();
  m.station.clear();
}

bool ReadMeasurementInto(Workbench& wb, RunJournal& journal, const std::string& path, std::string& error) {
  PointCollection points;
  MethodParameters parameters;
  uint64_t ignoredBytes = 0;
  if (!LoadMeasurementFile(path, points, parameters, error, &ignoredBytes)) return false;
  // The measurement in memory goes only now that another has been read.
  ForgetMeasurement(wb, journal);
  Measurement& m = wb.measurement;
  // Set after ForgetMeasurement, which zeroes it.
  m.ignoredBytes = ignoredBytes;
  // Taken over, not copied: a full file's points are a megabyte.
  m.points = std::move(points);
  m.measuredWith = parameters;
  wb.parameters = parameters;
  // F12 takes the base from this measurement: its first point until one
  // is picked.
  m.noPointFrequency = m.points.empty();
  // An empty file leaves the earlier latestFrequency in place; noPointFrequency is what marks it
  // as not this measurement's.
  if (!m.points.empty()) wb.run.latestFrequency = m.points[0].frequency;
  Title(wb, path);
  DeriveAll(wb.parameters, wb.derived);
  return true;
}

// Returns an empty text when `path` may be written. Room is judged last and inclusively: with 1000
// bytes needed, 1000 free pass and 999 give the full disk message, as does free space that cannot
// be told.
std::string WriteProblem(const Workbench& wb, Station& station, const std::string& path, uint64_t needed) {
  if (const std::string why = ProtectedOutputReason(wb, station, path); !why.empty())
    return "Cannot write " + path + ": " + why + ".";
  if (const std::string problem = FolderProblem(path); !problem.empty())
    return "Cannot write " + path + ": " + problem + ".";
  uint64_t free = 0;
  if (FreeSpace(DirectoryOf(path), free) && free >= needed) return {};
  return MessageTableText(MessageCode::FullDisk);
}

bool WriteMeasurementOf(Workbench& wb, Station& station, RunJournal& journal, const std::string& path,
                        Naming naming, std::string& reason, std::string& stale) {
  stale.clear();
  reason = WriteProblem(wb, station, path, kSaveFreeSpace);
  if (!reason.empty()) return false;
  if (!SaveMeasurementFile(path, wb.measurement.points, MeasurementParameters(wb.measurement, wb.parameters), reason,
                           naming))
    return false;
  Title(wb, path);
  struct stat st {};
  // The journal is let go only when the path now leads to a regular file. Saved to something like
  // /dev/null, the points could not be read back, so the journal has to stay.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale = journal.Finish(path);
  return true;
}

bool WriteTextExportOf(const Workbench& wb, Station& station, const std::string& path, std::string& reason) {
  reason = WriteProblem(wb, station, path, TextExportEstimate(wb.measurement.points.size()));
  if (!reason.empty()) return false;
  const MethodParameters parameters = MeasurementParameters(wb.measurement, wb.parameters);
  const DerivedQuantities derived = MeasurementDerived(wb.measurement, wb.parameters, wb.derived);
  return WriteTextExport(path, {parameters, wb.displaySettings.frequencySource, wb.measurement.points, derived},
                         reason);
}

bool WriteCsvExportOf(const Workbench& wb, Station& station, const std::string& path, CsvOptions options,
                      std::string& reason) {
  // `options` is a copy, so the caller's own keeps its station.
  options.station = wb.measurement.station;
  const long double dt = TimePerPoint(MeasurementParameters(wb.measurement, wb.parameters).potentialStep,
                                      MeasurementDerived(wb.measurement, wb.parameters, wb.derived).sweepSpeed);
  const std::string text = CsvText(wb.measurement.points, dt, wb.derived.baseFrequency, wb.crystal, options);
  // The text is built in full before the check, so the room asked for is its exact size, where the
  // text export goes by an estimate.
  reason = WriteProblem(wb, station, path, text.size());
  if (!reason.empty()) return false;
  if (WriteFileSafely(path, text, reason)) return true;
  reason = "Cannot write " + path + ": " + reason;
  return false;
}

std::string OverlaysFull(const Workbench& wb) {
  if (wb.overlays.size() < kMaxOverlays) return {};
  return "At most " + std::to_string(kMaxOverlays) +
         " measurements are overlaid at once: File > Clear overlays removes them.";
}

bool ReadOverlayInto(Workbench& wb, const std::string& path, std::string& reason) {
  // Asked before the file is read, so a full set of overlays costs no loading.
  reason = OverlaysFull(wb);
  if (!reason.empty()) return false;
  Overlay overlay;
  MethodParameters parameters;
  if (!LoadMeasurementFile(path, overlay.points, parameters, reason)) return false;
  DerivedQuantities derived;
  DeriveAll(parameters, derived);
  // The base comes from the overlaid file's own parameters; wb.derived stays that of the
  // measurement in memory.
  overlay.baseFrequency = derived.baseFrequency;
  overlay.name = FileNameOf(path);
  wb.overlays.push_back(std::move(overlay));
  return true;
}

std::string RunTimeText(int64_t startTime) {
  const std::time_t t = static_cast<std::time_t>(startTime);
  std::tm local{};
  char text[32] = "";
  // The text takes 19 characters for a four-digit year, well within the buffer; a time that cannot
  // be converted gives an empty text.
  if (!localtime_r(&t, &local) || !std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local)) return {};
  return text;
}

void AdoptRecovered(Workbench& wb, JournalContents& journal) {
  Measurement& m = wb.measurement;
  // A swap, so `journal.points` afterwards holds what the workbench had before and must not be
  // taken for the recovered run. The journal's file is not touched here.
  m.points.Swap(journal.points);
  wb.parameters = journal.parameters;
  m.measuredWith = journal.parameters;
  m.station.clear();  // the journal does not say where
  m.background.reset();
  DeriveAll(wb.parameters, wb.derived);
  // As a finished run leaves its points: unsaved, and Save asks for a name.
  m.dataModified = true;
  m.untitled = true;
  m.fileName.clear();
  m.filePath.clear();
}

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
// Command 207 (Scan-rate series...): the current method run at several
// sweep speeds, each an ordinary Run saved into its own file, then the
// table, the plots and the fits.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <atomic>

#include "acquisition/SweepPlan.h"
#include "app/Commands.h"
#include "app/Messages.h"
#include "app/RunCommands.h"
#include "dialogs/ScanRateResultsDialog.h"
#include "dialogs/ScanRateSeriesDialog.h"
#include "analysis/ScanRatePeaks.h"

namespace kavro {

namespace {

// What the dialog showed last, for the next series of this session.
SeriesFields& LastFields() {
  static SeriesFields fields;
  return fields;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The dialog's own check of what it was given: every speed planned with
// the method, the potentials within the station's reach, the folder there.
std::string CheckRequest(Context& c, const SeriesRequest& r) {
  Workbench& wb = c.wb;
  // The method as each run will have it, with the series' speed and cycles.
  MethodParameters texts = wb.parameters;
  texts.sweepSpeedText.set(r.speedTexts.empty() ? std::string() : r.speedTexts[0]);
  texts.cycles = r.cyclesPerSpeed;
  TypedMethod method;
  if (std::string problem; !ReadMethod(texts, method, problem)) return problem;
  for (std::size_t k = 0; k < r.speeds.size(); ++k) {
    SweepSettings settings = SweepSettings::From(method, wb.displaySettings, wb.calibration, 0);
    settings.sweepSpeed = r.speeds[k];
    settings.cycles = r.cyclesPerSpeed;
    RunPlan plan;
    if (const PlanCheck check = PlanRun(settings, plan); check != PlanCheck::kOk)
      return "Sweep speeds: at " + r.speedTexts[k] + ": " + PlanRefusalText(check, plan);
    if (k == 0) {
      const Reach reach = CheckReach(c.station, settings);
      if (reach.check == ReachCheck::kElectrodes) return "The potentiostat does not support the method's electrodes.";
      if (reach.check != ReachCheck::kOk) return ReachRefusalText(reach);
    }
  }
  const QString folder = r.folder.empty() ? Text(wb.startDirectory) : Text(r.folder);
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) return "Folder: " + r.folder + " is no folder";
  return {};
}

QString FileList(const std::vector<SeriesRun>& runs) {
  QString list;
  for (const SeriesRun& r : runs) list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + Text(r.file);
  return list.isEmpty() ? QStringLiteral("none") : list;
}

}  // namespace

void ScanRateSeries(Context& c) {
  Workbench& wb = c.wb;
  const QString method = Text(wb.table.methodNames[wb.table.currentMethod].str());
  SeriesFields fields = LastFields();
  fields.cycles = std::to_string(wb.parameters.cycles);
  ScanRateSeriesDialog dialog(c.desk, method, fields, [&c](const SeriesRequest& r) { return CheckRequest(c, r); },
                              c.shell.Window());
  const int answer = c.desk.Exec(dialog);
  LastFields() = dialog.fields();
  if (answer != QDialog::Accepted) return;
  SeriesRequest r = dialog.request();
  if (r.folder.empty()) r.folder = wb.startDirectory;

  // Files of these names are replaced only when the user says so.
  QStringList taken;
  for (std::size_t k = 0; k < r.speeds.size(); ++k)
    if (QFileInfo::exists(Text(r.FileOf(k)))) taken << QFileInfo(Text(r.FileOf(k))).fileName();
  if (!taken.isEmpty() &&
      c.desk.Message(c.shell.Window(), QStringLiteral("Replace %1?").arg(taken.join(QStringLiteral(", "))),
                     QStringLiteral("Scan-rate series"), Icon::Question, Buttons::YesNo) != Answer::Yes)
    return;
  for (std::size_t k = 0; k < r.speeds.size(); ++k)
    if (!OutputAllowed(c, r.FileOf(k))) return;

  // The points in memory are saved or let go before the first run, as Run
  // asks; after that each run's points are saved into its file before the
  // next.
  if (!QuerySave(c)) return;
  // Each run sets the method's sweep speed and cycles as Range > Sweep
  // speed would: the measurement shown and the method in use agree, and a
  // later save stores the speed its points were measured at.
  std::vector<SeriesRun> finished;
  {
    const std::atomic<bool>* stop = c.shell.StopPressed();
    for (std::size_t k = 0; k < r.speeds.size(); ++k) {
      // Between two runs the cell rests at the begin potential: the run
      // holds it before its first step, Stop ends it.
      if (k > 0) wb.run.restBeforeSweep = r.restSeconds;
      wb.parameters.sweepSpeedText.set(r.speedTexts[k]);
      wb.parameters.cycles = r.cyclesPerSpeed;
      // The speed as the window shows it; the run reads the text itself.
      wb.derived.sweepSpeed = r.speeds[k];
      wb.table.methods[wb.table.currentMethod] = wb.parameters;
      // A refused run (its message shown) leaves the measurement as saved.
      wb.measurement.dataModified = false;
      Run(c);
      const bool stopped = stop && stop->load();
      // Refused (its message shown), or stopped before its first step:
      // nothing of this speed to save.
      if (!wb.measurement.dataModified) {
        ShowError(c, (stopped ? QStringLiteral("Series stopped at %1 before its first step; the finished files are kept: %2.")
                              : QStringLiteral("Series ended at %1; the finished files are kept: %2."))
                         .arg(Text(r.speedTexts[k]), FileList(finished)));
        return;
      }
      const std::string file = r.FileOf(k);
      if (!SaveMeasurement(c, file)) {
        ShowError(c, QStringLiteral("Series ended at %1: its points could not be saved; the finished files are "
                                    "kept: %2.")
                         .arg(Text(r.speedTexts[k]), FileList(finished)));
        return;
      }
      if (stopped) {
        ShowError(c, QStringLiteral("Series stopped at %1 (what it measured is in %2); the finished files are kept: %3.")
                         .arg(Text(r.speedTexts[k]), Text(file), FileList(finished)));
        return;
      }
      SeriesRun peaks = SeriesPeaksOf(wb.measurement.points, r.analysedCycle);
      peaks.file = file;
      peaks.speed = r.speeds[k];
      finished.push_back(peaks);
    }
  }
  ScanRateResultsDialog results(c.desk, AnalyzeSeries(finished, r.couple), Text(r.folder), c.shell.Window());
  c.desk.Exec(results);
}

}  // namespace kavro

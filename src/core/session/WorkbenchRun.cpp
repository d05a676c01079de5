// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/WorkbenchRun.h"

#include <utility>

namespace kavro {

RunRequest WorkbenchRunRequest(Workbench& wb, const std::atomic<uint64_t>* escapePresses,
                               const std::atomic<bool>* stopPressed) {
  RunRequest request;
  request.method = &wb.parameters;
  request.display = wb.displaySettings;
  request.calibration = wb.calibration;
  request.restSeconds = std::exchange(wb.run.restBeforeSweep, 0);
  request.dataFolder = wb.folders.data;
  request.nominalFrequency = wb.crystal.f0;
  request.unsavedPoints = Unsaved(wb.measurement, wb.parameters);
  request.escapePresses = escapePresses;
  request.stopPressed = stopPressed;
  return request;
}

namespace {

// The measurement becomes the run's once the sweep is about to start: new,
// unsaved, with the method (its description stamped) and the station it
// is measured with; then the progress is shown as the caller shows it.
class MeasurementOfTheRun : public RunProgress {
 public:
  MeasurementOfTheRun(Workbench& wb, Station& station, RunProgress& shown)
      : wb_(wb), station_(station), shown_(shown) {}
  void Begin(const RunStart& start, RunWatch& watch) override {
    Measurement& m = wb_.measurement;
    m.measuredWith = wb_.parameters;
    m.station = station_.services.StationName();
    m.dataModified = true;
    m.untitled = true;
    m.noPointFrequency = false;
    m.background.reset();
    shown_.Begin(start, watch);
  }
  void Wait(RunWatch& watch) override { shown_.Wait(watch); }
  void End() override { shown_.End(); }

 private:
  Workbench& wb_;
  Station& station_;
  RunProgress& shown_;
};

}  // namespace

RunOutcome RunWorkbench(Workbench& wb, Station& station, RunJournal& journal, const RunRequest& request,
                        RunProgress& progress, RunQuestions& questions, RunMessages& messages) {
  RunSession session(station, wb.run, wb.measurement.points, journal);
  MeasurementOfTheRun measured(wb, station, progress);
  const RunOutcome outcome = session.Run(request, measured, questions, messages);
  if (outcome.swept()) wb.measurement.currentLimit = outcome.currentLimit;
  if (outcome.swept() && outcome.points == 0) {
    wb.measurement.dataModified = false;
    wb.measurement.measuredWith.reset();
  }
  return outcome;
}

}  // namespace kavro

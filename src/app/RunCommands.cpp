// SPDX-License-Identifier: GPL-3.0-or-later
// The run (201), the description (203) and the base frequency (204).
#include "app/RunCommands.h"

#include <sys/stat.h>

#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "acquisition/InstrumentClaim.h"
#include "data/Readouts.h"
#include "acquisition/SweepEngine.h"
#include "acquisition/SweepThread.h"
#include "acquisition/TerminationGuard.h"
#include "app/Commands.h"
#include "app/Messages.h"
#include "app/Recovery.h"
#include "data/Description.h"
#include "data/Journal.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "dialogs/DescriptionDialog.h"
#include "resources/StatusField.h"

namespace kavro {

bool ClaimInstrument(Context& c, const SweepSettings* run) {
  // A meter that counts an alias of the crystal reads it from this.
  c.station.services.NominalFrequency(c.wb.crystal.f0);
  bool releasedEnded = false;
  ClaimResult r = ClaimInstrument(c.station, c.wb.run.timerChannel, &releasedEnded,
                                  run ? run->potentialStep / run->sweepSpeed : 0);
  // Said once: the holder is gone from the station now.
  if (releasedEnded) ShowError(c, QStringLiteral("A holder that had ended was released."));
  if (r == ClaimResult::kClaimed) return true;
  if (r == ClaimResult::kTooFast) {
    ShowError(c, QString::fromStdString(LinkRefusalText(*run, c.station.services.ExchangeTime())));
    return false;
  }
  // A station that knows why it is not ready has that said with "System not ready.".
  if (std::string problem = c.station.services.Problem(); r == ClaimResult::kNotReady && !problem.empty())
    ShowError(c, QStringLiteral("System not ready. ") + QString::fromStdString(problem));
  else
    ShowMessage(c, ClaimMessage(r));
  return false;
}

void ReleaseInstrument(Context& c) { ReleaseInstrument(c.station, c.wb.run.timerChannel); }

bool EnoughRoomForRun(Context& c, const std::vector<RunFile>& files) {
  struct Need {
    dev_t device;
    std::string directory;
    uint64_t bytes;
  };
  std::vector<Need> needs;  // one a file system
  for (const RunFile& f : files) {
    const std::string directory = f.directory.empty() ? std::string(".") : f.directory;
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
      ShowMessage(c, MessageCode::FullDisk);
      return false;
    }
    auto it = std::find_if(needs.begin(), needs.end(), [&](const Need& n) { return n.device == st.st_dev; });
    if (it == needs.end())
      needs.push_back({st.st_dev, directory, f.bytes});
    else
      it->bytes += f.bytes;
  }
  for (const Need& n : needs) {
    uint64_t free = 0;
    if (!FreeSpace(n.directory, free) || free < n.bytes) {
      ShowMessage(c, MessageCode::FullDisk);
      return false;
    }
  }
  return true;
}

bool MethodCanRun(Context& c, const SweepSettings& settings) {
  const OrderCheck order = CheckPotentialOrder(settings);
  if (order == OrderCheck::kOk) return true;
  const AxisScale& axis = c.wb.derived.potentialAxis;
  const bool unitKnown = axis.divisor > 0 && !axis.unitText.empty();
  ShowError(c, QString::fromStdString(PotentialOrderText(order, settings, unitKnown ? axis.divisor : 1,
                                       unitKnown ? axis.unitText : std::string("V"))));
  return false;
}

QString LagText(long double measured, long double scheduled) {
  // Tenths of a second, or as many more decimals (up to four) as a run
  // shorter than a second needs for its schedule's first two digits: a
  // 0.04 s run reads "0.040 s", not "0.0 s".
  int decimals = 1;
  for (long double below = 1; decimals < 4 && scheduled < below; below /= 10) ++decimals;
  return QStringLiteral("Sweep speed to fast: the run took %1 s for %2 s of steps.")
      .arg(double(measured), 0, 'f', decimals)
      .arg(double(scheduled), 0, 'f', decimals);
}

bool StationCanRun(Context& c, const SweepSettings& settings) {
  const Reach reach = CheckReach(c.station, settings);
  switch (reach.check) {
    case ReachCheck::kOk: return true;
    case ReachCheck::kElectrodes: ShowMessage(c, MessageCode::InvalidElectrodes); return false;
    default: ShowError(c, QString::fromLatin1(ReachRefusalText(reach))); return false;
  }
}

QString RunProgressText(uint64_t step, uint64_t planned, long double secondsLeft) {
  long long left = secondsLeft > 0 ? std::llround(double(secondsLeft)) : 0;
  return QStringLiteral("Step %1 of %2, %3:%4 left")
      .arg(step)
      .arg(planned)
      .arg(left / 60)
      .arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString OverloadText(uint64_t saturated, uint64_t points) {
  return QStringLiteral(
             "%1 at %2 of %3 points: the current was beyond the range the current axis "
             "selects, and these points hold the limit of the analog input instead. A wider "
             "current axis selects a larger range.")
      .arg(QLatin1String(kCurrentOverload))
      .arg(saturated)
      .arg(points);
}

namespace {

QString Text(const std::string& s) { return QString::fromLatin1(s); }

// Commands stay refused for exactly as long as this lives.
class CommandLock {
 public:
  explicit CommandLock(Shell& shell) : shell_(shell) { shell_.LockCommands(true); }
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;
  ~CommandLock() { Unlock(); }
  void Unlock() {
    if (locked_) shell_.LockCommands(false);
    locked_ = false;
  }

 private:
  Shell& shell_;
  bool locked_ = true;
};

// The progress field at the right of the status strip.
QLabel* MakeProgressField(Shell& shell) {
  QWidget* window = shell.Window();
  if (!window) return nullptr;
  QWidget* parent = window;
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
    parent = main->centralWidget();
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("runProgress"));
  label->setGeometry(kRunProgressX, kRunProgressY, kRunProgressWidth, kRunProgressHeight);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->show();
  label->raise();
  return label;
}

// The frequency read-out's tooltip: the crystal's temperature at the
// microbalance's latest reading, when it sends one. It stays after the run
// (the read-out then shows the points under the cursor) until the next.
void ShowTemperature(Context& c, const SweepReadout& r) {
  QString tip;
  if (std::isfinite(r.temperature))
    tip = QStringLiteral("Crystal temperature %1 \u00B0C at the microbalance's latest reading")
              .arg(r.temperature, 0, 'f', 1);
  if (c.shell.StatusToolTip(Id(StatusField::Frequency)) != tip) c.shell.SetStatusToolTip(Id(StatusField::Frequency), tip);
}

// Status fields 903..907 from the latest step.
void ShowReadouts(Context& c, const SweepReadout& r) {
  ShowTemperature(c, r);
  const DerivedQuantities& d = c.wb.derived;
  c.shell.SetStatus(Id(StatusField::Cycle), QString::number(r.cycle));
  if (!r.anyStep) return;
  c.shell.SetStatus(Id(StatusField::Potential), Text(ReadoutText(r.potential, d.potentialAxis, d.potentialAxis.decimals)));
  c.shell.SetStatus(Id(StatusField::Current), Text(ReadoutText(r.current, d.currentAxis, d.currentAxis.decimals)));
  c.shell.SetStatus(
      Id(StatusField::Frequency), Text(ReadoutText(r.frequency - d.baseFrequency, d.frequencyAxis,
                            FrequencyReadoutDecimals(d.frequencyAxis,
                                                     c.wb.displaySettings.frequencySource))));
  c.shell.SetStatus(Id(StatusField::Point), QString::number(r.step));
}

}  // namespace

void Run(Context& c) {
  Workbench& wb = c.wb;
  // A stored method is held to the rules of typed values.
  if (!StoredMethodCanRun(c)) return;
  // The size of the run is known before anything changes: a run the
  // measurement cannot hold is refused with nothing claimed or cleared.
  SweepSettings settings =
      SweepSettings::From(wb.parameters, wb.derived, wb.displaySettings, wb.calibration, 0);
  settings.restSeconds = std::exchange(wb.run.restBeforeSweep, 0);
  RunPlan plan;
  PlanCheck check = PlanRun(settings, plan);
  if (check != PlanCheck::kOk) {
    ShowError(c, Text(PlanRefusalText(check, plan)));
    return;
  }
  if (!MethodCanRun(c, settings)) return;
  // The instrument's own clock where it has one that fits the method;
  // the points and their time follow from its sample period.
  const RunTiming timing = PlanTiming(c.station, settings);
  if (timing.kind == RunTiming::Kind::kRefused) {
    ShowError(c, QString::fromStdString(timing.note));
    return;
  }
  if (timing.kind == RunTiming::Kind::kDevice) {
    settings.deviceSamplePeriod = timing.samplePeriod;
    settings.deviceOutputRange = timing.outputRange;
    ApplyTiming(timing, settings, plan);
    if (plan.points > PointCollection::kMaxPoints) {
      ShowError(c, Text(PlanRefusalText(PlanCheck::kTooManyPoints, plan)));
      return;
    }
  }

  if (!QuerySave(c)) return;
  // A link or a FIFO under the journal's name would redirect the journal
  // or hang the run with the station claimed: refused first.
  if (std::string problem = OwnFileProblem(JournalPath(wb.folders.data)); !problem.empty()) {
    ShowError(c, QString::fromStdString(problem));
    return;
  }
  // The points in memory are saved or let go, and so goes their journal;
  // an interrupted run's is never replaced without a word.
  c.journal.Finish();
  if (!ClearJournalForRun(c)) return;
  if (!EnoughRoomForRun(c, {{wb.folders.data, JournalSize(uint64_t(plan.points))}})) return;
  if (!StationCanRun(c, settings)) return;
  // From here a stop is never lost: one that came before the claim ends
  // the run with nothing claimed; one during the claim (a slow device
  // answers late) releases the station as soon as the claim returns.
  TerminationGuard termination;
  if (!timing.note.empty())
    c.shell.Announce(QString::fromStdString(timing.Brief()), QString::fromStdString(timing.note));
  // A device-timed run makes no exchange a step: the link's pace is no limit.
  const bool deviceTimed = timing.kind == RunTiming::Kind::kDevice;
  if (TerminationGuard::Requested().load() || !ClaimInstrument(c, deviceTimed ? nullptr : &settings)) {
    termination.EndProcessIfRequested();
    return;
  }
  HeldInstrument held(c.station, wb.run.timerChannel);
  if (TerminationGuard::Requested().load()) {
    held.Release();
    termination.EndProcessIfRequested();
    return;
  }
  settings.timerChannel = wb.run.timerChannel;

  c.shell.SetWaitCursor(true);
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("Measuring"));
  StampDescription(wb.parameters.description);
  wb.measurement.measuredWith = wb.parameters;
  wb.measurement.station = c.station.services.StationName();
  c.shell.SetCaption(QStringLiteral("Kavro"));
  wb.measurement.dataModified = true;
  wb.measurement.untitled = true;
  wb.measurement.noPointFrequency = false;
  wb.measurement.points.Clear();
  wb.measurement.background.reset();
  wb.measurement.points.Reserve(std::size_t(plan.points));

  const uint64_t planned = uint64_t(plan.points);
  SweepMonitor monitor;
  SweepControls controls;
  controls.escapePresses = &c.shell.EscapePresses();
  controls.stopRequested = &TerminationGuard::Requested();
  controls.stopPressed = c.shell.StopPressed();
  controls.monitor = &monitor;

  QLabel* progress = MakeProgressField(c.shell);
  if (progress) progress->setText(RunProgressText(0, planned, plan.points * plan.timePerPoint));
  bool journalReported = false;
  auto onFrame = [&c, &monitor, &journalReported, progress, planned, tpp = plan.timePerPoint] {
    // A journal that stops being written is said at once, not after the
    // run: the points are in memory only from then on.
    if (!journalReported && c.journal.Failed()) {
      journalReported = true;
      c.shell.Warn(QStringLiteral("kavro.journal not written"), QString::fromStdString(c.journal.Failure()));
    }
    SweepReadout r = monitor.Latest();
    ShowReadouts(c, r);
    const long double left = SecondsLeft(r.step, planned, r.elapsed, tpp);
    c.shell.ShowTimeLeft(double(left));
    if (progress)
      progress->setText(r.overload ? QString::fromLatin1(kCurrentOverload) : RunProgressText(r.step, planned, left));
  };
  c.shell.BeginLiveTrace(onFrame);  // frame, grid, labels; firstPoint
  // The points go to disk from the journal's own thread while the sweep
  // runs, so a crash or a kill loses at most its last batch.
  // It is kept after the run until the points are saved or let go.
  RunJournal& journal = c.journal;
  journal.Start(wb.folders.data, std::time(nullptr), wb.parameters, wb.measurement.points);
  uint64_t saturated = 0;
  {
    CommandLock lock(c.shell);
    SweepEngine engine(c.station, settings, wb.run, wb.measurement.points, controls);
    // The window stays live (moves, repaints, draws the trace) while the
    // sweep runs; the lock refuses every command meanwhile. The sweep's
    // end sends the journal its last points at once. The loop looks for
    // that end every 5 ms rather than being woken by an event posted from
    // the sweep thread: Qt's event queue is locked inside Qt, where the
    // thread sanitizer cannot see it, and a posted event read here was
    // reported as a race now and then.
    QEventLoop loop;
    SweepThread thread(engine, [&journal] { journal.RequestStop(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (thread.Finished()) loop.quit();
    });
    poll.start(5);
    while (!thread.Finished()) loop.exec();
    thread.Join();
    saturated = engine.saturatedSteps();
    ShowTemperature(c, monitor.Latest());
    wb.measurement.currentLimit = engine.currentLimit();
    held.Release();
    journal.Stop();
    lock.Unlock();
  }
  c.shell.EndLiveTrace();  // repaints the whole graph
  delete progress;
  for (StatusField field : {StatusField::Activity, StatusField::Potential, StatusField::Current,
                             StatusField::Frequency, StatusField::Cycle, StatusField::Point,
                             StatusField::Analysis})
    c.shell.SetStatus(Id(field), QString());
  c.shell.SetWaitCursor(false);

  // The schedule ends step k at k x timePerPoint, so a run that kept time
  // ends within a step of its last step's end, however its steps compare
  // with the nominal length (both ends of every segment are measured). A
  // run that fell behind has its times said: the charges take the sweep
  // speed as their time base.
  const long double scheduled = (long double)wb.run.stepCounter * wb.run.timePerPoint;
  if (wb.run.stepCounter > 0 && wb.run.measuredDuration - scheduled > wb.run.timePerPoint)
    ShowError(c, LagText(wb.run.measuredDuration, scheduled));
  // A device lost mid-run ended it early; its points stay.
  if (const std::string fault = c.station.services.Fault(); !fault.empty())
    ShowError(c, Text("The run ended early, the points measured so far are kept: " + fault + "."));
  // The points stay as measured; the user is told which to distrust.
  if (saturated > 0) ShowError(c, OverloadText(saturated, wb.measurement.points.size()));
  // Said once: a terminal had the whole text while the run went on.
  if (!journal.Failure().empty() && !(journalReported && c.shell.WarnsInFull()))
    ShowError(c, Text(journal.Failure()));
  // Stopped before its first step: nothing was measured, so there is no
  // measurement to save, ask about or recover, as when a stop comes
  // during the claim.
  if (wb.measurement.points.empty()) {
    journal.Finish();
    wb.measurement.dataModified = false;
    wb.measurement.measuredWith.reset();
  }
  // A signal that ends the process leaves the journal for recovery.
  termination.EndProcessIfRequested();
}

void EditDescription(Context& c) {
  DescriptionDialog dialog(c.desk, c.wb.parameters.description, c.shell.Window());
  c.desk.Exec(dialog);
  c.wb.table.methods[c.wb.table.currentMethod] = c.wb.parameters;
  c.shell.RepaintGraph();
}

void SetBaseFrequency(Context& c) {
  if (c.wb.measurement.noPointFrequency) {
    ShowError(c, QStringLiteral("The measurement holds no point: there is no frequency to take as the base frequency."));
    return;
  }
  const AxisScale& f = c.wb.derived.frequencyAxis;
  std::string text =
      ReadoutText(c.wb.run.latestFrequency, f,
                  FrequencyReadoutDecimals(f, c.wb.displaySettings.frequencySource));
  c.wb.parameters.baseFrequencyText.set(text);
  ParseFrequency(c.wb.parameters.baseFrequencyText.str(), c.wb.derived.baseFrequency);
  c.shell.RepaintGraph();
}

}  // namespace kavro

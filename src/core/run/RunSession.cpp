// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunSession.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "acquisition/TerminationGuard.h"
#include "data/Description.h"
#include "data/MeasurementFile.h"
#include "data/QuantityParser.h"
#include "data/Readouts.h"
#include "data/SafeFile.h"
#include "data/TextExport.h"
#include "export/CsvExport.h"

namespace kavro {

MessageCode ClaimMessage(ClaimResult result) {
  return result == ClaimResult::kInUse ? MessageCode::InUse : MessageCode::NotReady;
}

namespace {

std::string Fixed(long double seconds, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, double(seconds));
  return text;
}

}  // namespace

std::string LagText(long double measured, long double scheduled) {
  // Tenths of a second, or as many more decimals (up to four) as a run
  // shorter than a second needs for its schedule's first two digits: a
  // 0.04 s run reads "0.040 s", not "0.0 s".
  int decimals = 1;
  for (long double below = 1; decimals < 4 && scheduled < below; below /= 10) ++decimals;
  return "Sweep speed to fast: the run took " + Fixed(measured, decimals) + " s for " + Fixed(scheduled, decimals) +
         " s of steps.";
}

std::string RunProgressText(uint64_t step, uint64_t planned, long double secondsLeft) {
  const long long left = secondsLeft > 0 ? std::llround(double(secondsLeft)) : 0;
  char seconds[8];
  std::snprintf(seconds, sizeof seconds, "%02lld", left % 60);
  return "Step " + std::to_string(step) + " of " + std::to_string(planned) + ", " + std::to_string(left / 60) +
         ":" + seconds + " left";
}

std::string OverloadText(uint64_t saturated, uint64_t points) {
  return std::string(kCurrentOverload) + " at " + std::to_string(saturated) + " of " + std::to_string(points) +
         " points: the current was beyond the range the current axis selects, and these points hold the limit "
         "of the analog input instead. A wider current axis selects a larger range.";
}

ReadoutTexts ReadoutTextsOf(const SweepReadout& r, const DerivedQuantities& d, FrequencySource source) {
  ReadoutTexts t;
  t.cycle = std::to_string(r.cycle);
  if (!r.anyStep) return t;
  t.potential = ReadoutText(r.potential, d.potentialAxis, d.potentialAxis.decimals);
  t.current = ReadoutText(r.current, d.currentAxis, d.currentAxis.decimals);
  t.frequency = ReadoutText(r.frequency - d.baseFrequency, d.frequencyAxis,
                            FrequencyReadoutDecimals(d.frequencyAxis, source));
  t.point = std::to_string(r.step);
  return t;
}

std::string StationProblem(Station& station, const SweepSettings& settings) {
  const Reach reach = CheckReach(station, settings);
  switch (reach.check) {
    case ReachCheck::kOk: return {};
    case ReachCheck::kElectrodes: return MessageTableText(MessageCode::InvalidElectrodes);
    default: return ReachRefusalText(reach);
  }
}

bool ClaimStation(Station& station, uint8_t& timerChannel, long double nominalFrequency, const SweepSettings* run,
                  std::vector<std::string>& said) {
  // A meter that counts an alias of the crystal reads it from this.
  station.services.NominalFrequency(double(nominalFrequency));
  bool releasedEnded = false;
  const ClaimResult r =
      ClaimInstrument(station, timerChannel, &releasedEnded, run ? run->potentialStep / run->sweepSpeed : 0);
  // Said once: the holder is gone from the station now.
  if (releasedEnded) said.push_back("A holder that had ended was released.");
  if (r == ClaimResult::kClaimed) return true;
  if (r == ClaimResult::kTooFast) {
    said.push_back(LinkRefusalText(*run, station.services.ExchangeTime()));
    return false;
  }
  // A station that knows why it is not ready has that said with "System not ready.".
  if (std::string problem = station.services.Problem(); r == ClaimResult::kNotReady && !problem.empty())
    said.push_back("System not ready. " + problem);
  else
    said.push_back(MessageTableText(ClaimMessage(r)));
  return false;
}

SweepReadout RunWatch::Look() {
  if (!journalReported_ && journal_.Failed()) {
    journalReported_ = true;
    messages_.Say({RunMessageKind::kWarning, journal_.Failure(), "kavro.journal not written"});
  }
  return monitor_.Latest();
}

namespace {

// Every file system has room for all the run's files on it, added up; a
// folder whose file system cannot be told counts as full.
bool EnoughRoom(const std::vector<std::pair<std::string, uint64_t>>& files) {
  struct Need {
    dev_t device;
    std::string directory;
    uint64_t bytes;
  };
  std::vector<Need> needs;  // one a file system
  for (const auto& [folder, bytes] : files) {
    const std::string directory = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return false;
    auto it = std::find_if(needs.begin(), needs.end(), [&](const Need& n) { return n.device == st.st_dev; });
    if (it == needs.end())
      needs.push_back({st.st_dev, directory, bytes});
    else
      it->bytes += bytes;
  }
  for (const Need& n : needs) {
    uint64_t free = 0;
    if (!FreeSpace(n.directory, free) || free < n.bytes) return false;
  }
  return true;
}

// Why a run cannot write `path`, empty when it can.
std::string OutputProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot write " + path + ": it is a directory";
  const std::string problem = FolderProblem(path);
  return problem.empty() ? problem : "cannot write " + path + ": " + problem;
}

}  // namespace

RunOutcome RunSession::Run(const RunRequest& request, RunProgress& progress, RunQuestions& questions,
                           RunMessages& messages) {
  RunOutcome o;
  auto refuse = [&](RunRefusal why, const std::string& text) {
    o.refusal = why;
    o.reason = text;
    if (!text.empty()) messages.Say({RunMessageKind::kRefusal, text, {}});
    return o;
  };
  MethodParameters& method = *request.method;

  // The texts are read once, held to the rules of typed values: a method of
  // kavro.ini or of an opened file may break them.
  TypedMethod typed;
  if (std::string problem; !ReadMethod(method, typed, problem)) return refuse(RunRefusal::kMethod, problem);
  SweepSettings settings = SweepSettings::From(typed, request.display, request.calibration, 0);
  settings.restSeconds = request.restSeconds;
  // The size of the run is known before anything changes: a run the
  // measurement cannot hold is refused with nothing claimed or cleared.
  RunPlan plan;
  if (const PlanCheck check = PlanRun(settings, plan); check != PlanCheck::kOk)
    return refuse(RunRefusal::kPlan, PlanRefusalText(check, plan));
  o.plannedSteps = uint64_t(plan.points);
  if (const OrderCheck order = CheckPotentialOrder(settings); order != OrderCheck::kOk) {
    const AxisScale& axis = typed.potentialAxis;
    const bool unitKnown = axis.divisor > 0 && !axis.unitText.empty();
    return refuse(RunRefusal::kPotentials,
                  PotentialOrderText(order, settings, unitKnown ? axis.divisor : 1,
                                     unitKnown ? axis.unitText : std::string("V")));
  }
  // The instrument's own clock where it has one that fits the method;
  // the points and their time follow from its sample period.
  const RunTiming timing = PlanTiming(station_, settings);
  if (timing.kind == RunTiming::Kind::kRefused) return refuse(RunRefusal::kTiming, timing.note);
  // A device-timed run makes no exchange a step: the link's pace is no limit.
  const bool deviceTimed = timing.kind == RunTiming::Kind::kDevice;
  if (deviceTimed) {
    settings.deviceSamplePeriod = timing.samplePeriod;
    settings.deviceOutputRange = timing.outputRange;
    ApplyTiming(timing, settings, plan);
    if (plan.points > PointCollection::kMaxPoints)
      return refuse(RunRefusal::kPlan, PlanRefusalText(PlanCheck::kTooManyPoints, plan));
    o.plannedSteps = uint64_t(plan.points);
  }

  if (request.unsavedPoints) {
    RunQuestion q;
    q.kind = RunQuestionKind::kSaveMeasurement;
    if (questions.Ask(q) != RunAnswer::kGoOn) return refuse(RunRefusal::kSaveDeclined, {});
  }
  // A link or a FIFO under the journal's name would redirect the journal
  // or hang the run with the station claimed: refused first.
  const std::string journalPath = JournalPath(request.dataFolder);
  if (std::string problem = OwnFileProblem(journalPath); !problem.empty())
    return refuse(RunRefusal::kJournal, problem);
  // The points in memory are saved or let go, and so goes their journal;
  // an interrupted run's is never replaced without a word.
  journal_.Finish();
  {
    RunQuestion q;
    q.journalPath = journalPath;
    const JournalState state = FindJournal(request.dataFolder, q.journal, q.error);
    switch (state) {
      case JournalState::Absent:
      case JournalState::Busy:  // a living run's: the claim decides
        break;
      case JournalState::Foreign:  // another user's: never removed nor replaced, whatever the answer
        return refuse(RunRefusal::kJournalKept, q.error);
      case JournalState::Found:
        // Its points are saved in a file that is still there: it goes, said
        // so, and the run with it unless it could not be removed.
        if (JournalIsStale(q.journal)) {
          messages.Say({RunMessageKind::kNote, DropStaleJournal(request.dataFolder, q.journal), {}});
          struct stat st {};
          if (::lstat(journalPath.c_str(), &st) == 0) return refuse(RunRefusal::kJournalKept, {});
          break;
        }
        [[fallthrough]];
      case JournalState::Unreadable: {
        q.kind = state == JournalState::Found ? RunQuestionKind::kJournalFound : RunQuestionKind::kJournalUnreadable;
        if (questions.Ask(q) != RunAnswer::kDiscard) return refuse(RunRefusal::kJournalKept, {});
        std::string error;
        if (!RemoveJournal(request.dataFolder, error)) return refuse(RunRefusal::kJournal, error);
        messages.Say({RunMessageKind::kJournalDiscarded, {}, {}});
        break;
      }
    }
  }
  std::vector<std::pair<std::string, uint64_t>> room{{request.dataFolder, JournalSize(o.plannedSteps)}};
  for (const RunFile& out : request.outputs) {
    if (std::string problem = OutputProblem(out.path); !problem.empty()) return refuse(RunRefusal::kOutputs, problem);
    if (out.kind == RunFileKind::kMeasurement)
      room.emplace_back(DirectoryOf(out.path), MeasurementFileSize(o.plannedSteps));
    else if (out.kind == RunFileKind::kText)
      room.emplace_back(DirectoryOf(out.path), TextExportEstimate(o.plannedSteps));
    else if (out.kind == RunFileKind::kCsv)
      room.emplace_back(DirectoryOf(out.path), CsvTextEstimate(o.plannedSteps));
  }
  if (!EnoughRoom(room)) return refuse(RunRefusal::kSpace, MessageTableText(MessageCode::FullDisk));
  // The station is asked last: nothing of it is touched by a run that is
  // refused for anything else.
  if (std::string problem = StationProblem(station_, settings); !problem.empty())
    return refuse(RunRefusal::kStation, problem);

  if (!timing.note.empty()) messages.Say({RunMessageKind::kTiming, timing.note, timing.Brief()});
  // From here a stop is never lost: one that came before the claim ends
  // the run with nothing claimed; one during the claim (a slow device
  // answers late) releases the station as soon as the claim returns.
  TerminationGuard termination;
  if (TerminationGuard::Requested().load()) {
    termination.EndProcessIfRequested();
    return refuse(RunRefusal::kStopped, {});
  }
  {
    std::vector<std::string> said;
    const bool claimed = ClaimStation(station_, run_.timerChannel, request.nominalFrequency, deviceTimed ? nullptr : &settings, said);
    for (std::size_t k = 0; k < said.size(); ++k) {
      if (!claimed && k + 1 == said.size()) break;
      messages.Say({RunMessageKind::kNote, said[k], {}});
    }
    if (!claimed) {
      refuse(RunRefusal::kClaim, said.empty() ? std::string() : said.back());
      termination.EndProcessIfRequested();
      return o;
    }
  }
  HeldInstrument held(station_, run_.timerChannel);
  if (TerminationGuard::Requested().load()) {
    held.Release();
    termination.EndProcessIfRequested();
    return refuse(RunRefusal::kStopped, {});
  }
  settings.timerChannel = run_.timerChannel;

  StampDescription(method.description);
  points_.Clear();
  points_.Reserve(std::size_t(plan.points));
  SweepMonitor monitor;
  SweepControls controls;
  controls.escapePresses = request.escapePresses;
  controls.stopRequested = &TerminationGuard::Requested();
  controls.stopPressed = request.stopPressed;
  controls.monitor = &monitor;
  RunWatch watch(monitor, journal_, messages);
  progress.Begin({o.plannedSteps, plan.timePerPoint}, watch);
  // The points go to disk from the journal's own thread while the sweep
  // runs, so a crash or a kill loses at most its last batch. It is kept
  // after the run until the points are saved or let go.
  journal_.Start(request.dataFolder, std::time(nullptr), method, points_);
  bool failed = false, stopped = false;
  uint64_t segmentsEnded = 0;
  {
    SweepEngine engine(station_, settings, run_, points_, controls);
    // The sweep's end sends the journal its last points at once.
    SweepThread thread(engine, [this] { journal_.RequestStop(); });
    watch.thread_ = &thread;
    progress.Wait(watch);
    thread.Join();
    watch.thread_ = nullptr;
    failed = thread.failed();
    stopped = engine.stopped();
    segmentsEnded = engine.segmentsEnded();
    o.overloaded = engine.saturatedSteps();
    o.currentLimit = engine.currentLimit();
    held.Release();
    journal_.Stop();
  }
  progress.End();

  o.points = points_.size();
  o.measuredSeconds = run_.measuredDuration;
  // The schedule ends step k at k x timePerPoint, so a run that kept time
  // ends within a step of its last step's end, however its steps compare
  // with the nominal length (both ends of every segment are measured).
  o.scheduledSeconds = (long double)run_.stepCounter * run_.timePerPoint;
  o.journalFailure = journal_.Failure();
  o.journal = !o.journalFailure.empty() ? JournalOutcome::kFailed : JournalOutcome::kWritten;
  const std::string fault = station_.services.Fault();
  if (!fault.empty()) {
    o.end = RunEnd::kDeviceLost;
    o.reason = fault;
  } else if (failed) {
    o.end = RunEnd::kFailed;
    o.reason = "the sweep ended by an error of the station";
  } else if (stopped) {
    o.end = RunEnd::kStopped;
  } else if (segmentsEnded > 0) {
    o.end = RunEnd::kSegmentEnded;
  } else {
    o.end = RunEnd::kCompleted;
  }

  // A run that fell behind has its times said: the charges take the sweep
  // speed as their time base.
  auto tell = [&](const std::string& text) { messages.Say({RunMessageKind::kAfterRun, text, {}}); };
  if (run_.stepCounter > 0 && o.lagged(run_.timePerPoint)) tell(LagText(o.measuredSeconds, o.scheduledSeconds));
  // A device lost mid-run ended it early; its points stay.
  if (o.end == RunEnd::kDeviceLost)
    tell("The run ended early, the points measured so far are kept: " + fault + ".");
  else if (o.end == RunEnd::kFailed)
    tell("The run ended early, the points measured so far are kept: " + o.reason + ".");
  // The points stay as measured; the user is told which to distrust.
  if (o.overloaded > 0) tell(OverloadText(o.overloaded, o.points));
  // Said once: a terminal had the whole text while the run went on.
  if (!o.journalFailure.empty() && !(watch.journalReported() && messages.WarnsInFull())) tell(o.journalFailure);
  // Stopped before its first step: there are no points for the journal to
  // keep for recovery.
  if (o.points == 0) journal_.Finish();
  // A signal that ends the process leaves the journal for recovery.
  termination.EndProcessIfRequested();
  return o;
}

}  // namespace kavro

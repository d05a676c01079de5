// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run, the same for the window and the command line: the method as one
// typed value is planned and checked (every refusal of a run is here), the
// station claimed, the sweep run on its thread with the journal writing
// its points, the station released, and the outcome returned. Whoever
// starts the run shows it through three small interfaces: its progress, a
// question with answers, a message.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/InstrumentClaim.h"
#include "acquisition/RunRegisters.h"
#include "acquisition/Station.h"
#include "acquisition/SweepEngine.h"
#include "acquisition/SweepPlan.h"
#include "acquisition/SweepThread.h"
#include "data/DerivedQuantities.h"
#include "data/Journal.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"
#include "method/MessageTable.h"
#include "method/TypedMethod.h"

namespace kavro {

// --- what the run says, and the texts it says it with ---

// The message of a failed claim: NotReady or InUse.
MessageCode ClaimMessage(ClaimResult result);
// "Sweep speed to fast: the run took 10.2 s for 8.0 s of steps."; a run
// of steps shorter than a second with more decimals ("0.094 s for 0.040 s").
std::string LagText(long double measuredSeconds, long double scheduledSeconds);
// "Step 120 of 1003, 0:17 left"
std::string RunProgressText(uint64_t step, uint64_t planned, long double secondsLeft);
// In the progress while the latest steps saturate the analog input.
inline constexpr const char* kCurrentOverload = "Current overload";
// After a run with saturated steps: how many of its points hold the
// converter's limit instead of the cell's current.
std::string OverloadText(uint64_t saturated, uint64_t points);
// The read-outs of the latest step as the status strip shows them; empty
// texts (and point 0) before the first step.
struct ReadoutTexts {
  std::string cycle, potential, current, frequency, point;
};
ReadoutTexts ReadoutTextsOf(const SweepReadout& r, const DerivedQuantities& derived, FrequencySource source);

// Empty when the station can carry out the method as written; else the
// refusal: an electrode configuration the potentiostat refuses ("Invalid
// number of electrodes"), or potentials the output or the potentiostat
// cannot reach. Asks only what the modules tell without being held.
std::string StationProblem(Station& station, const SweepSettings& settings);

// Claims all five modules and a timer channel for a run (`run` given: a
// station whose link cannot keep its steps' time is refused first) or for
// a calibration. `said` gets what is to be told, in order: a holder that
// had ended and was released, and the refusal.
bool ClaimStation(Station& station, uint8_t& timerChannel, long double nominalFrequency, const SweepSettings* run,
                  std::vector<std::string>& said);

// --- the interfaces of whoever shows the run ---

enum class RunQuestionKind {
  kSaveMeasurement,    // the points in memory are not saved: kGoOn (saved, or let go) or kCancel
  kJournalFound,       // an interrupted run's journal: kRecover (recovered by the asker), kDiscard or kCancel
  kJournalUnreadable,  // a journal that cannot be read: kDiscard or kCancel
};
enum class RunAnswer { kGoOn, kDiscard, kRecover, kCancel };
struct RunQuestion {
  RunQuestionKind kind = RunQuestionKind::kSaveMeasurement;
  std::string journalPath;
  JournalContents journal;  // kJournalFound
  std::string error;        // kJournalUnreadable: why it cannot be read
};
class RunQuestions {
 public:
  virtual ~RunQuestions() = default;
  virtual RunAnswer Ask(RunQuestion& question) = 0;
};

enum class RunMessageKind {
  kRefusal,           // the run does not go, or goes no further: why
  kNote,              // said and the run goes on (a released holder)
  kWarning,           // while the sweep goes: `brief` for a status line, `text` in full
  kAfterRun,          // what the user should know of the points measured
  kJournalDiscarded,  // the interrupted run's journal was removed on the answer kDiscard
  kTiming,            // before the claim, how the run is timed: `brief` for a status line, `text` in full
};
struct RunMessage {
  RunMessageKind kind = RunMessageKind::kRefusal;
  std::string text;
  std::string brief;
};
class RunMessages {
 public:
  virtual ~RunMessages() = default;
  virtual void Say(const RunMessage& message) = 0;
  // Whether a kWarning's text reaches the user in full while the run goes
  // (a terminal): then it is not said again after the run.
  virtual bool WarnsInFull() const = 0;
};

class RunWatch;
struct RunStart {
  uint64_t plannedSteps = 0;
  long double timePerPoint = 0;  // seconds
};
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // The station is claimed, the method's description stamped and the
  // points emptied; the sweep thread starts next.
  virtual void Begin(const RunStart& start, RunWatch& watch) = 0;
  // Returns once watch.Finished(); meanwhile shows watch.Look() as often as
  // it draws, staying live.
  virtual void Wait(RunWatch& watch) = 0;
  // The sweep has ended, the station is released and the journal stopped.
  virtual void End() = 0;
};

// The sweep as it goes, for the one who waits on it (its thread).
class RunWatch {
 public:
  RunWatch(const SweepMonitor& monitor, const RunJournal& journal, RunMessages& messages)
      : monitor_(monitor), journal_(journal), messages_(messages) {}
  // The latest step. A journal that stopped being written is said at once
  // (a kWarning), not only after the run: the points are in memory only
  // from then on.
  SweepReadout Look();
  // The latest step, nothing said.
  SweepReadout Latest() const { return monitor_.Latest(); }
  bool Finished() const { return thread_ && thread_->Finished(); }
  bool journalReported() const { return journalReported_; }

 private:
  friend class RunSession;
  const SweepMonitor& monitor_;
  const RunJournal& journal_;
  RunMessages& messages_;
  const SweepThread* thread_ = nullptr;
  bool journalReported_ = false;
};

// --- the run ---

// A file the run will write besides its journal, checked before the claim:
// its folder must take it, and every file system the room for all of them.
// The room it takes: a measurement file's, a text export's, a CSV
// export's, or none counted.
enum class RunFileKind { kMeasurement, kText, kCsv, kOther };
struct RunFile {
  std::string path;
  RunFileKind kind = RunFileKind::kOther;
};

struct RunRequest {
  // The method's texts: the run reads them once into the typed method it
  // sweeps (ReadMethod), and keeps them for the journal and the file,
  // stamping the description with its time.
  MethodParameters* method = nullptr;
  // The inputs and the frequency source the sweep reads (DisplaySettings'
  // own), and the converters' calibration.
  DisplaySettings display = DisplaySettings::Defaults();
  CalibrationTables calibration = CalibrationTables::Neutral();
  // Seconds held at the begin potential with the cell on before the first
  // step (a series rests so between its runs); a stop ends the rest.
  long double restSeconds = 0;
  std::string dataFolder;          // where the journal goes
  long double nominalFrequency = 0;  // Hz, the crystal's, for a meter that counts an alias
  bool unsavedPoints = false;      // ask kSaveMeasurement first
  std::vector<RunFile> outputs;
  const std::atomic<uint64_t>* escapePresses = nullptr;  // each ends a segment
  const std::atomic<bool>* stopPressed = nullptr;        // the user's Stop
};

// Why a run did not start.
enum class RunRefusal {
  kNone,
  kMethod,        // the method's texts break the rules of typed values (ReadMethod)
  kPlan,          // too many points, too long, no time per step
  kPotentials,    // the potentials make no sweep
  kTiming,        // the station's own timing is asked for and cannot make the method
  kStation,       // electrodes or potentials the station cannot carry out
  kSaveDeclined,  // the save question was cancelled, or the save failed
  kJournal,       // the journal's file cannot be used, or an interrupted run's could not be removed
  kJournalKept,   // an interrupted run's journal was kept on the answer, or is another user's
  kOutputs,       // an output's folder cannot take it
  kSpace,         // the files do not fit
  kStopped,       // a stop came before the claim
  kClaim,         // the station could not be claimed
};

enum class RunEnd {
  kCompleted,     // every planned step
  kSegmentEnded,  // Escape ended segments early; the rest of the run went on
  kStopped,       // a stop (Stop, a signal) ended it
  kDeviceLost,    // the station lost a device: `reason` is its fault
  kFailed,        // refused (`refusal`, `reason` the message said) or the sweep failed
};

enum class JournalOutcome { kNone, kWritten, kFailed };

struct RunOutcome {
  RunEnd end = RunEnd::kFailed;
  RunRefusal refusal = RunRefusal::kNone;
  std::string reason;
  uint64_t points = 0;
  uint64_t plannedSteps = 0;
  uint64_t overloaded = 0;         // points that hold the converter's limit
  long double currentLimit = 0;    // A, the current those points read
  JournalOutcome journal = JournalOutcome::kNone;
  std::string journalFailure;
  long double measuredSeconds = 0;   // the run's time
  long double scheduledSeconds = 0;  // its steps' time by the schedule
  // The sweep ran (its points are in memory, the measurement is new).
  bool swept() const { return refusal == RunRefusal::kNone; }
  // The run fell behind by more than a step.
  bool lagged(long double timePerPoint) const { return measuredSeconds - scheduledSeconds > timePerPoint; }
};

class RunSession {
 public:
  // The run writes `points` and `run`'s registers, and its journal.
  RunSession(Station& station, RunRegisters& run, PointCollection& points, RunJournal& journal)
      : station_(station), run_(run), points_(points), journal_(journal) {}

  RunOutcome Run(const RunRequest& request, RunProgress& progress, RunQuestions& questions, RunMessages& messages);

 private:
  Station& station_;
  RunRegisters& run_;
  PointCollection& points_;
  RunJournal& journal_;
};

}  // namespace kavro

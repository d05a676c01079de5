// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The voltammetric sweep: programs the modules and steps the potential
// along the segments on the absolute schedule of one timer channel,
// averaging the current input until each step's scheduled end. No Qt: the
// GUI and a command-line run drive the same engine.
//
// A step long enough to sleep in (kSleepingStep and more) sleeps on the
// station's timer between samples until kSpinStretch before its end and
// spins only through that last stretch; a shorter one, or one on a
// station whose timer cannot sleep, spins through its whole length.
// Either way a conversion is started no faster than the converter
// converts, where the station says how fast that is.
//
// A run the instrument times itself (SweepSettings::deviceSamplePeriod)
// starts the station's sweep once the cell is on at the begin potential
// and makes a point of every sample as it streams in. Escape and Stop end
// it there: the instrument ends its test at 0 V, from where no segment
// could go on without a jump.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "acquisition/RunRegisters.h"
#include "acquisition/Station.h"
#include "acquisition/SweepPlan.h"
#include "data/PointCollection.h"

namespace kavro {

// The latest step as the read-outs show it.
struct SweepReadout {
  uint64_t step = 0;           // stepCounter
  uint8_t cycle = 0;           // cycleNumber
  long double potential = 0;   // volts
  long double current = 0;     // amperes
  long double frequency = 0;   // smoothed, absolute, hertz
  bool anyStep = false;        // false until the first step is done
  bool overload = false;       // the latest step saturated the analog input
  long double elapsed = 0;     // seconds on the run's timer at the latest step's end
  uint64_t saturatedSteps = 0; // steps of the run so far that did
  // Degrees Celsius the frequency meter sent with its latest reading (a
  // microbalance's crystal); NaN when it sends none.
  double temperature = std::numeric_limits<double>::quiet_NaN();
};

// Threading rule: the sweep thread publishes once per step and other
// threads take copies; both hold mutex_ only while copying the record.
class SweepMonitor {
 public:
  void Publish(const SweepReadout& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = r;
  }
  SweepReadout Latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  SweepReadout latest_;
};

// Optional per-step record for measurements of the timing.
struct SweepTrace {
  // Seconds the averaging ended after its target; of a device-timed run,
  // the host's clock at the point's arrival less the sample's time on the
  // instrument's clock.
  std::vector<double> lateness;
  std::vector<uint64_t> samples;  // samples averaged per step
};

struct SweepControls {
  // Presses of the Escape key so far (a press: the key going down, not its
  // auto-repeat). Each press ends the segment that is running, and only
  // that one: a key still held when the next segment starts ends nothing
  // more. A press while a step averages ends that step early, its point
  // kept, and with it the segment. The run then reverses where it is: the
  // next segment starts at the potential on the cell, so that no step
  // larger than the potential step is ever applied.
  const std::atomic<uint64_t>* escapePresses = nullptr;
  // Set from a termination signal: the run ends within the sample that is
  // being converted, wherever the run is; the points so far are kept.
  const std::atomic<bool>* stopRequested = nullptr;
  // Set by the user's Stop: ends the run the same way.
  const std::atomic<bool>* stopPressed = nullptr;
  SweepMonitor* monitor = nullptr;
  SweepTrace* trace = nullptr;  // reserved by the caller for the planned steps
  // Runs just before every Escape poll with the steps done so far: lets a
  // test press and release the key between two polls.
  std::function<void(uint64_t stepsDone)> beforeEscapePoll;
};

class SweepEngine {
 public:
  // `points` must have room reserved for the planned points; the engine
  // only appends (the count published with each point).
  SweepEngine(Station& station, const SweepSettings& settings, RunRegisters& run,
              PointCollection& points, SweepControls controls = {});

  // Frequency meter, analog input, output range, cell, electrodes and the
  // nominal duration on the timer channel; sets timePerPoint. When the
  // meter has given no reading yet, waits for its first one once it is
  // started (at most kFirstReadingWaitMs) and starts the smoothing from it.
  void ProgramModules();
  // All segments on the absolute schedule; sets measuredDuration.
  void Sweep();
  static constexpr int kFirstReadingWaitMs = 2000;  // without the meter's gate time
  // What a meter without an input answers to Identify: nothing to wait for.
  static constexpr const char* kMeterNotConnected = "not connected";
  static constexpr double kSleepingStep = 500e-6;         // s
  static constexpr double kSpinStretch = 100e-6;          // s
  static constexpr double kSleepingSamplePeriod = 5e-3;   // s
  // false when the segment ended early (Escape, a stop, a lost device).
  bool SweepSegment(long double from, long double to);

  // Whether a termination request or Stop ended the run early.
  bool stopped() const { return stopped_; }
  // Segments that an Escape press ended early.
  uint64_t segmentsEnded() const { return segmentsEnded_; }
  // Steps with a sample at either end code of the converter: their
  // current is the converter's limit, not the cell's.
  uint64_t saturatedSteps() const { return saturatedSteps_; }
  // The current (A) that the end codes read in the run's range: the smaller
  // magnitude of the two, so that a point at either end reaches it (the
  // range's offset makes them differ a little). 0 before the modules are
  // programmed.
  long double currentLimit() const { return currentLimit_; }

 private:
  bool ShouldStop() const;
  void AwaitFirstReading();
  bool EscapePending() const;
  // A pending press is taken by the segment it ends.
  bool TakeEscapePress();
  void Step(long double e);
  // The calibrated output for potential `e` in the range in use; the
  // potential on the cell, which is `e` unless the station reports the
  // one its converter applied.
  long double SetPotential(long double e);
  void Publish();
  // The device-timed run: its sweep, and the point of one sample that
  // arrived at `arrival` (s on the run's timer channel).
  void DeviceSweep();
  void DevicePoint(const DeviceSample& sample, double arrival);
  // New frequency readings with the time they came (s on the channel).
  void PollFrequency();

  Station& st_;
  SweepSettings s_;
  RunRegisters& run_;
  PointCollection& points_;
  SweepControls controls_;
  bool stopped_ = false;
  uint64_t segmentsEnded_ = 0;
  uint64_t escapeTaken_ = 0;  // presses already spent on a segment (or made before the run)
  uint64_t saturatedSteps_ = 0;
  long double currentLimit_ = 0;
  bool lastSaturated_ = false;
  long double lastElapsed_ = 0;  // the run's timer at the latest step's end
  long double lastPotential_ = 0;  // volts, the potential on the cell
  double conversionTime_ = 0;  // s; 0: each conversion as soon as the last is read
  bool sleeps_ = false;        // steps sleep until their last stretch
  // Device-timed: the meter's readings not yet passed by a sample, and
  // the smallest delay seen between a sample's time and its arrival (s):
  // the link's, by which a sample's time is put on the host's clock.
  std::deque<std::pair<double, long double>> readings_;
  double linkDelay_ = INFINITY;
};

}  // namespace kavro

// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/SweepEngine.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {
// The end codes of the converter's word: a signal beyond its span reads
// as one of them.
constexpr uint16_t kLowestCode = 0, kHighestCode = 65535;
}  // namespace

SweepEngine::SweepEngine(Station& station, const SweepSettings& settings, RunRegisters& run,
                         PointCollection& points, SweepControls controls)
    : st_(station), s_(settings), run_(run), points_(points), controls_(controls) {}

void SweepEngine::ProgramModules() {
  switch (s_.frequencySource) {
    case FrequencySource::Microbalance: st_.herza.SelectInput(s_.microbalanceInput); break;
    case FrequencySource::Reference: st_.herza.SelectInput(s_.referenceInput); break;
    case FrequencySource::Difference: st_.herza.SelectInput(s_.differenceInput); break;
    default: break;  // any other number: no input selected
  }
  st_.herza.SelectRange(s_.frequencyMeterRange);
  st_.herza.StartMeasurement();
  // Before the cell is connected, so that it does not sit at 0 V meanwhile.
  if (!run_.frequencyMeasured) AwaitFirstReading();
  st_.sampl.PrepareInput();
  st_.sampl.SelectInput(s_.currentInput, 2.0);
  // A device-timed run is calibrated on the range the instrument will
  // put its test on (RunTiming).
  if (s_.deviceSamplePeriod > 0)
    st_.vout.SelectRange(s_.deviceOutputRange);
  else
    st_.vout.SelectRangeFor(double(1.1L * s_.potentialExtent));
  // The cell is connected at the begin potential: at 0 V the first step
  // would jump to it, a transient that overloads the current range.
  SetPotential(s_.beginPotential);
  st_.clokk.Wait(100);
  st_.posta.CellOff();
  st_.posta.SelectCurrentRangeFor(double(s_.currentExtent / 2));
  st_.posta.CellPrepare();
  st_.clokk.Wait(10);
  st_.posta.CellOn();
  st_.clokk.Wait(5);
  st_.posta.SetElectrodes(s_.electrodes);
  // In tenths of a second, so that a stop ends the rest at once; the
  // last slice is what is left (a nanosecond of round-off is none).
  // A device-timed run rests in its test's quiet time instead.
  constexpr long double kRestSlice = 0.1L;
  const long double rest = s_.deviceSamplePeriod > 0 ? 0 : s_.restSeconds;
  for (long double waited = 0; rest - waited > 1e-9L && !ShouldStop(); waited += kRestSlice)
    st_.clokk.Wait(double(std::min(kRestSlice, rest - waited) * 1000));  // milliseconds
  run_.nominalDuration = NominalDuration(s_);
  st_.clokk.SetDuration(s_.timerChannel, double(run_.nominalDuration));
  run_.timePerPoint = s_.deviceSamplePeriod > 0 ? s_.deviceSamplePeriod : s_.potentialStep / s_.sweepSpeed;
  if (!st_.services.ConversionTime(conversionTime_) || !(conversionTime_ > 0) ||
      !std::isfinite(conversionTime_))
    conversionTime_ = 0;
  // A station that cannot sleep says so to this first call, at once (the
  // channel is not running yet).
  sleeps_ = run_.timePerPoint >= kSleepingStep && st_.services.WaitUntil(s_.timerChannel, 0.0);
  // The same conversion as a step's current, applied to the end codes
  // (queries only, once the cell is on and nothing waits for them).
  CalibrationTables& cal = s_.calibration;
  const int r = st_.posta.CurrentRange();
  const long double perVolt = st_.posta.AmperesPerVolt() * cal.currentGain(r);
  const long double low = std::fabs((st_.sampl.RawToVolts(kLowestCode) - cal.currentOffset(r)) * perVolt);
  const long double high = std::fabs((st_.sampl.RawToVolts(kHighestCode) - cal.currentOffset(r)) * perVolt);
  currentLimit_ = std::min(low, high);
}

void SweepEngine::Sweep() {
  // A press before the run is no press for it.
  if (controls_.escapePresses) escapeTaken_ = controls_.escapePresses->load(std::memory_order_relaxed);
  run_.stepCounter = 0;
  run_.cycleNumber = 1;
  Publish();
  st_.clokk.ResetChannel(s_.timerChannel);
  st_.clokk.StartChannel(s_.timerChannel);
  if (s_.deviceSamplePeriod > 0) return DeviceSweep();
  bool cut = false;  // the previous segment ended early
  for (const SegmentSpec& seg : SegmentsOf(s_)) {
    if (seg.cycle != run_.cycleNumber) {
      run_.cycleNumber = seg.cycle;
      Publish();
    }
    // After a cut the run goes on from where the cell is, towards this
    // segment's end, instead of jumping to the segment's start.
    cut = !SweepSegment(cut ? lastPotential_ : seg.from, seg.to);
  }
  run_.measuredDuration = st_.clokk.Elapsed(s_.timerChannel);
  Publish();
}

// Without a reading the first points would carry the 0 Hz the registers
// start with, smoothed away only slowly. The meter has just been started:
// its first reading comes after one gate time (and a tenth more for it to
// reach us), so the wait ends by itself there if none comes; without the
// gate time, after twice the slowest range's second. A station without a
// frequency meter has no reading to wait for.
void SweepEngine::AwaitFirstReading() {
  int limitMs = kFirstReadingWaitMs;
  for (int waited = 0;; ++waited) {
    if (st_.herza.IsDone() == 1) {
      run_.rawFrequency = st_.herza.Frequency();
      run_.latestFrequency = run_.rawFrequency;
      run_.frequencyMeasured = true;
      st_.herza.StartMeasurement();
      return;
    }
    if (waited == 0) {  // asked only of a meter that has no reading at once
      if (st_.herza.Identify() == kMeterNotConnected) return;
      if (double gate = 0; st_.services.GateTime(s_.frequencyMeterRange, gate) && gate > 0 && gate < 3600)
        limitMs = int(std::ceil(gate * 1.1e3));
    }
    if (ShouldStop() || waited >= limitMs) return;
    st_.clokk.Wait(1);  // milliseconds
  }
}

bool SweepEngine::ShouldStop() const {
  auto set = [](const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_relaxed); };
  return set(controls_.stopRequested) || set(controls_.stopPressed);
}

bool SweepEngine::EscapePending() const {
  return controls_.escapePresses &&
         controls_.escapePresses->load(std::memory_order_relaxed) > escapeTaken_;
}

bool SweepEngine::TakeEscapePress() {
  if (!EscapePending()) return false;
  // Every press made so far is spent on this one segment: a second press
  // made while the first had not yet acted asks for the same thing.
  escapeTaken_ = controls_.escapePresses->load(std::memory_order_relaxed);
  ++segmentsEnded_;
  return true;
}

bool SweepEngine::SweepSegment(long double a, long double b) {
  long double n = 0;
  if (!SegmentSteps(a, b, s_.potentialStep, n)) return true;
  const long double s = b > a ? s_.potentialStep : -s_.potentialStep;
  const uint64_t steps = uint64_t(n);
  for (uint64_t i = 0; i <= steps; ++i) {
    if (controls_.beforeEscapePoll) controls_.beforeEscapePoll(run_.stepCounter);
    if (TakeEscapePress()) return false;
    // A device lost mid-run ends every remaining segment at its first step.
    if (!st_.services.Fault().empty()) return false;
    if (stopped_ || ShouldStop()) {
      stopped_ = true;
      return false;
    }
    Step(a + (long double)i * s);
    // A press or a stop that cut the step short ends the segment here, not
    // at the next segment's first step.
    if (ShouldStop()) {
      stopped_ = true;
      return false;
    }
    if (TakeEscapePress()) return false;
  }
  return true;
}

long double SweepEngine::SetPotential(long double e) {
  CalibrationTables& cal = s_.calibration;
  const int r = st_.vout.CurrentRange();
  const long double gain = cal.potentialGain(r), offset = cal.potentialOffset(r);
  st_.vout.SetOutput(double((e - offset) * gain));
  // A station that reports what its converter applied has that potential
  // on the cell, taken back through the calibration.
  if (double applied = 0; gain != 0 && st_.services.AppliedOutput(applied)) e = applied / gain + offset;
  lastPotential_ = e;
  return e;
}

void SweepEngine::Step(long double e) {
  CalibrationTables& cal = s_.calibration;
  const uint8_t ch = s_.timerChannel;
  e = SetPotential(e);

  ++run_.stepCounter;
  const long double target = (long double)run_.stepCounter * run_.timePerPoint;

  if (st_.herza.IsDone() == 1) {
    run_.rawFrequency = st_.herza.Frequency();
    run_.frequencyMeasured = true;
    st_.herza.StartMeasurement();
  }
  run_.latestFrequency = run_.dampingWeight * run_.latestFrequency +
                         run_.freshWeight * run_.rawFrequency;

  // Averaging until the step's scheduled end; at least one sample. A step
  // may last hours at a slow sweep: a stop or an Escape press ends it
  // after the sample in hand.
  uint64_t count = 0;
  uint64_t sum = 0;
  double now = 0;
  bool saturated = false;
  auto sample = [&] {
    st_.sampl.StartConversion();
    ++count;
    const uint16_t raw = st_.sampl.ReadRaw();
    sum += raw;
    saturated |= raw == kLowestCode || raw == kHighestCode;
  };
  auto going = [&] { return (long double)now < target && !ShouldStop() && !EscapePending(); };
  if (!sleeps_ && conversionTime_ <= 0) {
    do {
      sample();
      now = st_.clokk.Elapsed(ch);
    } while (going());
  } else {
    // A conversion is started once the one before has had its time, the
    // clock polled meanwhile. Up to the last stretch a sleeping step takes
    // one sample every kSleepingSamplePeriod and sleeps between them, so
    // that its mean still spans the whole step.
    const long double spinFrom = target - kSpinStretch;
    now = st_.clokk.Elapsed(ch);
    double next = now;
    for (;;) {
      if (now >= next) {
        sample();
        next = now + conversionTime_;
      }
      now = st_.clokk.Elapsed(ch);
      if (!going()) break;
      if (sleeps_ && (long double)now < spinFrom) {
        st_.services.WaitUntil(ch, double(std::min<long double>(spinFrom, now + kSleepingSamplePeriod)));
        now = st_.clokk.Elapsed(ch);
        next = now;
      }
    }
  }
  if (controls_.trace) {
    controls_.trace->lateness.push_back(double((long double)now - target));
    controls_.trace->samples.push_back(count);
  }

  // A device given up during the step (lost, or a refused command) leaves
  // no reading of its own: the step is not a point.
  if (!st_.services.Fault().empty()) return;

  const double v = st_.sampl.RawToVolts(double((long double)sum / (long double)count));
  const int r = st_.posta.CurrentRange();
  run_.lastCurrent = (v - cal.currentOffset(r)) * st_.posta.AmperesPerVolt() * cal.currentGain(r);

  lastSaturated_ = saturated;
  lastElapsed_ = now;
  if (saturated) ++saturatedSteps_;
  if (!points_.Append(MeasurePoint{run_.cycleNumber, e, run_.lastCurrent, run_.latestFrequency}))
    stopped_ = true;  // full: cannot happen after the plan check, but never write past it
  Publish();
}

void SweepEngine::DeviceSweep() {
  // A sweep the station could not start has its fault said after the run.
  if (!st_.services.StartSweep()) {
    run_.measuredDuration = 0;
    Publish();
    return;
  }
  constexpr double kWait = 0.02;  // s: Escape and Stop are looked at this often at least
  bool ending = false;
  double first = -1, last = 0;  // s on the instrument's clock
  for (;;) {
    if (controls_.beforeEscapePoll) controls_.beforeEscapePoll(run_.stepCounter);
    if (!ending && (TakeEscapePress() || ShouldStop() || stopped_)) {
      if (ShouldStop()) stopped_ = true;
      st_.services.StopSweep();
      ending = true;
    }
    DeviceSample sample;
    const SampleWait w = st_.services.NextSample(kWait, sample);
    PollFrequency();
    if (w == SampleWait::kEnded || w == SampleWait::kLost) break;
    if (w != SampleWait::kSample) continue;
    if (first < 0) first = sample.time;
    last = sample.time;
    DevicePoint(sample, st_.clokk.Elapsed(s_.timerChannel));
  }
  // The run's length on the clock that timed it.
  run_.measuredDuration = first < 0 ? 0 : last - first;
  Publish();
}

void SweepEngine::PollFrequency() {
  if (st_.herza.IsDone() != 1) return;
  readings_.emplace_back(st_.clokk.Elapsed(s_.timerChannel), st_.herza.Frequency());
  run_.frequencyMeasured = true;
  st_.herza.StartMeasurement();
}

void SweepEngine::DevicePoint(const DeviceSample& sample, double arrival) {
  CalibrationTables& cal = s_.calibration;
  // The sample's time on the host's clock: it came after at least the
  // link's delay. The meter's reading is the latest one come by then, held
  // until the next, as a host-timed step takes it.
  linkDelay_ = std::min(linkDelay_, arrival - sample.time);
  const double at = sample.time + linkDelay_;
  // (A microsecond of round-off in that sum is no time.)
  while (!readings_.empty() && readings_.front().first <= at + 1e-6) {
    run_.rawFrequency = readings_.front().second;
    readings_.pop_front();
  }
  run_.latestFrequency = run_.dampingWeight * run_.latestFrequency + run_.freshWeight * run_.rawFrequency;

  const int vr = st_.vout.CurrentRange();
  const long double gain = cal.potentialGain(vr), offset = cal.potentialOffset(vr);
  const long double e = gain != 0 ? sample.volts / gain + offset : (long double)sample.volts;
  lastPotential_ = e;
  // The instrument's amperes as the converter's volts, then the same
  // calibration as a host-timed step's.
  const int r = st_.posta.CurrentRange();
  const double perVolt = st_.posta.AmperesPerVolt();
  const long double v = perVolt > 0 ? sample.amperes / perVolt : 0.0;
  run_.lastCurrent = (v - cal.currentOffset(r)) * perVolt * cal.currentGain(r);
  // A reading at the converter's end (within a code of 16 bits).
  lastSaturated_ = std::fabs(v) >= 1.0L - 1.0L / 32768;
  if (lastSaturated_) ++saturatedSteps_;
  if (sample.cycle != run_.cycleNumber && sample.cycle > 0) run_.cycleNumber = sample.cycle;
  ++run_.stepCounter;
  if (controls_.trace) {
    controls_.trace->lateness.push_back(arrival - sample.time);
    controls_.trace->samples.push_back(1);
  }
  if (!points_.Append(MeasurePoint{run_.cycleNumber, e, run_.lastCurrent, run_.latestFrequency}))
    stopped_ = true;  // full: the sweep is stopped at the next look
  Publish();
}

void SweepEngine::Publish() {
  if (!controls_.monitor) return;
  SweepReadout r;
  r.step = run_.stepCounter;
  r.cycle = run_.cycleNumber;
  r.potential = lastPotential_;
  r.current = run_.lastCurrent;
  r.frequency = run_.latestFrequency;
  r.anyStep = run_.stepCounter > 0;
  r.overload = lastSaturated_;
  r.elapsed = lastElapsed_;
  r.saturatedSteps = saturatedSteps_;
  if (double celsius = 0; st_.services.Temperature(celsius)) r.temperature = celsius;
  controls_.monitor->Publish(r);
}

}  // namespace kavro

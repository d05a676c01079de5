// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run takes from the window's state, and the numbers fixed before
// anything of the run changes: the segments, the step counts, the points.

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/Station.h"
#include "data/CalibrationTables.h"
#include "data/DisplaySettings.h"
#include "method/TypedMethod.h"

namespace kavro {

// Made from the typed method, the display settings and the calibration
// when a run starts; the sweep thread reads only this copy.
struct SweepSettings {
  uint8_t electrodes = 2;
  uint8_t cycles = 1;                 // N
  long double potentialStep = 0;      // volts
  long double sweepSpeed = 0;         // volts per second
  long double beginPotential = 0;     // volts
  long double maxPotential = 0;       // the potential entered as "max"
  long double minPotential = 0;       // the potential entered as "min"
  long double endPotential = 0;
  long double potentialExtent = 0;    // Pbig: largest absolute potential, volts
  long double currentExtent = 0;      // Ibig: largest absolute current bound, amperes
  FrequencySource frequencySource = FrequencySource::Microbalance;
  uint8_t microbalanceInput = 0;
  uint8_t referenceInput = 0;
  uint8_t differenceInput = 0;
  uint8_t frequencyMeterRange = 0;
  uint8_t currentInput = 0;
  CalibrationTables calibration = CalibrationTables::Neutral();
  uint8_t timerChannel = 0;
  // Seconds held at the begin potential with the cell on before the first
  // step (a series rests so between its runs); a stop ends the rest.
  long double restSeconds = 0;
  // Seconds between the samples of a sweep the instrument times on its own
  // clock (RunTiming), on output range deviceOutputRange; 0: the host
  // steps the run.
  long double deviceSamplePeriod = 0;
  uint8_t deviceOutputRange = 0;

  static SweepSettings From(const TypedMethod& method, const DisplaySettings& display,
                            const CalibrationTables& calibration, uint8_t timerChannel);
};

// One linear segment and the cycle its points carry.
struct SegmentSpec {
  long double from = 0;
  long double to = 0;
  uint8_t cycle = 1;
};

// begin->max, max->min, then min->max, max->min for every further cycle,
// and min->end: 2N + 1 segments (three when N is 0 or 1).
std::vector<SegmentSpec> SegmentsOf(const SweepSettings& s);

// n of a segment: (to - from) / (+-step) rounded to the nearest integer,
// halves to even; the segment measures n + 1 steps. Returns false when the
// segment has no points (from == to). n may be huge or not finite for
// absurd inputs; the plan check refuses those.
bool SegmentSteps(long double from, long double to, long double step, long double& n);

inline constexpr long double kMaxSegmentSteps = 32767;  // n of one segment
// The longest step and the longest run, seconds: a day. Beyond it a run is
// a typing slip ("1e-30 mV/h"), and the timer's seconds would lose the
// resolution the schedule needs.
inline constexpr long double kLongestRunSeconds = 86400;

struct RunPlan {
  long double points = 0;          // steps of the whole run, Escape aside
  long double longestSegment = 0;  // largest n
  long double timePerPoint = 0;    // seconds
  long double duration = 0;        // seconds the whole run takes on its schedule
};

enum class PlanCheck {
  kOk,
  kNoTimePerStep,   // potential step or sweep speed not greater than zero
  kSegmentTooLong,  // a segment of more than kMaxSegmentSteps steps
  kTooManyPoints,   // more points than a measurement holds
  kStepTooLong,     // a step of more than kLongestRunSeconds
  kRunTooLong,      // a run of more than kLongestRunSeconds
};

PlanCheck PlanRun(const SweepSettings& s, RunPlan& plan);
// The text of the refusal, naming the planned and the allowed number.
std::string PlanRefusalText(PlanCheck check, const RunPlan& plan);

// Whether the station can carry the method out as it is written: its
// electrode configuration, and potentials that both the analog output and
// the potentiostat reach. Asks only what the modules tell without being
// held.
enum class ReachCheck {
  kOk,
  kElectrodes,          // POSTA.SupportsElectrodes refuses the configuration
  kBeyondOutput,        // beyond the largest output range
  kBeyondPotentiostat,  // beyond POSTA.PotentialLimit
  kFasterThanLink,      // a step shorter than the two exchanges it needs
};
struct Reach {
  ReachCheck check = ReachCheck::kOk;
  long double potential = 0;  // volts, the run's potential furthest from 0 V, signed
  long double limit = 0;      // volts, the one it passes
  // kFasterThanLink: s an exchange takes, and the fastest sweep speed
  // (V/s) whose steps last two of them.
  double exchange = 0;
  long double fastestSpeed = 0;
};
Reach CheckReach(Station& station, const SweepSettings& s);
// The text of a refused potential (not of kElectrodes, which has its
// message in the table).
std::string ReachRefusalText(const Reach& reach);
// The refusal of a run whose steps are shorter than two exchanges of
// `exchange` seconds, with the fastest sweep speed the link holds at its
// potential step.
std::string LinkRefusalText(const SweepSettings& s, double exchange);

// Whether the potentials make a sweep: a run goes from begin up to max,
// down to min and on to end, so min must not lie above max, nor begin or
// end outside min..max (such a method would sweep the cell beyond the
// window it names).
enum class OrderCheck { kOk, kMinAboveMax, kBeginOutside, kEndOutside };
OrderCheck CheckPotentialOrder(const SweepSettings& s);
// The text of a refusal, the potentials signed, divided by `divisor` and
// followed by `unit` (the method's unit: 0.001 and "mV").
std::string PotentialOrderText(OrderCheck check, const SweepSettings& s, long double divisor,
                               const std::string& unit);

// Seconds the run should take at the sweep speed.
long double NominalDuration(const SweepSettings& s);

// The seconds a run of `planned` steps still takes once `done` of them took
// `elapsed` seconds on the run's timer: at the rate the steps came at so
// far, so that a station slower than the schedule (a late device, a slow
// link) is not promised the schedule's end; never less than the schedule,
// which no step can beat. Before the first step, the schedule alone.
long double SecondsLeft(uint64_t done, uint64_t planned, long double elapsed, long double timePerPoint);
// Which clock times a run: the host's, a potential and a reading a step,
// or the instrument's own where the station offers such a sweep and the
// method fits it (StationServices::PlanSweep). Asks nothing of a device.
struct RunTiming {
  enum class Kind { kHost, kDevice, kRefused } kind = Kind::kHost;
  long double samplePeriod = 0;  // s, kDevice
  uint8_t outputRange = 0;       // kDevice: the range the instrument will run it on
  // The station's words on the choice ("Device timing: ..."), for the
  // run's first line; empty for a station without such a sweep. For
  // kRefused, the refusal.
  std::string note;
  // A few words for the status strip: "Device timing", "Host timing".
  std::string Brief() const;
};
RunTiming PlanTiming(Station& station, const SweepSettings& s);
// A device-timed run's points and time a point: one sample every sample
// period from the first point at the begin potential to the run's end.
void ApplyTiming(const RunTiming& timing, const SweepSettings& s, RunPlan& plan);

}  // namespace kavro

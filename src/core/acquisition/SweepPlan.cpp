// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/SweepPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/PointCollection.h"

namespace kavro {

// Turns the potentials, step and speed of a method into segments, points and durations, and
// decides whether and on which clock a run can go. PlanRun counts each segment of SegmentsOf with
// SegmentSteps and reports the first limit passed; CheckPotentialOrder and CheckReach judge the
// potentials, and the text functions word the refusals. PlanTiming asks the station for a sweep on
// the instrument's clock. ApplyTiming overwrites part of a plan and PlanRun writes a whole one, so
// PlanRun has to come first.
SweepSettings SweepSettings::From(const TypedMethod& m, const DisplaySettings& ds, const CalibrationTables& cal,
                                  uint8_t timerChannel) {
  SweepSettings s;
  s.electrodes = m.electrodes;
  s.cycles = m.cycles;
  s.potentialStep = m.potentialStep;
  s.sweepSpeed = m.sweepSpeed;
  s.beginPotential = m.beginPotential;
  s.maxPotential = m.maxPotential;
  s.minPotential = m.minPotential;
  s.endPotential = m.endPotential;
  s.potentialExtent = m.potentialAxis.extent;
  s.currentExtent = m.currentAxis.extent;
  s.frequencySource = ds.frequencySource;
  s.microbalanceInput = ds.microbalanceInput;
  s.referenceInput = ds.referenceInput;
  s.differenceInput = ds.differenceInput;
  s.frequencyMeterRange = ds.frequencyMeterRange;
  s.currentInput = ds.currentInput;
  s.calibration = cal;
  s.timerChannel = timerChannel;
  // restSeconds, deviceSamplePeriod and deviceOutputRange keep their zero defaults: no rest, and
  // stepped by the host, until a caller sets them.
  return s;
}

std::vector<SegmentSpec> SegmentsOf(const SweepSettings& s) {
  std::vector<SegmentSpec> out;
  out.push_back({s.beginPotential, s.maxPotential, 1});
  out.push_back({s.maxPotential, s.minPotential, 1});
  // The counter is an int because cycles may be 255, a value a uint8_t counter could never pass.
  for (int cycle = 2; cycle <= s.cycles; ++cycle) {
    out.push_back({s.minPotential, s.maxPotential, uint8_t(cycle)});
    out.push_back({s.maxPotential, s.minPotential, uint8_t(cycle)});
  }
  // With cycles 0 the first two segments are still swept as cycle 1, so the last one carries 1 as
  // well.
  out.push_back({s.minPotential, s.endPotential, uint8_t(s.cycles > 1 ? s.cycles : 1)});
  return out;
}

// On false n is left untouched. A segment shorter than half a step still returns true with n = 0,
// which counts as one point. From 0 to 0.625 V in steps of 0.25 V the quotient is 2.5 and n is 2;
// to 0.875 V it is 3.5 and n is 4.
bool SegmentSteps(long double from, long double to, long double step, long double& n) {
  if (from == to) return false;
  long double s = to > from ? step : -step;
  // nearbyint rounds in the current mode: to nearest, halves to even.
  long double x = std::nearbyint((to - from) / s);
  // Only a negative step gets here, since the sign of s follows the direction. A NaN fails the
  // comparison and goes on to the caller as n.
  if (x < 0) return false;
  n = x;
  return true;
}

// Adds up segment length over speed. From 0 V to max 1 V, min -1 V and end 0 V at 0.1 V/s with two
// cycles: 10 + 20 + 40 + 10 = 80 s. The speed must not be zero.
long double NominalDuration(const SweepSettings& s) {
  const long double v = s.sweepSpeed;
  long double d = std::fabs((s.maxPotential - s.beginPotential) / v) +
                  std::fabs((s.maxPotential - s.minPotential) / v);
  // Without this test, cycles 0 would make the factor -1 and subtract a cycle.
  if (s.cycles > 1)
    d += (s.cycles - 1) * 2 * std::fabs((s.maxPotential - s.minPotential) / v);
  return d + std::fabs((s.endPotential - s.minPotential) / v);
}

// Writes plan on every path except kNoTimePerStep, where the caller's plan stays as it was.
PlanCheck PlanRun(const SweepSettings& s, RunPlan& plan) {
  RunPlan p;
  // The comparisons are negated so that a NaN is refused too.
  if (!(s.potentialStep > 0) || !(s.sweepSpeed > 0) || !std::isfinite(s.potentialStep) ||
      !std::isfinite(s.sweepSpeed))
    return PlanCheck::kNoTimePerStep;
  p.timePerPoint = s.potentialStep / s.sweepSpeed;
  // Two finite positive numbers can still have a quotient that underflows to zero or overflows.
  if (!(p.timePerPoint > 0) || !std::isfinite(p.timePerPoint)) return PlanCheck::kNoTimePerStep;
  PlanCheck result = PlanCheck::kOk;
  for (const SegmentSpec& seg : SegmentsOf(s)) {
    long double n = 0;
    if (!SegmentSteps(seg.from, seg.to, s.potentialStep, n)) continue;
    if (!(n <= kMaxSegmentSteps)) {  // also catches a value that is not a number
      // Infinity stands in for NaN so that the refusal text has a size to print. The points
      // counted so far are partial, and the checks below are skipped because result is no longer
      // kOk.
      p.longestSegment = std::isnan(n) ? INFINITY : n;
      result = PlanCheck::kSegmentTooLong;
      break;
    }
    if (n > p.longestSegment) p.longestSegment = n;
    // A segment measures both its ends, so turning potentials count twice. 0 to 1 to -1 to 0 V in
    // 1 mV steps gives 1001 + 2001 + 1001 = 4003 points; at 0.1 V/s that is 40.03 s against a
    // nominal 40 s, and the longer one becomes the duration.
    p.points += n + 1;
  }
  if (result == PlanCheck::kOk && p.points > PointCollection::kMaxPoints)
    result = PlanCheck::kTooManyPoints;
  // The schedule ends the last step at points x timePerPoint; the timer is
  // told the nominal duration. Either beyond a day (or not a number, from
  // potentials no output reaches) is refused.
  p.duration = std::max(p.points * p.timePerPoint, NominalDuration(s));
  if (result == PlanCheck::kOk && !(p.timePerPoint <= kLongestRunSeconds))
    result = PlanCheck::kStepTooLong;
  if (result == PlanCheck::kOk && !(p.duration <= kLongestRunSeconds))
    result = PlanCheck::kRunTooLong;
  // Copied for a refused run as well, because PlanRefusalText quotes its numbers.
  plan = p;
  return result;
}

// Every early return leaves kind at kHost, so the host steps the run unless the station answers
// with a period other than zero.
RunTiming PlanTiming(Station& station, const SweepSettings& s) {
  RunTiming t;
  if (!station.services.OffersDeviceSweep()) return t;
  // The instrument puts its test on the smallest output range that holds
  // the test's potentials; the calibration is that range's.
  const long double extent = std::max(std::fabs(s.maxPotential), std::fabs(s.minPotential));
  const int first = station.vout.FirstRange(), last = station.vout.LastRange();
  int range = -1;
  DeviceSweepRequest request;
  // The loop ends at the first range that fits, which is the smallest only if full scale rises
  // with the range number.
  for (int r = first; r <= last && range < 0; ++r) {
    const double fs = station.vout.RangeFullScale(uint8_t(r));
    if (!(fs >= double(extent))) continue;
    const auto& cal = s.calibration.tables;
    const long double gain = cal[CalibrationTables::kPotentialGain][r & 7];
    const long double offset = cal[CalibrationTables::kPotentialOffset][r & 7];
    auto out = [&](long double e) { return double((e - offset) * gain); };
    // The offset shifts every potential alike and so drops out of the speed, which takes only the
    // size of the gain.
    request = {out(s.beginPotential), out(s.maxPotential), out(s.minPotential), out(s.endPotential),
               s.cycles, double(s.sweepSpeed * std::fabs(gain)), double(s.potentialStep / s.sweepSpeed),
               double(s.restSeconds)};
    // Calibration can push a potential past full scale: 0.99 V with gain 1.02 becomes 1.0098 V,
    // too much for a 1 V range, and the next one is tried.
    if (std::max(std::fabs(request.max), std::fabs(request.min)) <= fs) range = r;
  }
  if (range < 0) return t;
  double period = 0;
  if (!station.services.PlanSweep(request, period, t.note)) return t;
  // The sign carries the answer: negative refuses the sweep, positive is the sample period, and
  // zero leaves the run to the host.
  if (period < 0) {
    t.kind = RunTiming::Kind::kRefused;
  } else if (period > 0) {
    t.kind = RunTiming::Kind::kDevice;
    t.samplePeriod = period;
    t.outputRange = uint8_t(range);
  }
  return t;
}

std::string RunTiming::Brief() const {
  if (note.empty()) return {};
  return kind == Kind::kDevice ? "Device timing" : "Host timing";
}

void ApplyTiming(const RunTiming& timing, const SweepSettings& s, RunPlan& plan) {
  if (timing.kind != RunTiming::Kind::kDevice) return;
  plan.timePerPoint = timing.samplePeriod;
  // The small addend keeps a quotient that rounding left just under a whole number from losing a
  // sample: 40 s at 0.01 s gives 4000 + 1 points.
  plan.points = std::floor(NominalDuration(s) / timing.samplePeriod + 1e-9L) + 1;
  plan.duration = NominalDuration(s);
}

OrderCheck CheckPotentialOrder(const SweepSettings& s) {
  // Tested first, since begin and end can only be judged against a window that is not reversed.
  if (s.minPotential > s.maxPotential) return OrderCheck::kMinAboveMax;
  // The bounds belong to the window, so a run may begin or end exactly at min or max.
  auto outside = [&](long double e) { return e < s.minPotential || e > s.maxPotential; };
  if (outside(s.beginPotential)) return OrderCheck::kBeginOutside;
  if (outside(s.endPotential)) return OrderCheck::kEndOutside;
  return OrderCheck::kOk;
}

std::string PotentialOrderText(OrderCheck check, const SweepSettings& s, long double divisor,
                               const std::string& unit) {
  auto text = [&](long double volts) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6Lg ", volts / divisor);
    return buf + unit;
  };
  const std::string window = "min " + text(s.minPotential) + " .. max " + text(s.maxPotential);
  switch (check) {
    case OrderCheck::kOk: return {};
    case OrderCheck::kMinAboveMax:
      return "The min potential " + text(s.minPotential) + " is above the max potential " +
             text(s.maxPotential) + ": a run sweeps up to max and back down to min.";
    case OrderCheck::kBeginOutside:
      return "The begin potential " + text(s.beginPotential) + " lies outside " + window + ".";
    case OrderCheck::kEndOutside:
      return "The end potential " + text(s.endPotential) + " lies outside " + window + ".";
  }
  return {};
}

// Compares the potentials as entered, without calibration. A refused electrode configuration
// returns before any potential is looked at, so potential and limit stay 0.
Reach CheckReach(Station& station, const SweepSettings& s) {
  Reach r;
  if (!station.posta.SupportsElectrodes(s.electrodes)) {
    r.check = ReachCheck::kElectrodes;
    return r;
  }
  // The potential furthest from 0 V, with its sign.
  for (long double e : {s.beginPotential, s.maxPotential, s.minPotential, s.endPotential})
    if (std::fabs(e) > std::fabs(r.potential)) r.potential = e;
  double output = 0;
  const int last = station.vout.LastRange();
  for (int range = station.vout.FirstRange(); range <= last; ++range)
    output = std::max(output, station.vout.RangeFullScale(uint8_t(range)));
  const double potentiostat = station.posta.PotentialLimit();
  // The output is tested first, so its limit is the one reported when both are passed.
  if (!(std::fabs(r.potential) <= output)) {
    r.check = ReachCheck::kBeyondOutput;
    r.limit = output;
  } else if (!(std::fabs(r.potential) <= potentiostat)) {
    r.check = ReachCheck::kBeyondPotentiostat;
    r.limit = potentiostat;
  }
  return r;
}

// exchange is in seconds and must not be zero. With 0.002 s and a 1 mV step, the speed is 0.001 /
// 0.004 = 0.25 V/s, printed as 250 mV/s.
std::string LinkRefusalText(const SweepSettings& s, double exchange) {
  char buf[300];
  std::snprintf(buf, sizeof buf,
                "The sweep is too fast for the instrument's link: an exchange takes %.2f ms "
                "and a step needs two (set the potential, read the current), so at this "
                "potential step the fastest sweep speed it holds is %.4Lg mV/s.",
                exchange * 1e3, s.potentialStep / (2 * (long double)exchange) * 1e3L);
  return buf;
}

// Any check other than kBeyondOutput is worded as the potentiostat's limit, so call it only for
// the two potential refusals.
std::string ReachRefusalText(const Reach& reach) {
  char buf[200];
  const char* what = reach.check == ReachCheck::kBeyondOutput
                         ? "the analog output reaches at most"
                         : "the potentiostat handles at most";
  std::snprintf(buf, sizeof buf, "The potential %.6Lg V cannot be applied: %s %.6Lg V.",
                reach.potential, what, reach.limit);
  return buf;
}

std::string PlanRefusalText(PlanCheck check, const RunPlan& plan) {
  char buf[200];
  switch (check) {
    case PlanCheck::kOk:
      return {};
    case PlanCheck::kNoTimePerStep:
      return "The potential step and the sweep speed must both be greater than zero.";
    case PlanCheck::kSegmentTooLong:
      std::snprintf(buf, sizeof buf,
                    "A segment of the run would have %.0Lf steps; a segment may have at most "
                    "%.0Lf.",
                    plan.longestSegment, kMaxSegmentSteps);
      return buf;
    case PlanCheck::kTooManyPoints:
      std::snprintf(buf, sizeof buf,
                    "The run would measure %.0Lf points; a measurement holds at most %zu.",
                    plan.points, PointCollection::kMaxPoints);
      return buf;
    case PlanCheck::kStepTooLong:
      std::snprintf(buf, sizeof buf,
                    "A step of the run would last %.6Lg s; a step may last at most %.0Lf s "
                    "(24 hours).",
                    plan.timePerPoint, kLongestRunSeconds);
      return buf;
    case PlanCheck::kRunTooLong:
      std::snprintf(buf, sizeof buf,
                    "The run would last %.6Lg s; a run may last at most %.0Lf s (24 hours).",
                    plan.duration, kLongestRunSeconds);
      return buf;
  }
  return {};
}

// With 25 of 100 steps done in 50 s and 1 s scheduled a step, the schedule leaves 75 s but the
// rate so far 75 x 50 / 25 = 150 s, which is returned.
long double SecondsLeft(uint64_t done, uint64_t planned, long double elapsed, long double timePerPoint) {
  // The counts are unsigned; without the test, more steps done than planned would wrap to a huge
  // remainder.
  const long double left = done < planned ? (long double)(planned - done) : 0.0L;
  const long double scheduled = left * timePerPoint;
  if (done == 0 || !(elapsed > 0)) return scheduled;
  return std::max(scheduled, left * elapsed / (long double)done);
}

}  // namespace kavro

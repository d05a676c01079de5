// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep on the simulated station with its real clock, on the sweep
// thread as a run drives it:
//   duration ratio  measured duration / (steps x timePerPoint)
//                   goals: <= 1.002 at 1 ms, <= 1.01 at 100 us
//   lateness        time from a step's target to the end of its averaging,
//                   median and 99th percentile; goal p99 <= 50 us
//   samples         mean samples averaged per step
// and the GUI thread's event latency (a posted event until it runs) while
// a 100 us run goes, against the same loop with no run as the baseline;
// goal p99 <= 20 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/DriverStation.h"
#include "acquisition/InstrumentClaim.h"
#include "acquisition/SweepThread.h"

namespace kavro {
namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

struct Rig {
  Rig() {
    state = std::filesystem::temp_directory_path() / ("kavro-sweep-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(state);
    setenv("KAVRO_STATION_STATE", (state + "/station.state").c_str(), 1);
    std::string error;
    bound = DriverStation::Bind(DefaultStationDirectory(), &error);
    if (!bound || !bound->Configure("", &error)) {
      std::fprintf(stderr, "cannot bind the simulated station: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Rig() {
    bound.reset();
    std::filesystem::remove_all(state);
  }
  std::string state;
  std::unique_ptr<DriverStation> bound;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// 0 -> max -> 0 V with steps of `step` volts at 1 V/s: timePerPoint = step
// seconds, 2 x (max/step + 1) steps.
SweepSettings Settings(long double step, long double max) {
  SweepSettings s;
  s.potentialStep = step;
  s.sweepSpeed = 1;
  s.beginPotential = 0;
  s.maxPotential = max;
  s.minPotential = 0;
  s.endPotential = 0;
  s.potentialExtent = max;
  s.currentExtent = 1e-6L;
  s.currentInput = 2;
  s.frequencySource = FrequencySource::Microbalance;
  s.microbalanceInput = 4;
  s.frequencyMeterRange = 7;
  return s;
}

struct RunFigures {
  double ratio = 0, lateMedianUs = 0, lateP99Us = 0, meanSamples = 0;
  uint64_t steps = 0;
};

// One run on the sweep thread; `whileRunning` is called on this thread
// until the sweep has ended.
template <typename F>
RunFigures OneRun(const SweepSettings& base, F&& whileRunning) {
  Station& st = TheRig().bound->station();
  SweepSettings s = base;
  RunPlan plan;
  PlanRun(s, plan);
  if (ClaimInstrument(st, s.timerChannel) != ClaimResult::kClaimed) std::abort();
  HeldInstrument held(st, s.timerChannel);
  RunRegisters run;
  PointCollection points;
  points.Reserve(std::size_t(plan.points));
  SweepTrace trace;
  trace.lateness.reserve(std::size_t(plan.points));
  trace.samples.reserve(std::size_t(plan.points));
  SweepMonitor monitor;
  SweepControls controls;
  controls.monitor = &monitor;
  controls.trace = &trace;
  SweepEngine engine(st, s, run, points, controls);
  {
    SweepThread thread(engine);
    whileRunning(thread);
    thread.Join();
  }
  RunFigures f;
  f.steps = run.stepCounter;
  f.ratio = double(run.measuredDuration / (run.stepCounter * run.timePerPoint));
  if (std::getenv("SWEEP_BENCH_DEBUG")) {
    int shown = 0;
    for (std::size_t i = 0; i < trace.lateness.size() && shown < 5; ++i)
      if (trace.lateness[i] > 50e-6) {
        std::fprintf(stderr, "step %zu late %.1f us samples %llu\n", i, trace.lateness[i] * 1e6,
                     (unsigned long long)trace.samples[i]);
        ++shown;
      }
  }
  f.lateMedianUs = Percentile(trace.lateness, 0.5) * 1e6;
  f.lateP99Us = Percentile(trace.lateness, 0.99) * 1e6;
  double total = 0;
  for (uint64_t n : trace.samples) total += double(n);
  f.meanSamples = trace.samples.empty() ? 0 : total / double(trace.samples.size());
  return f;
}

void Report(benchmark::State& state, const RunFigures& f) {
  state.counters["steps"] = double(f.steps);
  state.counters["ratio"] = f.ratio;
  state.counters["ratio_excess_ppm"] = (f.ratio - 1) * 1e6;
  state.counters["late_med_us"] = f.lateMedianUs;
  state.counters["late_p99_us"] = f.lateP99Us;
  state.counters["samples"] = f.meanSamples;
}

void BM_Sweep(benchmark::State& state) {
  // range(0): timePerPoint in microseconds.
  const long double step = state.range(0) * 1e-6L;
  const long double max = state.range(0) >= 1000 ? 1.0L : 0.25L;  // 2002 or 5002 steps
  RunFigures worst;
  for (auto _ : state) {
    RunFigures f = OneRun(Settings(step, max), [](SweepThread& t) {
      while (!t.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    if (f.ratio >= worst.ratio) worst = f;  // the worst of the repetitions
  }
  Report(state, worst);
}
BENCHMARK(BM_Sweep)->Arg(1000)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Posts an event every millisecond and measures how long each waits
// before the event loop runs it.
std::vector<double> EventLatencies(QCoreApplication& app, const std::function<bool()>& going) {
  std::vector<double> lat;
  lat.reserve(20000);
  QObject receiver;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, &receiver, [&] {
    if (!going()) {
      app.quit();
      return;
    }
    auto posted = Clock::now();
    QMetaObject::invokeMethod(
        &receiver,
        [&lat, posted] {
          lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
        },
        Qt::QueuedConnection);
  });
  tick.start(1);
  app.exec();
  return lat;
}

void BM_GuiLatency(benchmark::State& state) {
  int argc = 1;
  char name[] = "sweep_bench";
  char* argv[] = {name};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  const bool duringRun = state.range(0) != 0;
  std::vector<double> all;
  for (auto _ : state) {
    if (duringRun) {
      OneRun(Settings(100e-6L, 0.25L), [&](SweepThread& t) {
        auto lat = EventLatencies(*app, [&] { return !t.Finished(); });
        all.insert(all.end(), lat.begin(), lat.end());
      });
    } else {
      auto end = Clock::now() + std::chrono::milliseconds(500);
      auto lat = EventLatencies(*app, [&] { return Clock::now() < end; });
      all.insert(all.end(), lat.begin(), lat.end());
    }
  }
  state.counters["events"] = double(all.size());
  state.counters["lat_med_ms"] = Percentile(all, 0.5);
  state.counters["lat_p99_ms"] = Percentile(all, 0.99);
  state.counters["lat_max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
}
// Arg 0: the baseline, no run; Arg 1: during a 100 us run.
BENCHMARK(BM_GuiLatency)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kavro

BENCHMARK_MAIN();

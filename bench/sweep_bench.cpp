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
//
// BM_SweepCpu: the processor time (user + system, the whole process) a
// run takes per second of run, at 100 ms steps (10 mV/s in 1 mV steps)
// and at 1 ms steps, against the same run spinning through every step as
// the baseline (the station's sleep and converter pace withheld); goals
// <= 1 % and <= 15 % of a core. BM_RunEnd: from the last step's end to
// the end of the run (the wake of the window's wait, the join, the
// release, the journal's stop), against a journal thread paced by plain
// sleeps as the baseline; goal <= 5 ms.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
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
#include "data/Journal.h"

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
  double cpuShare = 0;  // processor seconds per second of run
  uint64_t steps = 0;
};

// One run on the sweep thread; `whileRunning` is called on this thread
// until the sweep has ended.
// The station as it is, but for the sleeping and the converter's pace:
// the run spins through every step, converting as fast as it can.
class SpinningServices : public StationServices {
 public:
  explicit SpinningServices(StationServices& s) : s_(s) {}
  std::string Fault() override { return s_.Fault(); }
  bool GateTime(uint8_t range, double& seconds) override { return s_.GateTime(range, seconds); }

 private:
  StationServices& s_;
};

// Timestamps every Elapsed: the last one of a run is its end.
class StampingClokk : public Clokk {
 public:
  explicit StampingClokk(Clokk& c) : c_(c) {}
  bool IsReady() override { return c_.IsReady(); }
  std::string Identify() override { return c_.Identify(); }
  void Wait(double length) override { c_.Wait(length); }
  uint8_t AllocChannel() override { return c_.AllocChannel(); }
  void SetChannelUser(uint8_t channel, const std::string& name) override { c_.SetChannelUser(channel, name); }
  void SetDuration(uint8_t channel, double seconds) override { c_.SetDuration(channel, seconds); }
  void ResetChannel(uint8_t channel) override { c_.ResetChannel(channel); }
  void StartChannel(uint8_t channel) override { c_.StartChannel(channel); }
  double Elapsed(uint8_t channel) override {
    const double e = c_.Elapsed(channel);
    last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    return e;
  }
  std::atomic<Clock::rep> last{0};

 private:
  Clokk& c_;
};

enum class Pacing { Station, Spinning };

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

template <typename F>
RunFigures OneRun(const SweepSettings& base, F&& whileRunning, Pacing pacing = Pacing::Station) {
  Station& bound = TheRig().bound->station();
  SpinningServices spinning(bound.services);
  Station st{bound.sampl, bound.vout, bound.posta, bound.clokk, bound.herza,
             pacing == Pacing::Spinning ? static_cast<StationServices&>(spinning) : bound.services};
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
  const double cpu0 = CpuSeconds();
  const auto wall0 = Clock::now();
  {
    SweepThread thread(engine);
    whileRunning(thread);
    thread.Join();
  }
  RunFigures f;
  f.cpuShare = (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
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
  // range(0): timePerPoint in microseconds; range(1) 1: the spinning
  // baseline.
  const long double step = state.range(0) * 1e-6L;
  const long double max = state.range(0) >= 1000 ? 1.0L : 0.25L;  // 2002 or 5002 steps
  RunFigures worst;
  for (auto _ : state) {
    RunFigures f = OneRun(
        Settings(step, max),
        [](SweepThread& t) {
          while (!t.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        state.range(1) ? Pacing::Spinning : Pacing::Station);
    if (f.ratio >= worst.ratio) worst = f;  // the worst of the repetitions
  }
  Report(state, worst);
}
BENCHMARK(BM_Sweep)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SweepCpu(benchmark::State& state) {
  // range(0): timePerPoint in microseconds; range(1) 1: the spinning
  // baseline. 100 ms steps: 0 -> 20 mV -> 0 in 1 mV steps at 10 mV/s,
  // 42 steps; 1 ms steps: 0 -> 1 V -> 0 in 1 mV steps at 1 V/s.
  SweepSettings s = Settings(0.001L, state.range(0) >= 100000 ? 0.02L : 1.0L);
  s.sweepSpeed = 0.001L / (state.range(0) * 1e-6L);
  RunFigures f;
  for (auto _ : state)
    f = OneRun(s, [](SweepThread& t) { t.Join(); }, state.range(1) ? Pacing::Spinning : Pacing::Station);
  state.counters["cpu_pct"] = f.cpuShare * 100;
  Report(state, f);
}
BENCHMARK(BM_SweepCpu)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The old journal thread: a plain sleep to each 50 ms slot, seen by the
// stop only when the sleep is over.
class SleepPacedJournal {
 public:
  void Start() {
    stopping_ = false;
    thread_ = std::thread([this] {
      auto next = Clock::now();
      while (!stopping_.load()) {
        next += std::chrono::milliseconds(RunJournal::kIntervalMs);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void Stop() {
    stopping_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

void BM_RunEnd(benchmark::State& state) {
  const bool baseline = state.range(0) != 0;
  int argc = 1;
  char name[] = "sweep_bench";
  char* argv[] = {name};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                               : new QCoreApplication(argc, argv);
  (void)app;
  const std::string dir = TheRig().state;
  std::vector<double> ends;
  for (auto _ : state) {
    Station& bound = TheRig().bound->station();
    StampingClokk clokk(bound.clokk);
    Station st{bound.sampl, bound.vout, bound.posta, clokk, bound.herza, bound.services};
    SweepSettings s = Settings(0.001L, 0.02L);  // 42 steps of 1 ms
    RunPlan plan;
    PlanRun(s, plan);
    if (ClaimInstrument(st, s.timerChannel) != ClaimResult::kClaimed) std::abort();
    HeldInstrument held(st, s.timerChannel);
    RunRegisters run;
    run.frequencyMeasured = true;
    PointCollection points;
    points.Reserve(std::size_t(plan.points));
    RunJournal journal;
    SleepPacedJournal oldJournal;
    if (baseline)
      oldJournal.Start();
    else
      journal.Start(dir, 0, MethodParameters::Defaults(), points);
    SweepEngine engine(st, s, run, points);
    {
      // As the run's command waits: an event loop woken by the sweep's
      // end (and polled every 100 ms), the journal told at once.
      QEventLoop loop;
      SweepThread thread(engine, [&] {
        if (!baseline) journal.RequestStop();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      });
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread.Finished()) loop.quit();
      });
      poll.start(100);
      while (!thread.Finished()) loop.exec();
      thread.Join();
      held.Release();
      if (baseline)
        oldJournal.Stop();
      else
        journal.Stop();
    }
    const Clock::duration sinceLastStep = Clock::now().time_since_epoch() - Clock::duration(clokk.last.load());
    ends.push_back(std::chrono::duration<double, std::milli>(sinceLastStep).count());
    journal.Finish();
  }
  state.counters["end_med_ms"] = Percentile(ends, 0.5);
  state.counters["end_max_ms"] = ends.empty() ? 0 : *std::max_element(ends.begin(), ends.end());
}
// Arg 1: the baseline journal.
BENCHMARK(BM_RunEnd)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                               : new QCoreApplication(argc, argv);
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

// SPDX-License-Identifier: GPL-3.0-or-later
// BM_DeviceTimedSweep beside BM_HostSteppedSweep: one method, 1 mV steps
// at 1 V/s from 0 V to +-250 mV and back, two cycles (2 s, 1 ms a step),
// against the emulated board with a V0.1 board's 5 ms reply latency, run
// by the program's sweep engine. Device timed, the board's cyclic test
// samples every 1 ms and the run's duration is measured on the host's
// clock from the first point's arrival to the last's (host_ratio) and on
// the board's (device_ratio), each against the method's 2 s. Host
// stepped, each step is a setVolt and at least one getCurr of 5 ms each:
// its ratio is the run's time on the host's timer against the same 2 s
// (the program refuses such a run before its claim; the engine is driven
// here without that check to measure it).
//
// The open-hardware station's round trips, against the potentiostat
// emulator on a pseudo-terminal: one current reading (SAMPL.StartConversion
// with SAMPL.ReadRaw: a getCurr command and its reply) and one potential
// (VOUT.SetOutput: setVolt). Baseline in the same run: the same two lines
// bounced over a pseudo-terminal by a thread that answers a fixed reply
// without reading JSON, so the ratio is what the protocol's handling adds
// to the transport. Over USB the device's own turnaround (about a
// millisecond) comes on top of both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "acquisition/DriverStation.h"
#include "acquisition/InstrumentClaim.h"
#include "acquisition/SweepEngine.h"
#include "support/DeviceEmulators.h"

namespace {

using kavro::DriverStation;

struct Held {
  std::unique_ptr<kavro::test::PotentiostatEmulator> device;
  std::unique_ptr<DriverStation> bound;
};

Held Claimed(benchmark::State& state) {
  Held h;
  h.device = std::make_unique<kavro::test::PotentiostatEmulator>();
  const std::string base = "/tmp/kavro-openhw-bench-" + std::to_string(getpid());
  setenv("KAVRO_LOCK_DIR", "/tmp", 0);
  std::string error;
  h.bound = DriverStation::Bind(kavro::InstalledStationDirectory("openhw"), &error);
  if (!h.bound) {
    state.SkipWithError(error.c_str());
    return h;
  }
  std::ofstream(base + ".json") << "{\"potentiostat\": {\"port\": \"" << h.device->port() << "\"}}";
  bool ok = h.bound->Configure(base + ".json", &error);
  std::remove((base + ".json").c_str());
  kavro::Station& s = h.bound->station();
  if (!ok || !s.posta.IsReady()) {
    state.SkipWithError(ok ? "the emulator did not answer" : error.c_str());
    h.bound.reset();
    return h;
  }
  s.posta.SetUser("bench");
  s.sampl.SelectInput(2, 2.0);
  s.vout.SetOutput(0.1);
  return h;
}

void Release(Held& h) {
  if (!h.bound) return;
  h.bound->station().vout.SetOutput(0.0);
  h.bound->station().posta.SetUser("");
}

void BM_CurrentReading(benchmark::State& state) {
  Held h = Claimed(state);
  if (!h.bound) return;
  kavro::Sampl& sampl = h.bound->station().sampl;
  uint64_t sum = 0;
  for (auto _ : state) {
    sampl.StartConversion();
    sum += sampl.ReadRaw();
  }
  benchmark::DoNotOptimize(sum);
  Release(h);
}
BENCHMARK(BM_CurrentReading)->UseRealTime();

void BM_SetPotential(benchmark::State& state) {
  Held h = Claimed(state);
  if (!h.bound) return;
  kavro::Vout& vout = h.bound->station().vout;
  double v = 0.0;
  for (auto _ : state) {
    vout.SetOutput(v);
    v = v > 0.5 ? 0.0 : v + 0.001;
  }
  Release(h);
}
BENCHMARK(BM_SetPotential)->UseRealTime();

// One run of the method above on the emulated V0.1 board, device timed
// or host stepped.
void SweepOnce(benchmark::State& state, bool deviceTimed) {
  kavro::test::PotentiostatEmulator device({.variant = "10V_microAmpV0.1", .ohms = 10e3, .latencyMs = 5});
  setenv("KAVRO_LOCK_DIR", "/tmp", 0);
  std::string error;
  auto bound = DriverStation::Bind(kavro::InstalledStationDirectory("openhw"), &error);
  if (!bound) return state.SkipWithError(error.c_str());
  const std::string json = "/tmp/kavro-openhw-sweep-bench-" + std::to_string(getpid()) + ".json";
  std::ofstream(json) << "{\"potentiostat\": {\"port\": \"" << device.port() << "\"}}";
  const bool configured = bound->Configure(json, &error);
  std::remove(json.c_str());
  kavro::Station& st = bound->station();
  if (!configured || !st.posta.IsReady()) return state.SkipWithError(configured ? "the emulator did not answer" : error.c_str());
  kavro::SweepSettings s;
  s.cycles = 2;
  s.potentialStep = 1e-3L;
  s.sweepSpeed = 1.0L;
  s.beginPotential = s.endPotential = 0;
  s.maxPotential = 0.25L;
  s.minPotential = -0.25L;
  s.potentialExtent = 0.25L;
  s.currentExtent = 100e-6L;
  s.frequencySource = kavro::FrequencySource(99);  // no frequency meter
  s.currentInput = 2;
  const kavro::RunTiming timing = kavro::PlanTiming(st, s);
  if (deviceTimed) {
    if (timing.kind != kavro::RunTiming::Kind::kDevice) return state.SkipWithError(timing.note.c_str());
    s.deviceSamplePeriod = timing.samplePeriod;
    s.deviceOutputRange = timing.outputRange;
  }
  uint8_t channel = 0;
  if (kavro::ClaimInstrument(st, channel) != kavro::ClaimResult::kClaimed) return state.SkipWithError("not claimed");
  kavro::HeldInstrument held(st, channel);
  s.timerChannel = channel;
  const long double nominal = kavro::NominalDuration(s);
  double hostRatio = 0, deviceRatio = 0, points = 0;
  for (auto _ : state) {
    kavro::RunRegisters run;
    kavro::PointCollection collected;
    collected.Reserve(8192);
    kavro::SweepTrace trace;
    kavro::SweepControls controls;
    controls.trace = &trace;
    kavro::SweepEngine engine(st, s, run, collected, controls);
    engine.ProgramModules();
    engine.Sweep();
    points = double(collected.size());
    if (deviceTimed && trace.lateness.size() > 1) {
      // Arrival on the host's clock = the sample's time + its lateness.
      const double first = trace.lateness.front();
      const double last = double(run.measuredDuration) + trace.lateness.back();
      hostRatio = (last - first) / double(nominal);
      deviceRatio = double(run.measuredDuration / nominal);
    } else {
      hostRatio = double(run.measuredDuration / nominal);
    }
  }
  state.counters["points"] = points;
  state.counters["host_ratio"] = hostRatio;
  if (deviceTimed) state.counters["device_ratio"] = deviceRatio;
  state.counters["achieved_V_per_s"] = 1.0 / hostRatio;
  if (!st.services.Fault().empty()) state.SkipWithError(st.services.Fault().c_str());
}

void BM_DeviceTimedSweep(benchmark::State& state) { SweepOnce(state, true); }
BENCHMARK(BM_DeviceTimedSweep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
void BM_HostSteppedSweep(benchmark::State& state) { SweepOnce(state, false); }
BENCHMARK(BM_HostSteppedSweep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The transport alone: a line out, a fixed line back, over a raw pty.
void BM_BaselinePtyRoundTrip(benchmark::State& state) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    const std::string reply = R"({"success": true, "response": {"command": "getCurr", "i": 10.00000}})" "\n";
    char buf[256];
    while (!stop.load()) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == '\n') (void)!write(master, reply.data(), reply.size());
    }
  });
  const std::string line = "{\"command\":\"getCurr\"}\n";
  char buf[256];
  for (auto _ : state) {
    (void)!write(slave, line.data(), line.size());
    for (bool done = false; !done;) {
      ssize_t n = read(slave, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) done = done || buf[i] == '\n';
    }
  }
  stop.store(true);
  echo.join();
  close(master);
  close(slave);
}
BENCHMARK(BM_BaselinePtyRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

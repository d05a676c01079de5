// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated station's costs that a run pays: one cell update per
// potential step (VOUT.SetOutput solves the step) and one analog
// conversion (SAMPL.StartConversion plus SAMPL.ReadRaw). Goals on this
// machine: at most 10 us and 200 ns, so that the simulation never limits a
// 100 us step. No baseline: the figures stand against the goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "acquisition/DriverStation.h"

namespace {

using kavro::DriverStation;

// The station bound once, on its own holder file, with these settings.
std::unique_ptr<DriverStation> Bound(const std::string& json, benchmark::State& state) {
  std::string dir = "/tmp/kavro-station-bench-" + std::to_string(getpid());
  setenv("KAVRO_STATION_STATE", (dir + ".state").c_str(), 0);
  std::string error;
  auto bound = DriverStation::Bind(kavro::DefaultStationDirectory(), &error);
  if (!bound) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  std::string path = dir + ".json";
  std::ofstream(path) << json;
  bool ok = bound->Configure(path, &error);
  std::remove(path.c_str());
  if (!ok) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  kavro::Station& s = bound->station();
  s.sampl.PrepareInput();
  s.sampl.SelectInput(2, 2.0);
  s.vout.SelectRangeFor(0.22);
  s.posta.SelectCurrentRangeFor(0.5e-6);
  s.vout.SetOutput(0.0);
  s.posta.CellPrepare();
  s.posta.CellOn();
  return bound;
}

// Default redox cell, steps of 1 mV lasting 100 us on the virtual clock,
// swept up and down between -200 and 200 mV.
void BM_CellUpdatePerStep(benchmark::State& state) {
  auto bound = Bound(R"({"clock": "virtual"})", state);
  if (!bound) return;
  kavro::Station& s = bound->station();
  double e = 0.0, step = 0.001;
  for (auto _ : state) {
    e += step;
    if (e > 0.2 || e < -0.2) step = -step;
    s.vout.SetOutput(e);
    s.clokk.Wait(0.1);
  }
  state.SetLabel("one SetOutput (solve and commit) + Wait");
}
BENCHMARK(BM_CellUpdatePerStep);

void Conversions(benchmark::State& state, const char* json) {
  auto bound = Bound(json, state);
  if (!bound) return;
  kavro::Station& s = bound->station();
  s.vout.SetOutput(-0.1);
  uint32_t sum = 0;
  for (auto _ : state) {
    s.sampl.StartConversion();
    sum += s.sampl.ReadRaw();
  }
  benchmark::DoNotOptimize(sum);
}

void BM_ConversionVirtualClock(benchmark::State& state) { Conversions(state, R"({"clock": "virtual"})"); }
BENCHMARK(BM_ConversionVirtualClock);

void BM_ConversionRealClock(benchmark::State& state) { Conversions(state, R"({"clock": "real"})"); }
BENCHMARK(BM_ConversionRealClock);

}  // namespace

BENCHMARK_MAIN();

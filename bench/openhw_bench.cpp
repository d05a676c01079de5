// SPDX-License-Identifier: GPL-3.0-or-later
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

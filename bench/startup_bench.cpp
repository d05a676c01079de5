// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the main window's first frame on a real X server (run it
// with DISPLAY set, e.g. on Xvfb): the program, without a file and with a
// measurement of 32 766 points (the most a measurement holds) named on its
// command line, against a plain Qt program showing a main window of the
// same size with the same menus and items, the six buttons and the status
// fields and no file (startup_bench_baseline), all built the same way and
// launched alternately as processes in one run. Each sample is the time
// from the spawn to the moment the probe reports its first frame (the
// monotonic clock is shared by all processes); with the file that frame
// draws its curves. The medians and their ratios are printed at the end;
// the budgets are 1.2 without a file and 1.1 with one.

#include <benchmark/benchmark.h>

#include "bench_interleaved.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/MeasurementFile.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"

extern char** environ;

namespace {

using kavro::MeasurePoint;
using kavro::PointCollection;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Runs `program` in `dir` with `arguments`; the nanoseconds from spawn to
// its report, or -1.
long long SpawnToShown(const std::string& program, const std::string& dir,
                       const std::vector<std::string>& arguments = {}) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const long long start = NowNs();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  std::string text;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
  return std::stoll(text) - start;
}

std::vector<double> baselineMs, kavroMs, kavroFileMs;

// A full measurement: 32 766 points in cycles of 2000 between -0.5 and
// 0.5 V in 1 mV steps, a current and a frequency that change with the
// potential.
std::string FullMeasurement(const std::string& dir) {
  PointCollection points;
  points.Reserve(PointCollection::kMaxPoints);
  for (std::size_t k = 0; k < PointCollection::kMaxPoints; ++k) {
    const long double phase = (long double)(k % 2000) / 1000;  // 0..2 per cycle
    const long double e = phase < 1 ? -0.5L + phase : 1.5L - phase;
    const long double i = 1e-6L * std::sin(double(7 * e)) + (phase < 1 ? 2e-7L : -2e-7L);
    points.Append(MeasurePoint{uint8_t(1 + k / 2000), e, i, 5e6L - 20 * e});
  }
  const std::string path = dir + "/full.kvr";
  std::string error;
  if (!kavro::SaveMeasurementFile(path, points, kavro::MethodParameters::Defaults(), error)) {
    std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return path;
}

void Probe(benchmark::State& state, const char* name, std::vector<double>& samples, bool withFile = false) {
  QTemporaryDir dir;  // no kavro.ini, no posta.cal: the defaults
  const std::string program = std::string(KAVRO_BENCH_BIN) + "/" + name;
  std::vector<std::string> arguments;
  if (withFile) arguments.push_back(FullMeasurement(dir.path().toStdString()));
  for (auto _ : state) {
    const long long ns = SpawnToShown(program, dir.path().toStdString(), arguments);
    if (ns < 0) {
      state.SkipWithError((std::string(name) + " did not start").c_str());
      return;
    }
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    samples.push_back(static_cast<double>(ns) * 1e-6);
  }
}

void BM_BaselineStartup(benchmark::State& s) { Probe(s, "startup_bench_baseline", baselineMs); }
void BM_KavroStartup(benchmark::State& s) { Probe(s, "startup_bench_kavro", kavroMs); }
void BM_KavroStartupWithFile(benchmark::State& s) { Probe(s, "startup_bench_kavro", kavroFileMs, true); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

// Short rounds, interleaved at random, so a drift of the machine favours
// neither program.
BENCHMARK(BM_BaselineStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(6);
BENCHMARK(BM_KavroStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(6);
BENCHMARK(BM_KavroStartupWithFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(6);

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr, "startup_bench measures on an X server: start one (Xvfb :N &) and set DISPLAY=:N\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  RunInterleaved(argc, argv);
  const double baseline = Median(baselineMs), kavro = Median(kavroMs), kavroFile = Median(kavroFileMs);
  std::printf("\nstart-up to the first frame, medians of %zu runs each:\n", kavroMs.size());
  std::printf("  plain Qt window, same menus and widgets   %8.2f ms\n", baseline);
  std::printf("  kavro                                     %8.2f ms\n", kavro);
  std::printf("  kavro with a 32766-point file             %8.2f ms\n", kavroFile);
  const double ratio = baseline > 0 ? kavro / baseline : 0.0;
  const double fileRatio = baseline > 0 ? kavroFile / baseline : 0.0;
  std::printf("  kavro / plain                             %8.2f     budget <= 1.20: %s\n", ratio,
              baseline > 0 && ratio <= 1.2 ? "within" : "OVER");
  std::printf("  kavro with the file / plain without one   %8.2f     budget <= 1.10: %s\n", fileRatio,
              baseline > 0 && fileRatio <= 1.1 ? "within" : "OVER");
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the main window's first frame on a real X server (run it
// with DISPLAY set, e.g. on Xvfb): the program against a plain Qt program
// showing a main window of the same size with the same menus and items,
// the six buttons and the status fields (startup_bench_baseline), both
// built the same way and launched alternately as processes in one run.
// Each sample is the time from the spawn to the moment the probe reports
// its first frame (the monotonic clock is shared by all processes). The
// medians and their ratio are printed at the end; the budget is 1.2.

#include <benchmark/benchmark.h>

#include "bench_interleaved.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Runs `program` in `dir`; the nanoseconds from spawn to its report, or -1.
long long SpawnToShown(const std::string& program, const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const long long start = NowNs();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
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

std::vector<double> baselineMs, kavroMs;

void Probe(benchmark::State& state, const char* name, std::vector<double>& samples) {
  QTemporaryDir dir;  // no kavro.ini, no posta.cal: the defaults
  const std::string program = std::string(KAVRO_BENCH_BIN) + "/" + name;
  for (auto _ : state) {
    const long long ns = SpawnToShown(program, dir.path().toStdString());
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

// Short rounds, interleaved at random, so a drift of the machine favours
// neither program.
BENCHMARK(BM_BaselineStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(6);
BENCHMARK(BM_KavroStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(6);

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr, "startup_bench measures on an X server: start one (Xvfb :N &) and set DISPLAY=:N\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  RunInterleaved(argc, argv);
  const double baseline = Median(baselineMs), kavro = Median(kavroMs);
  std::printf("\nstart-up to the first frame, medians of %zu runs each:\n", kavroMs.size());
  std::printf("  plain Qt window, same menus and widgets %8.2f ms\n", baseline);
  std::printf("  kavro                                   %8.2f ms\n", kavro);
  const double ratio = baseline > 0 ? kavro / baseline : 0.0;
  std::printf("  kavro / plain                           %8.2f     budget <= 1.20: %s\n", ratio,
              baseline > 0 && ratio <= 1.2 ? "within" : "OVER");
  return 0;
}

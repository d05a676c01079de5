// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the registered benchmarks in short rounds interleaved at random, so
// that a drift of the machine favours neither side of a comparison.

#include <benchmark/benchmark.h>

#include <vector>

inline void RunInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target (or the ones named) for a given time each:
#   tools/fuzz.sh [SECONDS] [TARGET...]     targets: kvr ini cal quantity station
#                                           journal crystal qcm
# Builds them with clang-14 (libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz/. Each target starts from its seeds
# (fuzz/seeds/TARGET) and grows a working corpus in build-fuzz/corpus/TARGET;
# an input that crashes lands in fuzz/crashes/TARGET, where the test suite
# replays it from then on. At the end one line per target gives the
# executions, executions per second and corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(kvr ini cal quantity station journal crystal qcm)
jobs=${KAVRO_FUZZ_JOBS:-$(nproc)}

build=${KAVRO_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKAVRO_TESTS=OFF -DKAVRO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

summary=()
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  log="$build/fuzz-$t.log"
  echo "== $t: $seconds s"
  if ! "$build/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" "fuzz/seeds/$t" >"$log" 2>&1; then
    status=1
    echo "   finding in $t, input kept in $crashes/ (log: $log)"
    tail -n 30 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  size=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-9s %12s executions %8s exec/s  corpus %s' "$t" "${runs:-?}" "${rate:-?}" "$size")")
done
printf '%s\n' "${summary[@]}"
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the graph benchmark and prints its figures against the
# budgets:
#   full repaint of 32766 points at 1280 x 800 <= 16 ms (one frame),
#   live trace <= 2 us of GUI-thread time per point,
#   zoom and pan redraw with 8 overlays <= 16 ms and <= QCustomPlot's.
# Installs libqcustomplot-dev (Qt 6 build) for the reference replot when
# missing (as root; otherwise it says what to install).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! dpkg-query -W -f='${Status}' libqcustomplot-dev 2>/dev/null | grep -q "install ok installed"; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libqcustomplot-dev
  else
    echo "The baseline needs: sudo apt-get install -y libqcustomplot-dev" >&2
    exit 1
  fi
fi
build=${KAVRO_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_BENCH=ON -DKAVRO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target graph_bench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/graph_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def ms(name):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
def verdict(ok):
    return "within" if ok else "OVER"
ours = ms("BM_GraphFullRepaint")
print(f"full repaint, frame + both traces of 32766 points: {ours:.3f} ms  budget <= 16 ms: {verdict(ours <= 16)}")
print(f"frame alone:                                       {ms('BM_GraphFrameOnly'):.3f} ms")
for curves in (1, 2):
    name = f"BM_QCustomPlotCurve/curves:{curves}"
    if name in runs:
        print(f"QCustomPlot replot, {curves} curve(s), for reference:     {ms(name):.3f} ms")
for mode, what in ((0, "zoom"), (1, "pan ")):
    ours = ms(f"BM_GraphZoomPanWithOverlays/pan:{mode}")
    line = f"{what} redraw, 9 files x 32766 points:          {ours:.3f} ms  budget <= 16 ms: {verdict(ours <= 16)}"
    name = f"BM_QCustomPlotZoomPanWithOverlays/pan:{mode}"
    if name in runs:
        theirs = ms(name)
        line += f"; QCustomPlot {theirs:.3f} ms: {'not slower' if ours <= theirs else 'SLOWER'}"
    print(line)
for batch in (4, 40):
    name = f"BM_LiveTrace/batch:{batch}/iterations:3"
    us = runs[name]["us_per_point"]
    print(f"live trace, {batch:2d} points per frame: {us:.3f} us per point  budget <= 2 us: {verdict(us <= 2)}")
PY

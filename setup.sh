#!/usr/bin/env bash
# Kavro set-up: installs the Debian packages the build needs (as root; as
# another user it prints the one apt-get line to run), builds, and then
#   ./setup.sh run    starts the program on the simulated station
#   ./setup.sh test   runs every test
set -euo pipefail
# kavro.ini and posta.cal belong to the directory the program is started
# from: remember the caller's directory before moving to the sources.
caller_dir=$PWD
cd "$(dirname "$0")"
src_dir=$PWD

packages=(build-essential cmake ninja-build qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 poppler-utils)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Kavro needs these Debian packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

jobs=$(nproc)
mode=${1:-run}
case "$mode" in
  run)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_TESTS=OFF >/dev/null
    cmake --build build -j "$jobs"
    shift || true
    cd "$caller_dir"
    if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
      # No display to open the window on: one measurement on the simulated
      # station from the command line instead.
      echo "No display: running 'kavro run' on the simulated station in $PWD instead of the window."
      echo "Where a display exists, ./setup.sh run opens the window; 'kavro --help' lists the command line."
      exec "$src_dir/build/bin/kavro" run
    fi
    exec "$src_dir/build/bin/kavro" "$@"
    ;;
  test)
    # The tests run in a build with the address and undefined-behaviour
    # sanitizers, so memory faults fail the suite.
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON >/dev/null
    cmake --build build-test -j "$jobs"
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    ctest --test-dir build-test --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: ./setup.sh [run|test]" >&2
    exit 2
    ;;
esac

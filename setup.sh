#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kavro set-up: installs the Debian packages the chosen mode needs (as root;
# as another user it prints the one apt-get line to run), builds, and then
#   ./setup.sh run      starts the program on the simulated station
#   ./setup.sh test     runs every test
#   ./setup.sh package  makes the Debian packages: python3-kavro's path is
#                       the second-to-last line, kavro's the last
set -euo pipefail
# kavro.ini and posta.cal belong to the directory the program is started
# from: remember the caller's directory before moving to the sources.
caller_dir=$PWD
cd "$(dirname "$0")"
src_dir=$PWD
mode=${1:-run}
case "$mode" in
  run|test|package) ;;
  *) echo "usage: ./setup.sh [run|test|package]" >&2; exit 2 ;;
esac

# What building and running the program needs; every mode has these
# (zlib: the journal's CRC-32; nlohmann-json: the JSON settings files;
# Qt Svg: plots as SVG files; libserialport: the open-hardware station's
# list of USB serial ports, for the detection of its boards).
packages=(build-essential cmake ninja-build qt6-base-dev qt6-svg-dev libgl-dev nlohmann-json3-dev zlib1g-dev
          libserialport-dev)
case "$mode" in
  # The tests: GoogleTest, the benchmarks' library, the report's text
  # (pdftotext), the Python reader with numpy, pandas and matplotlib (venv
  # for its pip install), bash-completion (that it loads ours), the desktop
  # files' validators and type compiler, the manual page; clang-14 and its
  # runtimes for the fuzz targets (tools/fuzz.sh, libFuzzer).
  test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev python3 python3-numpy python3-pandas
                   python3-matplotlib python3-venv bash-completion poppler-utils desktop-file-utils appstream
                   shared-mime-info libxml2-utils help2man man-db clang-14 libclang-rt-14-dev) ;;
  # The packages: their dependencies (dpkg-shlibdeps, which needs file),
  # the manual pages, the Python package's tree and wheel, and lintian for
  # tests/install/lintian_packages.sh.
  package) packages+=(dpkg-dev file help2man python3 lintian) ;;
esac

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
case "$mode" in
  run)
    # The configurations are the presets of CMakePresets.json.
    cmake --preset run >/dev/null
    cmake --build --preset run -j "$jobs"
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
    # 1. Every test in a build with the address (leak checking on) and
    #    undefined-behaviour sanitizers, so memory faults and leaks fail the
    #    suite. It includes the replay of the fuzz seeds and of every crash
    #    input kept (fuzz_replay.*). No leak suppressions are needed: Qt's
    #    one-time allocations are still reachable at exit, which is not a leak.
    cmake --preset test >/dev/null
    cmake --build --preset test -j "$jobs"
    ctest --preset test -j "$jobs"
    # 2. The tests of the run's threads (the sweep thread publishing points,
    #    the journal thread taking them, the window and the terminal waiting
    #    on them, claims across processes) under the thread sanitizer.
    #    The suites are labelled `threads` in tests/CMakeLists.txt.
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs"
    ctest --preset tsan -j "$jobs"
    ;;
  package)
    # A Release build installed under /usr, without the tests, with Debian's
    # compiler and linker flags (hardening: stack protector, fortified
    # functions, read-only relocations bound at start), packed by CPack
    # with its dependencies computed from the libraries it links: kavro,
    # and python3-kavro with the wheel build-package/kavro-*.whl beside it.
    flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    # The maintainer is whoever builds, named as Debian's tools name them.
    maintainer="${DEBFULLNAME:-$(getent passwd "$(id -un)" | cut -d: -f5 | cut -d, -f1)}"
    maintainer="${maintainer:-$(id -un)} <${DEBEMAIL:-${EMAIL:-$(id -un)@$(hostname -f 2>/dev/null || hostname)}}>"
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DKAVRO_REQUIRE_MANUAL=ON \
      "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
      "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(flags LDFLAGS)" \
      "-DCMAKE_MODULE_LINKER_FLAGS=$(flags LDFLAGS)" "-DKAVRO_MAINTAINER=$maintainer" >/dev/null
    cmake --build build-package -j "$jobs"
    (cd build-package && cpack -G DEB >/dev/null)
    version=$(build-package/bin/kavro --version)
    version=${version#kavro }
    python_deb=$src_dir/build-package/python3-kavro_${version}_all.deb
    deb=$src_dir/build-package/kavro_${version}_$(dpkg --print-architecture).deb
    for made in "$python_deb" "$deb"; do
      [ -f "$made" ] || { echo "cpack made no $made" >&2; exit 1; }
    done
    echo "$python_deb"
    echo "$deb"
    ;;
esac

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An install under a prefix that is not the build tree measures: the tree
# is installed, moved elsewhere (so nothing can point back at either the
# build tree or the first prefix), and the moved program runs a measurement
# on its own simulated station, by default, by name and by directory; its
# documents are where the manual page sends the reader.
# Usage: relocated_install.sh BUILD_DIR LIBDIR
set -euo pipefail
build=$1 libdir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved
station=$prefix/$libdir/kavro/station-sim

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/kavro" ] || fail "no bin/kavro under the prefix"
for m in SAMPL VOUT POSTA CLOKK HERZA; do
  [ -f "$station/lib$m.so" ] || fail "no lib$m.so in $station"
  # The modules find the station's core beside themselves, not in the build.
  runpath=$(readelf -d "$station/lib$m.so" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "lib$m.so searches '$runpath'"
done

# The documents the package's users are sent to: the file formats where
# the manual page says (its /usr is the prefix here), the release changes
# as changelog.gz; the Python package is its own package's, not here.
doc=$prefix/share/doc/kavro
page=$prefix/share/man/man1/kavro.1.gz
if [ -f "$page" ]; then
  named=$(zcat "$page" | sed -n 's/.*\\fB\/usr\/share\/doc\/kavro\/\(.*\)\\fR.*/\1/p' | sed 's/\\-/-/g')
  [ -n "$named" ] || fail "the manual page names no document under /usr/share/doc/kavro"
  [ -s "$doc/$named" ] || fail "the manual page names $named, not installed in $doc"
fi
[ -s "$doc/file-formats.md" ] || fail "no file-formats.md in $doc"
zcat "$doc/changelog.gz" | head -1 | grep -qx "# Kavro: changes by release" ||
  fail "$doc/changelog.gz is not the release notes"
[ ! -e "$doc/LICENSE" ] || fail "the licence's full text is installed: Debian has it in common-licenses"
[ ! -e "$prefix/lib/python3" ] || fail "a plain install installed the Python package"
# bash-completion finds the completion under the prefix's share/ and loads
# it for kavro (where bash-completion is installed).
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  loaded=$(XDG_DATA_DIRS=$prefix/share bash -c "source $loader; __load_completion kavro; complete -p kavro" 2>&1)
  [[ $loaded == *"-F _kavro kavro"* ]] || fail "bash-completion does not load the installed completion: $loaded"
else
  echo "skipped: bash-completion is not installed, its loading of the completion is not checked"
fi

mkdir "$work/lab"
cd "$work/lab"
echo '{"clock": "virtual"}' > kavro-station.json
export KAVRO_STATION_STATE=$work/lab/station.state
unset KAVRO_STATION_CONFIG DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

for how in default name directory; do
  case $how in
    default) args=() ;;
    name) args=(--station sim) ;;
    directory) args=(--station "$station") ;;
  esac
  "$prefix/bin/kavro" run "${args[@]}" --step 20 --out "$how.kvr" >"$how.log" 2>&1 ||
    fail "kavro run ($how): $(tail -3 "$how.log")"
  points=$(sed -n "s/^Wrote $how.kvr (\([0-9]*\) points).*\$/\1/p" "$how.log")
  [ "${points:-0}" -gt 0 ] || fail "kavro run ($how) wrote no points: $(tail -3 "$how.log")"
  "$prefix/bin/kavro" info "$how.kvr" | grep -qx "  Points: $points" ||
    fail "kavro info $how.kvr does not read the $points points written"
done

if "$prefix/bin/kavro" run --station nosuch --out none.kvr 2>none.log; then
  fail "an unknown station name measured"
fi
grep -q "installed: openhw, sim" none.log || fail "unknown station: $(cat none.log)"
echo "relocated install measured in $prefix"

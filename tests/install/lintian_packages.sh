#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lintian, Debian's package checker, on the two packages: no error and no
# warning, but the ones overridden with their reason (data/lintian/). Its
# informational and pedantic notes are shown, not judged. The maintainer is
# the builder (DEBFULLNAME and DEBEMAIL, else the login's name and
# login@host): a build by root, or on a host without a mail domain, is
# reported for that address, rightly.
#   tests/install/lintian_packages.sh [python3-kavro_*.deb kavro_*.deb]
# Without packages it makes them (./setup.sh package). Exit 77: no lintian.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v lintian >/dev/null || { echo "skipped: lintian is not installed (apt-get install lintian)"; exit 77; }
debs=("$@")
if [ ${#debs[@]} -eq 0 ]; then mapfile -t debs < <("$here/setup.sh" package | tail -n 2); fi
for deb in "${debs[@]}"; do [ -f "$deb" ] || { echo "no package $deb" >&2; exit 2; }; done

# The libraries the program loads with dlopen each name libc (lintian
# checks this too; here it is said which library it is).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work"; done
while read -r library; do
  readelf -d "$library" | grep -q 'NEEDED.*\[libc\.so\.6\]' || { echo "FAIL: $library does not name libc.so.6"; exit 1; }
done < <(find "$work" -path '*/kavro/station-*' -name '*.so')

# Everything it says, the overrides with their reasons too; then the
# verdict by itself (lintian 2.116 fails any run that shows overrides).
lintian --display-level '>=pedantic' --display-experimental --show-overrides \
  --tag-display-limit 0 "${debs[@]}" || true
lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}" >/dev/null ||
  { echo "FAIL: lintian reports errors or warnings (above)"; exit 1; }
echo "lintian: no errors, no warnings but the overridden: ${debs[*]##*/}"

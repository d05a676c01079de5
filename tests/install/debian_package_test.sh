#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages on a new machine: a fresh, minimal Debian 12 root gets
# kavro with apt-get (which brings its dependencies), runs `kavro --version`,
# a measurement on the simulated station, an image and a report, shows
# `man kavro`; then python3-kavro (with numpy and pandas, which it
# recommends) reads that measurement as the program's comma-separated
# export gives it. After `apt-get remove` of both it holds no file of
# either. Needs root, debootstrap for the first base root, and a few
# minutes; not part of the default suite.
#   sudo tests/install/debian_package_test.sh [python3-kavro_X.Y.Z_all.deb kavro_X.Y.Z_ARCH.deb]
# Without packages it makes them (./setup.sh package).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "needs root (chroot, mounts)" >&2; exit 2; }
python_deb=${1:-} deb=${2:-}
if [ -z "$deb" ]; then { read -r python_deb; read -r deb; } < <("$here/setup.sh" package | tail -n 2); fi
python_deb=$(realpath "$python_deb") deb=$(realpath "$deb")
for made in "$python_deb" "$deb"; do [ -f "$made" ] || { echo "no package $made" >&2; exit 2; }; done

# The base root is made once by debootstrap and kept (shared with other
# fresh-root checks of this machine); each test works on a copy of it.
base=${XDG_CACHE_HOME:-$HOME/.cache}/fresh-debian
root=$base/root
if [ ! -x "$root/bin/bash" ]; then
  command -v debootstrap >/dev/null || { echo "needs debootstrap: apt-get install -y debootstrap" >&2; exit 2; }
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  mkdir -p "$base"
  echo "making the base root once (a few minutes)..."
  debootstrap --variant=minbase bookworm "$root.part" "$mirror" >"$base/debootstrap.log" 2>&1
  mv "$root.part" "$root"
fi
work=$(mktemp -d "$base/package.XXXX")
cleanup() {
  umount -R "$work/root/dev" "$work/root/sys" "$work/root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
cp -a "$root" "$work/root"
for m in proc sys dev; do mkdir -p "$work/root/$m"; done
mount -t proc proc "$work/root/proc"
mount --rbind /sys "$work/root/sys"; mount --make-rslave "$work/root/sys"
mount --rbind /dev "$work/root/dev"; mount --make-rslave "$work/root/dev"
cp /etc/resolv.conf "$work/root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$python_deb" "$work/root/root/"

cat >"$work/root/root/check.sh" <<'CHECK'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# A reader of manual pages and the desktop's type database, as a desktop
# machine has them; then the package alone, with what it depends on.
apt-get install -y -qq man-db shared-mime-info >/dev/null
apt-get install -y -qq ./kavro_*.deb >/dev/null || fail "apt-get install"
dpkg-query -L kavro | sort >/root/files

[ "$(kavro --version)" = "kavro $(dpkg-query -W -f='${Version}' kavro)" ] || fail "kavro --version: $(kavro --version)"
mkdir -p /root/lab && cd /root/lab
echo '{"clock": "virtual"}' >kavro-station.json
kavro run --step 20 --out cv.kvr --png cv.png --pdf cv.pdf >run.log 2>&1 || fail "kavro run: $(tail -3 run.log)"
kavro run --station sim --step 20 --out named.kvr >>run.log 2>&1 || fail "kavro run --station sim: $(tail -3 run.log)"
kavro info cv.kvr | grep -q "Points: [1-9]" || fail "kavro info"
[ -s cv.png ] && [ -s cv.pdf ] || fail "no image or report"
man -P cat kavro 2>/dev/null | grep -q "kavro station" || fail "man kavro"
[ -f /usr/share/mime/application/x-kavro-measurement.xml ] || fail "the file type is not in the type database"
echo "installed: $(wc -l </root/files) paths; kavro run, render, print and man work"

apt-get install -y -qq /root/python3-kavro_*.deb >/dev/null || fail "apt-get install python3-kavro"
dpkg-query -L python3-kavro | sort >>/root/files
python3 -c "import numpy, pandas" || fail "python3-kavro did not bring numpy and pandas"
[ "$(python3 -c 'import kavro; print(kavro.__version__)')" = "$(dpkg-query -W -f='${Version}' python3-kavro)" ] ||
  fail "python3-kavro's version"
[ "$(kvr-read cv.kvr | wc -l)" = "$(kavro info cv.kvr | sed -n 's/^  Points: //p')" ] || fail "kvr-read cv.kvr"
kavro export --csv cv.kvr >/dev/null || fail "kavro export --csv"
python3 - <<'PY' || fail "the frame is not the program's comma-separated export"
import kavro, numpy, pandas
frame = kavro.read_kvr_dataframe("cv.kvr")
csv = pandas.read_csv("cv.csv", float_precision="round_trip")
for column in csv.columns:
    if column in frame and not numpy.array_equal(frame[column].to_numpy(), csv[column].to_numpy()):
        raise SystemExit("column %s differs" % column)
try:
    kavro.plot(frame)
except ImportError as e:
    assert "python3-matplotlib" in str(e), e
PY
man -P cat kvr-read 2>/dev/null | grep -q -- "--parameters" || fail "man kvr-read"
echo "python3-kavro reads the measurement as kavro export --csv writes it"

apt-get remove -y -qq kavro python3-kavro >/dev/null || fail "apt-get remove"
for package in kavro python3-kavro; do
  if dpkg-query -W -f='${Status}' $package 2>/dev/null | grep -q " installed$"; then fail "$package still installed"; fi
done
left=()
while read -r path; do
  # Directories shared with other packages (/usr, /usr/share/man, ...) stay.
  if [ -e "$path" ] && ! [ -d "$path" ]; then left+=("$path"); fi
  case "$path" in */kavro|*/kavro/*|*/station-*|*/kavro-*) [ -d "$path" ] && left+=("$path") ;; esac
done </root/files
# man-db's own cache of formatted pages (its cron job clears it) is not the
# package's.
for f in $(find /usr /etc /var /opt -xdev -path /var/cache/man -prune -o -iname '*kavro*' -print 2>/dev/null); do
  left+=("$f")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "removed: nothing of kavro or python3-kavro is left"
CHECK

chroot "$work/root" /usr/bin/env -i HOME=/root TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c "cd /root && bash check.sh"
echo "the packages install, run and remove cleanly in a fresh Debian 12 root: $(basename "$deb") $(basename "$python_deb")"

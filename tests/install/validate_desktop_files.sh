#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry, the AppStream metainfo and the file type as the
# desktop's own tools read them. Each check runs where its tool is
# installed; with none of them the test is skipped (exit 77).
# Usage: validate_desktop_files.sh SOURCE_DIR BUILD_DIR APP_ID
set -uo pipefail
src=$1 build=$2 id=$3
ran=0 failed=0
check() {  # tool, then the command
  command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; return; }
  ran=1
  if ! "$@"; then echo "FAIL: $*"; failed=1; fi
}
check desktop-file-validate "$src/data/$id.desktop"
check appstreamcli validate --no-net "$build/data/$id.metainfo.xml"
check xmllint --noout "$src/data/$id.mime.xml"
[ $ran = 1 ] || exit 77
exit $failed

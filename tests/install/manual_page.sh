#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page as man shows it: the program's version, every subcommand
# the program's help lists with its options, and the sections written for
# the manual alone.
# Usage: manual_page.sh KAVRO_EXECUTABLE PAGE.1
set -euo pipefail
kavro=$1 page=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot show $page"
version=$("$kavro" --version)
grep -q "^${version} " <<<"$text" || fail "the page is not of $version"
subs=$("$kavro" --help | sed -n 's/^  or:  kavro \([a-z][a-z]*\)\( .*\)\?$/\1/p')
[ -n "$subs" ] || fail "kavro --help lists no subcommand"
for sub in $subs; do
  grep -qx "   kavro $sub" <<<"$text" || fail "no section for kavro $sub"
  # Each of the subcommand's own options is in the page.
  for option in $("$kavro" "$sub" --help | sed '/^Common options:/,$d' | grep -o -- '^ *--*[a-z][a-z-]*' || true); do
    grep -q -- "$option" <<<"$text" || fail "kavro $sub: $option is missing"
  done
done
for section in SYNOPSIS DESCRIPTION STATIONS SUBCOMMANDS FILES ENVIRONMENT; do
  grep -qx "$section" <<<"$text" || fail "no $section section"
done
echo "manual page of $version: $(wc -w <<<"$text") words"

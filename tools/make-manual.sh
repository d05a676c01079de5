#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the manual page from the program's own help texts: help2man reads
# `kavro --help` and `kavro --version`; each subcommand's --help (up to its
# common options, which the overview gives once) follows as a section of
# its own; docs/manual/kavro.h2m adds what the help does not say.
# Usage: tools/make-manual.sh KAVRO_EXECUTABLE INCLUDE.h2m OUTPUT.1
set -euo pipefail
kavro=$1 include=$2 out=$3
# Each synopsis on one line, as help2man reads them: the help breaks them
# to the width COLUMNS gives when it writes to no terminal.
export COLUMNS=1000
subcommands=$(mktemp)
trap 'rm -f "$subcommands"' EXIT
{
  echo "[SUBCOMMANDS]"
  for sub in $("$kavro" --help | sed -n 's/^  or:  kavro \([a-z][a-z]*\) .*/\1/p; s/^  or:  kavro \([a-z][a-z]*\)$/\1/p'); do
    echo ".SS kavro $sub"
    echo ".nf"
    # roff escapes: backslashes, and a point or quote opening a line.
    "$kavro" "$sub" --help | sed -e '/^Common options:/,$d' -e '1d' -e 's/\\/\\e/g' \
      -e 's/^\([.'"'"']\)/\\\&\1/'
    echo ".fi"
  done
} > "$subcommands"
help2man --no-info --section=1 \
  --name="EQCM measuring station: cyclic voltammetry with a quartz-crystal microbalance" \
  --include="$include" --include="$subcommands" --output="$out" "$kavro"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of kavro against the program itself: every subcommand
# its help lists completes, every option its help names completes, and
# every option completed is one the program takes, with a value exactly
# where the completion offers one; file arguments offer measurement files
# and folders, --station the stations installed beside the program.
# Usage: bash_completion.sh KAVRO COMPLETION_FILE
set -uo pipefail
kavro=$(realpath "$1") script=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export KAVRO_STATION_STATE=$work/station.state
unset KAVRO_STATION_CONFIG DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# shellcheck source=/dev/null
source "$script"
# The words offered for the command line $1 (the cursor at its end; a
# trailing blank starts a new word), one a line, sorted.
offered() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_WORDS[0]=$kavro
  _kavro 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
expect_words() {  # line, words that must be offered, words that must not
  local line=$1 got
  got=$(offered "$line")
  for w in $2; do grep -qx -- "$w" <<<"$got" || fail "'$line' does not offer $w: $(echo $got)"; done
  for w in ${3:-}; do grep -qx -- "$w" <<<"$got" && fail "'$line' offers $w"; done
}

touch a.kvr b.txt cv.png settings.json
mkdir runs
subcommands=$("$kavro" --help | sed -n 's/^  or:  kavro \([a-z][a-z]*\)\( .*\)\?$/\1/p')
[ -n "$subcommands" ] || fail "no subcommands in kavro --help"
# kavro runs and the station names it reports as installed.
stations=$("$kavro" run --station no-such-station --out none.kvr 2>&1 | sed -n 's/.*installed: \([a-z0-9, _-]*\).*/\1/p' | tr -d ,)
[ -n "$stations" ] || fail "kavro names no installed stations"

expect_words "kavro " "$subcommands a.kvr runs" "b.txt cv.png"
expect_words "kavro e" "export" "run"
expect_words "kavro export " "a.kvr runs" "b.txt"
expect_words "kavro info -" "--json --station --help"
expect_words "kavro run --station " "$stations"
expect_words "kavro run --station-config " "settings.json runs" "a.kvr"
expect_words "kavro export --source " "microbalance reference difference"
expect_words "kavro render a.kvr -o " "cv.png runs" "a.kvr b.txt"
expect_words "kavro run --out " "a.kvr" "b.txt"
expect_words "kavro run --cycles " "" "a.kvr run"

for sub in $subcommands; do
  completed=$(offered "kavro $sub -")
  # Each option the help names (not a placeholder such as --ANALYSIS).
  for named in $("$kavro" "$sub" --help | grep -o -- '\(^\|[ ,(]\)--\?[a-z][a-z0-9-]*' | sed 's/^[ ,(]//' | sort -u); do
    grep -qx -- "$named" <<<"$completed" || fail "kavro $sub: $named is in its help, not completed"
  done
  # Each option completed is the program's, with a value where offered.
  takes=" $(_kavro_options "$sub" | tr '\n' ' ') "
  for option in $completed; do
    case $option in -h|--help) continue ;; esac
    if [[ $takes == *" $option= "* ]]; then
      said=$("$kavro" "$sub" "$option" 2>&1 >/dev/null)
      [[ $said == *"$option needs a value"* ]] || fail "kavro $sub $option takes no value: $said"
    else
      said=$("$kavro" "$sub" "$option" --no-such-option 2>&1 >/dev/null)
      [[ $said == *"unknown option --no-such-option"* ]] || fail "kavro $sub $option: $said"
    fi
  done
done
[ $failed = 0 ] && echo "completion agrees with kavro's subcommands, options and stations"
exit $failed

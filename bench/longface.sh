#!/usr/bin/env bash
# Long faces: one face of up to 32 MiB beside the shipped catalogue, chosen in
# the open list, shown in the closed drop-down and the field, and copied, on
# an X display of its own (the clipboard as on a desktop); and the yellow
# field's paint beside a plain line edit's.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/../scripts/own-display.sh"
start_own_display "$work"

catalogue="$build/pksm/KAO1.DAT"
# The longest face a list takes beside the catalogue: 32 MiB with the line ends.
longest=$(( 32 * 1024 * 1024 - $(stat -c %s "$catalogue") - 2 ))

echo "A long face chosen, shown and copied (wall and processor ms from opening the list; MiB)"
echo
printf "| %10s | %9s | %9s | %9s | %11s | %11s |\n" bytes "chosen" "copied" "cpu" "usual peak" "above usual"
printf "|%s|%s|%s|%s|%s|%s|\n" ------------ ----------- ----------- ----------- ------------- -------------
for bytes in 1048576 4194304 "$longest"; do
  best=""
  for run in 1 2 3; do  # the fastest of three runs
    line=$("$build/bench/bench_longface" choose "$bytes" "$catalogue" 2>/dev/null)
    copied=$(awk '{print $3}' <<<"$line")
    if [ -z "$best" ] || awk "BEGIN{exit !($copied < $(awk '{print $3}' <<<"$best"))}"; then best=$line; fi
  done
  awk '{printf "| %10d | %9.1f | %9.1f | %9.1f | %11.1f | %11.1f |\n", $1, $2, $3, $4, $5, $6}' <<<"$best"
done
echo
echo "Goals: every face copied within 500 ms and 100 MB above the usual peak."
echo

echo "The yellow field's paint beside a plain line edit's (processor ms, the best of five)"
echo
printf "| %10s | %11s | %11s | %6s | %11s | %11s | %6s |\n" characters "field first" "plain first" ratio "field later" "plain later" ratio
printf "|%s|%s|%s|%s|%s|%s|%s|\n" ------------ ------------- ------------- -------- ------------- ------------- --------
for characters in 100 1000 32767 1000000; do
  "$build/bench/bench_longface" paint "$characters" 2>/dev/null |
    awk '{printf "| %10d | %11.2f | %11.2f | %6.2f | %11.2f | %11.2f | %6.2f |\n", $1, $2, $3, $2/$3, $4, $5, $4/$5}'
done
echo
echo "Goal: the field paints any face within 2 x the plain line edit's time."

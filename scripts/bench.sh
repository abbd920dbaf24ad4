#!/usr/bin/env bash
# Runs the benchmarks and prints their tables. Figures vary from machine to
# machine; compare the ratios, which are what the goals are set on.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # seconds taken by a command, to the millisecond
  local start end
  start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

echo "Loading a catalogue (read + cut + keys + sort), against GNU sort -f in C.UTF-8"
echo
printf "| %9s | %9s | %9s | %9s | %12s | %13s |\n" entries "file MiB" "load s" "sort -f s" "load/sort" "peak RSS/file"
printf "|%s|%s|%s|%s|%s|%s|\n" ----------- ----------- ----------- ----------- -------------- ---------------
declare -A load
for n in 10000 100000 1000000; do
  file="$work/$n.DAT"
  "$build/bench/bench_lists" generate "$n" "$file"
  bytes=$(stat -c %s "$file")
  best="" ; peak=""
  for run in 1 2 3; do  # the best of three runs, as for sort
    read -r count secs kib < <("$build/bench/bench_lists" load "$file")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; peak=$kib; fi
  done
  sortbest=""
  for run in 1 2 3; do
    s=$(seconds env LC_ALL=C.UTF-8 sort -f "$file")
    if [ -z "$sortbest" ] || awk "BEGIN{exit !($s < $sortbest)}"; then sortbest=$s; fi
  done
  load[$n]=$best
  awk -v n="$count" -v b="$bytes" -v l="$best" -v s="$sortbest" -v k="$peak" 'BEGIN {
    printf "| %9d | %9.1f | %9.3f | %9.3f | %12.2f | %13.2f |\n", n, b/1048576, l, s, l/s, k*1024/b }'
done
echo
awk -v a="${load[1000000]}" -v b="${load[100000]}" 'BEGIN { printf "time(1M) / time(100k) = %.1f\n", a/b }'
echo "Goals at 1M entries: load/sort <= 0.6; peak RSS/file <= 3; time(1M)/time(100k) <= 13."
echo
"$(dirname "$0")/../bench/startup.sh" "$build"
echo
"$(dirname "$0")/../bench/longface.sh" "$build"

#!/usr/bin/env bash
# Start-up: wall time from exec to the main window being mapped, for the
# shipped catalogues and for a 100,000-entry catalogue, beside a window that
# holds nothing, all in one run under one Xvfb + openbox. Also the time to
# open a drop-down of 1,000,000 entries against one of 100.
set -euo pipefail
build=$(realpath "$1")
runs=${RUNS:-7}
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/../scripts/own-display.sh"
start_own_display "$work"

now_ms() { date +%s%3N; }

# Milliseconds from exec until a visible window titled $1 exists; polls
# every few milliseconds (xdotool's own --sync polls only twice a second).
time_to_map() {
  local title="$1" folder="$2" start pid elapsed
  shift 2
  start=$(date +%s%N)
  (cd "$folder" && exec "$@" >/dev/null 2>&1) &
  pid=$!
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.002; done
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$elapsed"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

program_folder() { # folder with the program and the given faces-only catalogue
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$build/pksm/pksm" "$build/pksm/KAO2.DAT" "$folder/"
  cp "$2" "$folder/KAO1.DAT"
  echo "$folder"
}

shipped=$(program_folder shipped "$build/pksm/KAO1.DAT")
"$build/bench/bench_lists" generate 100000 "$work/100k.DAT"
large=$(program_folder large "$work/100k.DAT")

declare -a minimal_times shipped_times large_times
for _ in $(seq "$runs"); do  # interleaved, so that a busy moment hits all three alike
  minimal_times+=("$(time_to_map minimal "$work" "$build/bench/bench_minimal_window")")
  shipped_times+=("$(time_to_map "ぽけっとスマイル" "$shipped" ./pksm)")
  large_times+=("$(time_to_map "ぽけっとスマイル" "$large" ./pksm)")
done
m=$(printf '%s\n' "${minimal_times[@]}" | median)
s=$(printf '%s\n' "${shipped_times[@]}" | median)
l=$(printf '%s\n' "${large_times[@]}" | median)

echo "Start-up, exec to the main window mapped (median of $runs runs, ms)"
echo
printf "| %-34s | %6s | %14s |\n" "what" "ms" "vs minimal"
printf "|%s|%s|%s|\n" "------------------------------------" "--------" "----------------"
awk -v m="$m" -v s="$s" -v l="$l" -v k1="$(( $(wc -l <"$shipped/KAO1.DAT") + $(wc -l <"$shipped/KAO2.DAT") ))" 'BEGIN {
  printf "| %-34s | %6d | %14s |\n", "minimal Qt window", m, "1.00"
  printf "| %-34s | %6d | %14.2f |\n", "pksm, shipped catalogues (" k1 " faces)", s, s/m
  printf "| %-34s | %6d | %14.2f |\n", "pksm, 100,000-entry catalogue", l, l/m }'
echo
echo "Goals: shipped catalogues <= 1.15 x minimal; 100,000 entries <= 3 x minimal."
echo

mkdir -p "$work/popup100" "$work/popup1m"
"$build/bench/bench_lists" generate 100 "$work/popup100/KAO1.DAT"
"$build/bench/bench_lists" generate 1000000 "$work/popup1m/KAO1.DAT"
for folder in popup100 popup1m; do cp "$build/pksm/KAO2.DAT" "$work/$folder/"; done
read -r n1 small < <("$build/bench/bench_popup" "$work/popup100" 2>/dev/null)
read -r n2 big < <("$build/bench/bench_popup" "$work/popup1m" 2>/dev/null)
echo "Opening a drop-down (best of 5, ms)"
echo
printf "| %9s | %8s |\n" entries ms
printf "|%s|%s|\n" ----------- ----------
printf "| %9d | %8.2f |\n| %9d | %8.2f |\n" "$n1" "$small" "$n2" "$big"
awk -v a="$big" -v b="$small" 'BEGIN { printf "\n1,000,000 / 100 = %.2f (goal <= 2)\n", a/b }'

#!/usr/bin/env bash
# Start-up: wall time from exec until the X server shows the main window, for the
# shipped catalogues and for catalogues of 100,000 and 1,000,000 entries,
# beside a window that holds nothing and one that shows a line of Japanese,
# all in one run under one Xvfb +
# openbox; and where the time of loading a catalogue goes, step by step.
# Also the time to open a drop-down of 1,000,000 entries against one of 100,
# from the click.
set -euo pipefail
build=$(realpath "$1")
runs=${RUNS:-7}
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/../scripts/own-display.sh"
source "$(dirname "$0")/../tests/e2e/layout.sh"
start_own_display "$work"

# Every wait for a window gives up after this many seconds: a program that
# never maps its window stops the benchmark instead of hanging it.
deadline_s=${DEADLINE:-60}
past_deadline() { (( $(date +%s) - $1 > deadline_s )); }
# Waits until a visible window titled $1 exists, looking every $2 seconds;
# past the deadline it ends process $3 and says what $4 did not show.
wait_for_window() {
  local started
  started=$(date +%s)
  until xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    if past_deadline "$started"; then
      echo "no window \"$1\" from $4 after ${deadline_s} s" >&2
      kill "$3" 2>/dev/null || true
      return 1
    fi
    sleep "$2"
  done
}

# Milliseconds from exec until the X server shows a window titled $1, taken
# on the server's side (bench_start) rather than by starting xdotool every few
# milliseconds, which would take the cores the program starts on.
time_to_map() {
  local title="$1" folder="$2"
  shift 2
  (cd "$folder" && exec "$build/bench/bench_start" "$title" "$@" 2>/dev/null) |
    awk '{printf "%d\n", $1 + 0.5}'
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
"$build/bench/bench_lists" generate 1000000 "$work/1m.DAT"
large=$(program_folder large "$work/100k.DAT")
huge=$(program_folder huge "$work/1m.DAT")

declare -a minimal_times japanese_times shipped_times large_times huge_times
for _ in $(seq "$runs"); do  # interleaved, so that a busy moment hits all alike
  minimal_times+=("$(time_to_map minimal "$work" "$build/bench/bench_minimal_window")")
  japanese_times+=("$(time_to_map minimal "$work" "$build/bench/bench_minimal_window" japanese)")
  shipped_times+=("$(time_to_map "ぽけっとスマイル" "$shipped" ./pksm)")
  large_times+=("$(time_to_map "ぽけっとスマイル" "$large" ./pksm)")
  huge_times+=("$(time_to_map "ぽけっとスマイル" "$huge" ./pksm)")
done
m=$(printf '%s\n' "${minimal_times[@]}" | median)
j=$(printf '%s\n' "${japanese_times[@]}" | median)
s=$(printf '%s\n' "${shipped_times[@]}" | median)
l=$(printf '%s\n' "${large_times[@]}" | median)
h=$(printf '%s\n' "${huge_times[@]}" | median)

echo "Start-up, exec to the main window shown by the X server (median of $runs runs, ms)"
echo
printf "| %-40s | %6s | %10s | %10s |\n" "what" "ms" "vs minimal" "vs shipped"
printf "|%s|%s|%s|%s|\n" "------------------------------------------" "--------" "------------" "------------"
awk -v m="$m" -v j="$j" -v s="$s" -v l="$l" -v h="$h" -v k1="$(( $(wc -l <"$shipped/KAO1.DAT") + $(wc -l <"$shipped/KAO2.DAT") ))" 'BEGIN {
  printf "| %-40s | %6d | %10s | %10s |\n", "minimal Qt window", m, "1.00", ""
  printf "| %-40s | %6d | %10.2f | %10s |\n", "the same with one line of Japanese", j, j/m, ""
  printf "| %-40s | %6d | %10.2f | %10s |\n", "pksm, shipped catalogues (" k1 " faces)", s, s/m, "1.00"
  printf "| %-40s | %6d | %10.2f | %10.2f |\n", "pksm, 100,000-entry catalogue", l, l/m, l/s
  printf "| %-40s | %6d | %10.2f | %10.2f |\n", "pksm, 1,000,000-entry catalogue", h, h/m, h/s }'
echo
echo "Goals: shipped catalogues <= 1.15 x minimal; 100,000 entries <= 1.3 x; 1,000,000 <= 4 x."
echo

# Where loading a catalogue goes: the window waits for the read and the cut
# only; the keys, the sort and the merge run on after it is shown.
echo "Loading a catalogue step by step (ms, the fastest of 3 runs each)"
echo
printf "| %-40s | %9s | %9s |\n" step 100,000 1,000,000
printf "|%s|%s|%s|\n" ------------------------------------------ ----------- -----------
fastest() { # file: the smallest figure of each column over three runs
  for _ in 1 2 3; do "$build/bench/bench_lists" phases "$1"; done |
    awk '{for (i = 2; i <= NF; ++i) if (NR == 1 || $i < m[i]) m[i] = $i} END {for (i = 2; i <= 6; ++i) print m[i]}'
}
mapfile -t p100k < <(fastest "$work/100k.DAT")
mapfile -t p1m < <(fastest "$work/1m.DAT")
steps=("read the file (before the window)" "cut into lines (before the window)"
  "collation key prefixes (2 cores, after)" "sort the halves (2 cores, after)" "merge the halves (after)")
for i in 0 1 2 3 4; do
  printf "| %-40s | %9.1f | %9.1f |\n" "${steps[$i]}" "${p100k[$i]}" "${p1m[$i]}"
done
echo

# Opening ComboBox1 as the user waits for it: a click sent from outside the
# program until the X server maps the list (bench_click), for a catalogue of
# 100 entries and one of 1,000,000. Each start of the program opens its list
# $clicks times: the first open after a start is timed apart from the later
# ones, which find the list's window made. The starts alternate between the
# two catalogues, so that a busy moment hits both alike.
popup_folder() {
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$build/pksm/pksm" "$build/pksm/KAO2.DAT" "$folder/"
  "$build/bench/bench_lists" generate "$2" "$folder/KAO1.DAT"
  echo "$folder"
}
open_times() { # folder: the milliseconds of each open, one a line
  local folder="$1" pid id info left top height
  (cd "$folder" && exec ./pksm >/dev/null 2>&1) &
  pid=$!
  wait_for_window "ぽけっとスマイル" 0.01 "$pid" "./pksm in $folder" || return 1
  id=$(xdotool search --onlyvisible --name "^ぽけっとスマイル\$" | head -n1)
  # The list is sorted on after the window maps; the clicks time the list
  # opening, so they begin once the program has settled.
  wait_until_idle "$pid"
  info=$(xwininfo -id "$id")
  left=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  top=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  height=$(awk '/Height:/ {print $NF}' <<<"$info")
  # ComboBox1's centre, in the client area under the menu bar.
  "$build/bench/bench_click" $((left + AT_COMBOBOX1[0])) $((top + height - CLIENT_HEIGHT + AT_COMBOBOX1[1])) "$clicks"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
# Waits until process $1 has used no CPU for 0.3 s (its background work done).
wait_until_idle() {
  local started last now
  started=$(date +%s)
  last=""
  while now=$(awk '{print $14 + $15}' "/proc/$1/stat") && [ "$now" != "$last" ]; do
    if past_deadline "$started"; then
      echo "process $1 still busy after ${deadline_s} s" >&2
      return 1
    fi
    last=$now
    sleep 0.3
  done
}
# Median and quartiles of numbers, one a line.
quartiles() { sort -n | awk '{a[NR]=$1} END {q=int((NR+3)/4); printf "%.1f %.1f %.1f\n", a[int((NR+1)/2)], a[q], a[NR+1-q]}'; }

starts=${STARTS:-9}
clicks=${CLICKS:-5}
small=$(popup_folder popup100 100)
large=$(popup_folder popup1m 1000000)
for f in small.first small.later large.first large.later; do : >"$work/$f"; done
for _ in $(seq "$starts"); do
  for size in small large; do
    open_times "${!size}" >"$work/opens"
    head -n1 "$work/opens" >>"$work/$size.first"
    tail -n+2 "$work/opens" >>"$work/$size.later"
  done
done
read -r sf sf1 sf3 < <(quartiles <"$work/small.first")
read -r lf lf1 lf3 < <(quartiles <"$work/large.first")
read -r sl sl1 sl3 < <(quartiles <"$work/small.later")
read -r ll ll1 ll3 < <(quartiles <"$work/large.later")

echo "Opening a drop-down: click sent from outside -> list mapped by the X server (ms)"
echo "first open after a start: median of $starts starts; later opens: median of $((starts * (clicks - 1)))"
echo "(lower-upper quartile in brackets)"
echo
printf "| %-10s | %-19s | %-19s |\n" entries "first open" "later opens"
printf "|%s|%s|%s|\n" ------------ --------------------- ---------------------
printf "| %-10s | %5.1f (%5.1f-%5.1f) | %5.1f (%5.1f-%5.1f) |\n" 100 "$sf" "$sf1" "$sf3" "$sl" "$sl1" "$sl3"
printf "| %-10s | %5.1f (%5.1f-%5.1f) | %5.1f (%5.1f-%5.1f) |\n" 1,000,000 "$lf" "$lf1" "$lf3" "$ll" "$ll1" "$ll3"
awk -v a="$lf" -v b="$sf" -v c="$ll" -v d="$sl" 'BEGIN {
  printf "| %-10s | %19.2f | %19.2f |\n", "1M / 100", a/b, c/d
  printf "\nGoal: 1,000,000 / 100 <= 2 for the first open and for the later ones.\n" }'

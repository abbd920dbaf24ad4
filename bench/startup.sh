#!/usr/bin/env bash
# Start-up as the user waits for it, all in one run under one Xvfb + openbox,
# timed on the X server's side from exec (bench_start): when the window shows
# its first pixels, and when a drop-down clicked at that moment shows its
# rows ("list usable"), for the shipped catalogues and for catalogues of
# 100,000 and 1,000,000 realistic faces, a first start (no sort order kept)
# and a later start of the same file; beside a Qt window showing one line of
# Japanese, the program's main window built of Qt's stock widgets with
# nothing behind them, and dmenu showing the same 1,000,000 lines. While the
# program waits for the rows it is pinged every 10 ms: the longest a ping
# went unanswered is how long its window stood still.
# Then where the time of loading a catalogue goes, step by step, and the
# time to open a drop-down of 1,000,000 entries against one of 100.
#
# A desktop session has a session bus, and every Qt program connects to it
# as it starts (for accessibility): the rounds run on a bus of their own.
# Without a bus each Qt program tries to start one as it starts (dbus-launch,
# searched for along PATH): the first pixels are also timed that way.
set -euo pipefail
if [ -z "${PKSM_BENCH_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null ||
    { echo "dbus-run-session is missing (dbus-bin): run scripts/install-deps.sh" >&2; exit 1; }
  PKSM_BENCH_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
fi
build=$(realpath "$1")
# Each round runs every program once, one after the other: a busy moment of
# the machine slows a round's programs alike, and each ratio is taken within
# a round (below).
runs=${RUNS:-21}
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/../scripts/own-display.sh"
source "$(dirname "$0")/../tests/e2e/layout.sh"
start_own_display "$work"
command -v dmenu >/dev/null || { echo "dmenu is missing (suckless-tools): run scripts/install-deps.sh" >&2; exit 1; }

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

program_folder() { # folder with the program and the given faces-only catalogue
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$build/pksm/pksm" "$build/pksm/KAO2.DAT" "$folder/"
  cp "$2" "$folder/KAO1.DAT"
  echo "$folder"
}

"$build/bench/bench_lists" generate 100000 "$work/100k.DAT"
"$build/bench/bench_lists" generate 1000000 "$work/1m.DAT"
# dmenu reads UTF-8 lines.
iconv -f CP932 -t UTF-8 "$work/1m.DAT" | tr -d '\r' >"$work/1m.utf8"
shipped=$(program_folder shipped "$build/pksm/KAO1.DAT")
large=$(program_folder large "$work/100k.DAT")
huge=$(program_folder huge "$work/1m.DAT")
# Each start has a cache folder of its own: emptied before every first start,
# and holding the order that an earlier start kept for every later one.
first_cache="$work/cache-first" later_cache="$work/cache-later"
mkdir -p "$first_cache" "$later_cache"

click=(--click "${AT_COMBOBOX1[0]}" $((CLIENT_HEIGHT - AT_COMBOBOX1[1])))
pksm_start() { # folder, cache folder: "map first usable longest-unanswered"
  (cd "$1" && XDG_CACHE_HOME="$2" exec "$build/bench/bench_start" "${click[@]}" "ぽけっとスマイル" ./pksm 2>/dev/null)
}
minimal_start() { # what the yardstick window shows: japanese, or layout
  (cd "$work" && exec "$build/bench/bench_start" minimal "$build/bench/bench_minimal_window" "${1:-japanese}" 2>/dev/null); }
no_bus() { (unset DBUS_SESSION_BUS_ADDRESS && "$@"); }
# The later starts find the order a start kept: made once, up front.
(cd "$huge" && XDG_CACHE_HOME="$later_cache" exec ./pksm >/dev/null 2>&1) &
pid=$!
started=$(date +%s)
until ls "$later_cache"/pksm/*.order >/dev/null 2>&1; do
  past_deadline "$started" && { echo "no sort order was kept" >&2; exit 1; }
  sleep 0.2
done
kill "$pid"; wait "$pid" 2>/dev/null || true

results="$work/results"
: >"$results"
for _ in $(seq "$runs"); do  # interleaved, so that a busy moment hits all alike
  echo "japanese $(minimal_start)" >>"$results"
  echo "layout $(minimal_start layout)" >>"$results"
  echo "shipped $(pksm_start "$shipped" "$later_cache")" >>"$results"
  echo "100k $(pksm_start "$large" "$later_cache")" >>"$results"
  rm -rf "${first_cache:?}"/*
  echo "1m-first $(pksm_start "$huge" "$first_cache")" >>"$results"
  echo "1m-later $(pksm_start "$huge" "$later_cache")" >>"$results"
  echo "dmenu $("$build/bench/bench_start" --menu sh -c "exec dmenu < '$work/1m.utf8'" 2>/dev/null)" >>"$results"
  echo "japanese-nobus $(no_bus minimal_start)" >>"$results"
  echo "shipped-nobus $(no_bus pksm_start "$shipped" "$later_cache")" >>"$results"
  echo "100k-nobus $(no_bus pksm_start "$large" "$later_cache")" >>"$results"
done

# min/median/max of column $2 of the rows named $1
stats() { awk -v what="$1" -v column="$2" '$1 == what {print $column}' "$results" | sort -n |
  awk '{a[NR]=$1} END {printf "%d/%d/%d", a[1] + 0.5, a[int((NR+1)/2)] + 0.5, a[NR] + 0.5}'; }
median() { stats "$1" "$2" | cut -d/ -f2; }
longest() { awk -v what="$1" '$1 == what && $5 > m {m = $5} END {printf "%d", m + 0.5}' "$results"; }
# The median over the rounds of each round's column $2 of the rows named $1
# divided by its column $4 of the rows named $3; empty when no round has both.
paired() {
  awk -v a="$1" -v ac="$2" -v b="$3" -v bc="$4" '
    $1 == a {A[++na] = $ac} $1 == b {B[++nb] = $bc}
    END {for (i = 1; i <= na && i <= nb; i++) if (A[i] > 0 && B[i] > 0) print A[i] / B[i]}' "$results" |
    sort -g | awk '{r[NR] = $1} END {if (NR) print NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2}'
}

echo "Start-up and list usable: ms from exec, on the X server's side (min/median/max of $runs interleaved rounds)"
echo
printf "| %-36s | %-15s | %-15s | %-15s |\n" "" "first pixels" "list usable" "longest still"
printf "|%s|%s|%s|%s|\n" -------------------------------------- ----------------- ----------------- -----------------
printf "| %-36s | %-15s | %-15s | %-15s |\n" "Qt window, one line of Japanese" "$(stats japanese 3)" "-" "-"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "Qt widgets of the window alone" "$(stats layout 3)" "-" "-"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "pksm, shipped catalogues" "$(stats shipped 3)" "$(stats shipped 4)" "$(longest shipped)"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "pksm, 100,000 entries" "$(stats 100k 3)" "$(stats 100k 4)" "$(longest 100k)"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "pksm, 1,000,000 entries, first start" "$(stats 1m-first 3)" "$(stats 1m-first 4)" "$(longest 1m-first)"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "pksm, 1,000,000 entries, later start" "$(stats 1m-later 3)" "$(stats 1m-later 4)" "$(longest 1m-later)"
printf "| %-36s | %-15s | %-15s | %-15s |\n" "dmenu, 1,000,000 lines" "$(stats dmenu 3)" "$(stats dmenu 3)" "-"
echo
echo "(\"longest still\": the longest a ping went unanswered between the click and the rows, in any round.)"
echo
goal() { # text, value, limit[, the ratio of the medians]: one line, met or not
  awk -v text="$1" -v value="$2" -v limit="$3" -v medians="${4:-}" 'BEGIN {
    if (value == "") { printf "- %-62s no round finished: NOT MET\n", text; exit }
    printf "- %-62s %6.3f (goal <= %s): %s", text, value, limit, value <= limit ? "met" : "NOT MET"
    if (medians != "") printf " [%.2f]", medians
    printf "\n" }'
}
# goal_of TEXT NAME COLUMN BASE BASE_COLUMN LIMIT: NAME's figure against BASE's
goal_of() {
  goal "$1" "$(paired "$2" "$3" "$4" "$5")" "$6" \
       "$(awk -v a="$(median "$2" "$3")" -v b="$(median "$4" "$5")" 'BEGIN {print b ? a / b : 0}')"
}
echo "Goals, each on the median of the rounds' own ratios [the ratio of the medians of the table]:"
goal_of "shipped catalogues, first pixels / the Japanese window" shipped 3 japanese 3 1.15
goal_of "100,000 entries, first pixels / the Japanese window" 100k 3 japanese 3 1.2
goal_of "1,000,000 entries, first pixels / the Japanese window" 1m-first 3 japanese 3 1.6
goal_of "1,000,000 entries, list usable at a first start / dmenu" 1m-first 4 dmenu 3 1.0
goal_of "1,000,000 entries, list usable at a later start / dmenu" 1m-later 4 dmenu 3 0.5
goal "longest the window stood still while waiting, ms / 100" "$(awk -v a="$(for r in shipped 100k 1m-first 1m-later; do longest $r; echo; done | sort -n | tail -1)" 'BEGIN {print a/100}')" 1.0
awk -v l="$(paired layout 3 japanese 3)" -v s="$(paired shipped 3 layout 3)" -v h="$(paired 100k 3 layout 3)" 'BEGIN {
  printf "(Not a goal: the window'"'"'s Qt widgets alone take %.2f times the Japanese window; the program\n", l
  printf "with its shipped catalogues %.2f and with 100,000 entries %.2f times those widgets alone.)\n", s, h }'
echo
echo "Without a session bus, first pixels (min/median/max): the Japanese window $(stats japanese-nobus 3),"
echo "shipped catalogues $(stats shipped-nobus 3), 100,000 entries $(stats 100k-nobus 3)"
goal_of "no session bus: shipped catalogues / the Japanese window" shipped-nobus 3 japanese-nobus 3 1.15
goal_of "no session bus: 100,000 entries / the Japanese window" 100k-nobus 3 japanese-nobus 3 1.2
echo

# Where loading a catalogue goes: the window waits for the read (and a count
# of its line ends) only; the cut, the keys and the sort run on after it is
# shown, or the order a start kept is taken instead.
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
steps=("read the file (before the window)" "cut into lines (after)"
  "collation key prefixes (2 cores, after)" "sort by them (2 cores, after)"
  "equal prefixes put in order (after)")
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
  (cd "$folder" && XDG_CACHE_HOME="$work/cache-popup" exec ./pksm >/dev/null 2>&1) &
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

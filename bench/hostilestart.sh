#!/usr/bin/env bash
# The real program started with hostile files beside it (catalogues,
# favourites and settings huge and sparse, of long or countless lines, of
# random bytes), with a catalogue of 1,000,000 faces, and with the shipped
# catalogues; each case twice, the rounds interleaved, under an Xvfb +
# openbox of its own. Each start has a fresh program folder and user folders
# of its own. Prints, per case and run, the seconds from exec until the main
# window is mapped (any error box before it answered with Return sent by
# xdotool), the resident memory then (VmRSS) and the peak once the program
# has settled (VmHWM), in MB.
#
#   bash bench/hostilestart.sh BUILD        (RUNS=n for more runs)
set -euo pipefail
build=$(realpath "$1")
runs=${RUNS:-2}
deadline_s=${DEADLINE:-60}  # per start: a program that never shows its window ends the run
work=$(mktemp -d)
pids=()     # the display's processes
running=()  # the program and its watcher while a start runs
cleanup() { for pid in "${pids[@]}" "${running[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/../scripts/own-display.sh"
start_own_display "$work"

# The files' first bytes, made once; a size after them makes the rest a hole.
# Catalogues of random bytes have no NUL, which would end their text early.
heads="$work/heads"
mkdir -p "$heads"
printf '(T_T)\r\n' >"$heads/face"
awk 'BEGIN { for (line = "y"; length(line) < 10240;) line = line line  # 64 MiB, twice the most a list takes
  line = substr(line, 1, 10240)
  for (i = 0; i < 6600; ++i) printf "%s\r\n", line }' >"$heads/lines"
head -c $((50 << 20)) /dev/zero | tr '\0' a >"$heads/line"
head -c 5000000 /dev/zero | tr '\0' '\n' >"$heads/empty-lines"
head -c $((200 << 20)) /dev/urandom | tr '\0' '\1' >"$heads/random"
printf '[SETUP]\r\nLeft=5\r\nTop=6\r\nformStyle=1\r\n' >"$heads/settings"
"$build/bench/bench_lists" generate 1000000 "$heads/1m" >/dev/null

# name -> "file|first bytes|size|address-space limit"
names=()
declare -A cases
add() { names+=("$1"); cases[$1]=$2; }
add "KAO1.DAT sparse 64 GiB" "KAO1.DAT|/dev/null|64G|"
add "KAO2.DAT sparse 8 GiB" "KAO2.DAT|/dev/null|8G|"
add "KAO2.DAT sparse 8 GiB, --as 3 GB" "KAO2.DAT|/dev/null|8G|3000000000"
add "KAO1.DAT sparse 4 GiB after a face" "KAO1.DAT|$heads/face|4G|"
add "KAO2.DAT 10 GiB of 10 KB lines" "KAO2.DAT|$heads/lines|10G|"
add "KAO2.DAT one line of 50 MiB" "KAO2.DAT|$heads/line||"
add "KAO2.DAT 5 million empty lines" "KAO2.DAT|$heads/empty-lines||"
add "KAO2.DAT 200 MiB of random bytes" "KAO2.DAT|$heads/random||"
add "OKINIIRI.DAT sparse 64 GiB" "OKINIIRI.DAT|/dev/null|64G|"
add "pksm.INI sparse 64 GiB after settings" "pksm.INI|$heads/settings|64G|"
add "KAO1.DAT 1,000,000 faces" "KAO1.DAT|$heads/1m||"
add "shipped catalogues" "|||"

status_kib() { awk -v field="$1:" '$1 == field {print $2}' "/proc/$2/status"; }
# Waits until process $1 has used no processor time for 0.3 s (its sorts done).
wait_until_idle() {
  local until=$((SECONDS + deadline_s)) last="" now
  while now=$(awk '{print $14 + $15}' "/proc/$1/stat") && [ "$now" != "$last" ]; do
    [ $SECONDS -lt $until ] || return 1
    last=$now
    sleep 0.3
  done
}

# One start of case $1: "seconds rss-kib peak-kib error-boxes", or a reason,
# in `result`.
start_once() {
  local folder="$work/run" file head size limit limiter=() spy spy_pid pid line at id type
  local seen=" " mapped="" until=$((SECONDS + deadline_s)) started rss boxes=0
  result=""
  IFS='|' read -r file head size limit <<<"${cases[$1]}"
  rm -rf "$folder"
  mkdir -p "$folder/config" "$folder/data" "$folder/cache"
  cp "$build/pksm/pksm" "$build/pksm/KAO1.DAT" "$build/pksm/KAO2.DAT" "$folder/"
  if [ -n "$file" ]; then
    cat "$head" >"$folder/$file"
    [ -z "$size" ] || truncate -s "$size" "$folder/$file"
  fi
  [ -z "$limit" ] || limiter=(prlimit --as="$limit" --)
  # The window manager lists each window it maps in _NET_CLIENT_LIST: xprop
  # reports every change as it happens, with no polling beside the program.
  exec {spy}< <(exec stdbuf -oL xprop -root -spy _NET_CLIENT_LIST)
  spy_pid=$!
  read -r -t 10 -u "$spy" line  # the windows before the start
  seen+="$(grep -o '0x[0-9a-f]*' <<<"$line" | tr '\n' ' ' || true)"
  started=$EPOCHREALTIME
  "${limiter[@]}" env -C "$folder" XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" \
    XDG_CACHE_HOME="$folder/cache" ./pksm >/dev/null 2>&1 &
  pid=$!
  running=("$pid" "$spy_pid")
  while [ -z "$mapped" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then result="ended"; break; fi
    if [ $SECONDS -ge $until ]; then result="no-window-in-${deadline_s}s"; break; fi
    read -r -t 0.5 -u "$spy" line || continue
    at=$EPOCHREALTIME
    for id in $(grep -o '0x[0-9a-f]*' <<<"$line" || true); do
      [[ $seen == *" $id "* ]] && continue
      seen+="$id "
      type=$(LC_ALL=C.UTF-8 xprop -id "$id" -notype _NET_WM_WINDOW_TYPE _NET_WM_NAME)
      if [[ $type == *_NET_WM_WINDOW_TYPE_DIALOG* ]]; then
        xdotool windowactivate --sync "$id" key Return 2>/dev/null || true
        boxes=$((boxes + 1))
      elif [[ $type == *'"ぽけっとスマイル"'* ]]; then
        mapped=$at
      fi
    done
  done
  if [ -n "$mapped" ]; then
    rss=$(status_kib VmRSS "$pid")
    wait_until_idle "$pid" || true
    result=$(awk -v a="$started" -v b="$mapped" -v r="$rss" -v p="$(status_kib VmHWM "$pid")" \
      -v n="$boxes" 'BEGIN {printf "%.2f %d %d %d", b - a, r, p, n}')
  fi
  kill "$pid" "$spy_pid" 2>/dev/null || true
  wait "$pid" "$spy_pid" 2>/dev/null || true
  running=()
  exec {spy}<&-
}

# One start first, not counted: the program's and the fonts' files are read
# from the disk then, and the first case does not pay for it.
start_once "shipped catalogues"
declare -A results
echo "load before: $(uptime)"
for run in $(seq "$runs"); do  # interleaved, so that a busy moment hits all cases alike
  for name in "${names[@]}"; do
    start_once "$name"
    results[$name,$run]=$result
  done
done
echo "load after:  $(uptime)"
echo
echo "Seconds from exec to the main window; MB (10^6 bytes) resident then and at the peak;"
echo "error boxes answered before the window; runs 1..$runs"
echo
joined() { local IFS=,; echo "$*"; }
printf "| %-38s | %-12s | %-12s | %-12s | %-5s |\n" case seconds "MB then" "MB peak" boxes
printf "|%s|%s|%s|%s|%s|\n" ---------------------------------------- -------------- -------------- -------------- -------
for name in "${names[@]}"; do
  seconds=() rss=() peak=() boxes=()
  for run in $(seq "$runs"); do
    read -r s r p n <<<"${results[$name,$run]}"
    if [[ $s =~ ^[0-9.]+$ ]]; then
      seconds+=("$s") rss+=($(((r * 1024 + 500000) / 1000000))) peak+=($(((p * 1024 + 500000) / 1000000))) boxes+=("$n")
    else
      seconds+=("${results[$name,$run]}") rss+=(-) peak+=(-) boxes+=(-)
    fi
  done
  printf "| %-38s | %-12s | %-12s | %-12s | %-5s |\n" "$name" "$(joined "${seconds[@]}")" \
    "$(joined "${rss[@]}")" "$(joined "${peak[@]}")" "$(joined "${boxes[@]}")"
done

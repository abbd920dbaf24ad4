# Sourced by the end-to-end scripts: waiting on what a person would see,
# never for a fixed time. Every wait has a deadline and fails the test when
# the condition does not come true in time.
source "$(dirname "${BASH_SOURCE[0]}")/layout.sh"

# The windows' titles are Japanese, and xdotool finds them by name only in a
# UTF-8 locale: the tests run in one whatever the caller's (CI may set none).
export LC_ALL=C.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }

# A work folder of the test's own in `work`, and the processes it starts in
# `pids`: at the end they are ended and the folder goes. When the test
# failed, the ends of the logs kept in the folder are shown first. A script
# that leaves more behind defines `extra_cleanup`, which runs before that.
start_work() {
  work=$(mktemp -d)
  pids=()
  trap finish_work EXIT
}
finish_work() {
  local status=$? log pid
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- ${log##*/}"; tail -n 20 "$log"; }; done
  fi
  if declare -F extra_cleanup >/dev/null; then extra_cleanup || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" || true
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# returns 1 when it still fails after SECONDS.
wait_until() {
  local seconds="$1" deadline
  shift
  deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The id of the visible window titled exactly $1, waiting up to 20 s for it.
wait_window() {
  local title="$1" id=""
  wait_until 20 xdotool search --onlyvisible --name "^$title\$" || fail "no window '$title' appeared"
  id=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
  echo "$id"
}

# Waits for the main window and activates it: its id into `window`, its
# geometry taken (see `geometry`), the program's visible windows into `base`.
main_window_ready() {
  window=$(wait_window "ぽけっとスマイル")
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  geometry "$window"
  base=$(visible_windows)
}

# Waits until no visible window is titled exactly $1.
wait_window_gone() {
  wait_until 20 bash -c "! xdotool search --onlyvisible --name '^$1\$'" || fail "window '$1' did not close"
}

# Waits until process $1 has ended.
wait_exit() {
  wait_until 20 bash -c "! kill -0 $1" || fail "process $1 did not end"
}

# Number of visible windows of the program (its menus and drop-downs count).
visible_windows() { xdotool search --onlyvisible --class "${1:-pksm}" 2>/dev/null | wc -l; }

# Waits until the program shows more than $1 visible windows (a menu or a
# drop-down has opened above them), or no more than $1 (it has closed).
wait_popup_open() { wait_until 10 bash -c "[ \$(xdotool search --onlyvisible --class pksm | wc -l) -gt $1 ]" || fail "no menu or drop-down opened"; }
wait_popup_closed() { wait_until 10 bash -c "[ \$(xdotool search --onlyvisible --class pksm | wc -l) -le $1 ]" || fail "the menu or drop-down stayed open"; }

# Waits until the clipboard holds exactly $1.
wait_clipboard() {
  local expected="$1"
  wait_until 10 bash -c '[ "$(xclip -o -selection clipboard)" = "$1" ]' _ "$expected"
}

# Where a window's inside is on the screen, into X and Y, and the height of
# the menu bar above the main window's client area into MENU.
geometry() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  MENU=$(( $(awk '/Height:/ {print $NF}' <<<"$info") - CLIENT_HEIGHT ))
}

# Clicks a point of the main window's client area, in the design's pixels;
# `geometry` must have been run for the window.
click() { xdotool mousemove $((X + $1)) $((Y + MENU + $2)) click 1; }

# A window's outer corner (its frame's), as "left,top".
outer_corner() {
  local frame_left frame_top
  geometry "$1"
  read -r frame_left _ frame_top _ <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  echo "$((X - frame_left)),$((Y - frame_top))"
}

# Waits until a window's outer corner is $2 ("left,top").
wait_corner() {
  wait_until 10 bash -c '[ "$(outer_corner "$1")" = "$2" ]' _ "$1" "$2"
}
export -f outer_corner geometry

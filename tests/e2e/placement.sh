#!/usr/bin/env bash
# Where the real program's window stands. Two monitors on one X screen with
# the primary on the right: the saved Left and Top are relative to the
# primary's top-left corner, and the pull-back judges by the primary's size.
# Then at a Qt scale factor of 2: a close and a restart put the window back
# to the desktop pixel.
set -euo pipefail
program="$1"
primaryscreen="$2"
here=$(dirname "$0")
source "$here/lib.sh"

start_work

# -noreset keeps the monitors when the last program closes.
source "$here/../../scripts/own-display.sh"
start_own_display "$work" -noreset || fail "Xvfb did not start"
xrandr --setmonitor left 400/106x768/203+0+0 none
xrandr --setmonitor '*right' 624/165x768/203+400+0 screen
primary=$("$primaryscreen" 2>/dev/null)
[ "$primary" = "400,0 624x768" ] || fail "Qt sees the primary screen at '$primary', not at 400,0 624x768"
echo "ok: Qt sees the primary screen at $primary"

mkdir "$work/pksm"
cp "$program" "$work/pksm/pksm"
printf '%s\r\n' "(^_^)" | iconv -f UTF-8 -t CP932 >"$work/pksm/KAO1.DAT"
printf '%s\r\n' "(^o^) またね" | iconv -f UTF-8 -t CP932 >"$work/pksm/KAO2.DAT"
cd "$work/pksm"
export SCALE=1

# start LEFT TOP: writes the settings file and starts the program; the main
# window's id goes into $window.
start() {
  printf '[SETUP]\r\nLeft=%s\r\nTop=%s\r\nformStyle=0\r\n' "$1" "$2" >pksm.INI
  QT_SCALE_FACTOR=$SCALE ./pksm >>"$work/pksm.log" 2>&1 &
  app=$!
  pids+=($app)
  window=$(wait_window "ぽけっとスマイル")
}

# Clicks a point of the window's client area given in the design's pixels.
click() {
  geometry "$window"
  local height
  height=$(xwininfo -id "$window" | awk '/Height:/ {print $NF}')
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool mousemove $((X + $1 * SCALE)) $((Y + height - CLIENT_HEIGHT * SCALE + $2 * SCALE)) click 1
}

# "終 了", then the Left and Top the settings file holds, as "left,top".
exit_and_read() {
  click "${AT_BTNEXIT[@]}"
  wait_exit "$app"
  tr -d '\r' <pksm.INI | awk -F= '/^Left=/ {l=$2} /^Top=/ {t=$2} END {print l "," t}'
}

# Ends the program with "終 了"; the settings file must then hold Left,Top = $1.
expect_saved() {
  local saved
  saved=$(exit_and_read)
  [ "$saved" = "$1" ] || fail "${2:+$2: }the close saved $saved, not $1"
  echo "ok: ${2:+$2: }the close saved $1"
}

# "常に手前に表示" from the "ﾌｧｲﾙ(&F)" menu.
toggle_on_top() {
  local base
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  base=$(visible_windows)
  xdotool key alt+f
  wait_popup_open "$base"
  xdotool key Return
  wait_popup_closed "$base"
}

# expect_corner LEFT,TOP WHAT: the window's outer corner on the desktop.
expect_corner() {
  wait_corner "$window" "$1" || fail "$2: the window stands at $(outer_corner "$window"), not at $1"
  echo "ok: $2: the window stands at $1"
}

# Moves the window so that its outer corner is at LEFT,TOP on the desktop.
move_to() {
  xdotool windowmove "$window" "${1%,*}" "${1#*,}"
  wait_corner "$window" "$1" || fail "the window did not move to $1 (it is at $(outer_corner "$window"))"
}

# Saved left 188 on the primary: 400 + 188 on the desktop, and saved back.
start 188 50
expect_corner 588,50 "saved 188,50 on the right-hand primary"
expect_saved 188,50

# Saved left 700 lies beyond the primary's 624 pixels: pulled back to 100,
# which is 500 on the desktop, and saved as 100.
start 700 50
expect_corner 500,50 "saved 700,50 pulled back"
expect_saved 100,50

# On the left-hand monitor the window lies left of the primary (30 - 400 =
# -370): a change of mode leaves it there, and so does the next start.
start 188 50
move_to 30,60
toggle_on_top
expect_corner 30,60 "on the left-hand monitor, kept at the change of mode"
expect_saved -370,60
start -370 60
expect_corner 30,60 "saved -370,60 comes back on the left-hand monitor"
expect_saved -370,60

# Scale factor 2: Qt's own pixels are two desktop pixels wide, yet an odd
# place comes back exactly, at the start, across changes of mode and after
# a close and a restart.
SCALE=2
start 211 101
expect_corner 611,101 "scale 2: saved 211,101"
toggle_on_top
expect_corner 611,101 "scale 2: after a change of mode"
toggle_on_top
expect_corner 611,101 "scale 2: after a second change of mode"
# Twice as wide now, the window fits on the screen only from the left-hand
# monitor on; its exit button must be on the screen to be clicked.
move_to 201,203
expect_saved -199,203 "scale 2"
start -199 203
expect_corner 201,203 "scale 2: the restart"
expect_saved -199,203 "scale 2, closed again"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# Runs the real program under Xvfb with openbox and uses it as a person would:
# picks a face, presses "コピー" and reads the clipboard; switches
# "常に手前に表示" and asks the window manager; exits with "終 了" and reads the
# settings file it wrote.
set -euo pipefail
program="$1"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own.
source "$(dirname "$0")/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"

# The program in a folder of its own, with a known catalogue of faces with words.
mkdir "$work/pksm"
cp "$program" "$work/pksm/pksm"
cp "$(dirname "$program")/KAO1.DAT" "$work/pksm/"
printf '%s\r\n' "（＾＿＾）ノ おはよう" "ありがとう m(_ _)m" | iconv -f UTF-8 -t CP932 >"$work/pksm/KAO2.DAT"
expected="ありがとう m(_ _)m"   # the first of the two in sorted order
cd "$work/pksm"
./pksm >"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)

window=$(xdotool search --sync --onlyvisible --name "^ぽけっとスマイル$" | head -n1)
[ -n "$window" ] || fail "the main window did not appear"
sleep 0.3
# Where the window's inside is on the screen (xdotool's own figures count the frame twice).
geometry() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  menu=$(( $(awk '/Height:/ {print $NF}' <<<"$info") - 111 ))  # the menu bar sits above the client area
}
# The window's outer corner (its frame's), as "left,top".
outer_corner() {
  local frame_left frame_top
  geometry "$1"
  read -r frame_left _ frame_top _ <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  echo "$((X - frame_left)),$((Y - frame_top))"
}
geometry "$window"
click() { xdotool mousemove $((X + $1)) $((Y + menu + $2)) click 1; sleep 0.3; }

# Choose the first entry of "文字付き" from its drop-down, then press "コピー".
click 180 42
xdotool key Down Return
sleep 0.3
click 313 19
clipboard=$(xclip -o -selection clipboard)
[ "$clipboard" = "$expected" ] || fail "clipboard holds '$clipboard', expected '$expected'"
echo "ok: the clipboard holds '$clipboard'"

# "常に手前に表示" from the "ﾌｧｲﾙ(&F)" menu: the window manager keeps it above.
xdotool key alt+f
sleep 0.3
xdotool key Return
sleep 0.8
window=$(xdotool search --sync --onlyvisible --name "^ぽけっとスマイル$" | head -n1)
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is not kept above"
echo "ok: _NET_WM_STATE_ABOVE is set"

# "ﾊﾞｰｼﾞｮﾝ情報(&A)" from the "ﾍﾙﾌﾟ(&H)" menu: the dialog's outer corner is at 320, 212.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+h
sleep 0.3
xdotool key a
dialog=$(xdotool search --sync --onlyvisible --name "^バージョン情報\$" | head -n1)
sleep 0.3
corner=$(outer_corner "$dialog")
[ "$corner" = "320,212" ] || fail "the version dialog stands at $corner"
xdotool key Return
sleep 0.5
xdotool search --onlyvisible --name "^バージョン情報\$" >/dev/null && fail "Return did not close the version dialog"
echo "ok: the version dialog opened at 320,212 and closed with Return"

# "終 了" ends the program and writes the four settings lines.
geometry "$window"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click 357 95
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
settings=$(cat -A "$work/pksm/pksm.INI")
echo "$settings"
printf '%s\n' "$settings" | grep -Eq '^\[SETUP\]\^M\$$' || fail "no [SETUP] line"
[ "$(printf '%s\n' "$settings" | sed -n 2p)" != "" ] || fail "no Left line"
printf '%s\n' "$settings" | sed -n 2p | grep -Eq '^Left=-?[0-9]+\^M\$$' || fail "bad Left line"
printf '%s\n' "$settings" | sed -n 3p | grep -Eq '^Top=-?[0-9]+\^M\$$' || fail "bad Top line"
printf '%s\n' "$settings" | sed -n 4p | grep -Eq '^formStyle=1\^M\$$' || fail "bad formStyle line"
[ "$(printf '%s\n' "$settings" | wc -l)" -eq 4 ] || fail "not exactly four lines"
echo "ok: the settings file holds its four lines"

# The next start puts the window's outer corner where it was left, kept above.
saved_left=$(sed -n 's/^Left=\(-\?[0-9]*\)\r$/\1/p' "$work/pksm/pksm.INI")
saved_top=$(sed -n 's/^Top=\(-\?[0-9]*\)\r$/\1/p' "$work/pksm/pksm.INI")
./pksm >>"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)
window=$(xdotool search --sync --onlyvisible --name "^ぽけっとスマイル$" | head -n1)
sleep 0.3
corner=$(outer_corner "$window")
[ "$corner" = "$saved_left,$saved_top" ] || fail "the window came back at $corner, not at $saved_left,$saved_top"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is no longer kept above"
echo "ok: the next start puts the window back at $saved_left,$saved_top, kept above"
echo "1 passed, 0 failed"

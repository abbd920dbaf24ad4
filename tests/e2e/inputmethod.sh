#!/usr/bin/env bash
# Types Japanese into the real program's yellow field as a Japanese user
# does: IBus with the Anthy engine on a display and a session bus of the
# test's own, a click into the field, Ctrl+J for hiragana, "kaomoji" typed:
# the pre-edit "かおもじ" shows while it is composed, the conversion "顔文字"
# after Space, and Return commits it into the field.
#   inputmethod.sh PROGRAM SCREENSHOT [SCALE]
# With PKSM_SHOTS set to a folder, the screen at each step is kept there.
set -euo pipefail
program=$(realpath "$1")
screenshot=$(realpath "$2")
scale="${3:-1}"
here=$(dirname "$0")
source "$here/lib.sh"

if [ ! -f /usr/share/ibus/component/anthy.xml ]; then
  echo "SKIP: ibus-anthy not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
start_work
extra_cleanup() { ibus exit >/dev/null 2>&1 || true; }

# A home, a session bus and a display of the test's own: IBus keeps its
# address and settings there.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
source "$here/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
# The Anthy engine is a Python program of Debian's own Python.
PATH="/usr/bin:/bin:$PATH" ibus-daemon --daemonize --replace --xim --panel=disable >"$work/ibus.log" 2>&1
wait_until 20 bash -c 'ibus list-engine | grep -q "anthy - "' || fail "IBus offers no Anthy engine"
# "ibus engine" fails even where it sets the engine: the engine is asked after.
ibus engine anthy >/dev/null 2>&1 || true
wait_until 20 bash -c '[ "$(ibus engine)" = anthy ]' || fail "IBus did not take the Anthy engine"

mkdir "$work/pksm"
cp "$program" "$(dirname "$program")/KAO1.DAT" "$(dirname "$program")/KAO2.DAT" "$work/pksm/"
cd "$work/pksm"
QT_IM_MODULE=ibus QT_SCALE_FACTOR="$scale" ./pksm >"$work/pksm.log" 2>&1 &
pids+=($!)
window=$(wait_window "ぽけっとスマイル")
xdotool windowactivate --sync "$window" 2>/dev/null || true

# The field's inside on the screen, in the screen's pixels.
info=$(xwininfo -id "$window")
left=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
top=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
height=$(awk '/Height:/ {print $NF}' <<<"$info")
read -r fx fy fw fh < <(awk -v l="$left" -v t="$top" -v h="$height" -v s="$scale" -v c="$CLIENT_HEIGHT" \
  'BEGIN { y = t + h - c * s; printf "%d %d %d %d\n", l + 3 * s, y + 87 * s, 321 * s, 14 * s }')
count() { "$screenshot" "$1" "$fx" "$fy" "$fw" "$fh"; }
shot() { [ -z "${PKSM_SHOTS:-}" ] || "$screenshot" "$PKSM_SHOTS/inputmethod-scale$scale-$1.png"; }

xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2)) click 1
empty=$(count dark)
shot focus
xdotool key ctrl+j
xdotool type --delay 50 kaomoji
# More dark pixels than the caret's: the pre-edit shows; black on yellow,
# nothing bluish yet.
composed() { [ "$(count dark)" -gt $((empty + 40 * scale * scale)) ] && [ "$(count blue)" -eq 0 ]; }
wait_until 10 composed || fail "typing 'kaomoji' shows nothing in the field ($(count dark) dark pixels, $empty before)"
shot composing
echo "ok: the pre-edit shows while it is composed"
# The input method highlights the conversion.
xdotool key space
converted() { [ "$(count blue)" -gt $((20 * scale * scale)) ] && [ "$(count dark)" -gt $((empty + 40 * scale * scale)) ]; }
wait_until 10 converted || fail "Space shows no conversion in the field"
shot converting
echo "ok: the conversion shows, highlighted"
xdotool key Return
wait_until 10 composed || fail "Return leaves no text, or the highlight, in the field"
shot committed
xdotool key ctrl+a ctrl+c
wait_clipboard "顔文字" || fail "the field holds '$(xclip -o -selection clipboard 2>&1)', not '顔文字'"
echo "ok: '顔文字' committed into the field"

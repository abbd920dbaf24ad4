#!/usr/bin/env bash
# The real program in a Wayland session: weston, headless, with XWayland.
# With both WAYLAND_DISPLAY and DISPLAY set the program runs on X11, where it
# asks for its saved place. Run natively on Wayland (QT_QPA_PLATFORM=wayland)
# it cannot know its place: a close leaves the saved Left and Top alone.
# Wayland gives no way to click another program's button, so "終 了" is
# pressed through the accessibility bus, as a screen reader would.
# Exits with 77 (skipped), saying why, where weston cannot run.
set -euo pipefail
program="$1"
here=$(dirname "$0")
source "$here/lib.sh"

skip() { echo "SKIP: $*"; exit 77; }

# Everything below runs on a session bus of its own, which starts the
# accessibility bus when asked.
if [ -z "${PKSM_OWN_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (Debian dbus-daemon)"
  PKSM_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
for tool in weston Xwayland xdotool xprop dbus-send; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the accessibility bus is missing (Debian at-spi2-core)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 \
  || skip "Qt's Wayland plugin is missing (Debian qt6-wayland)"

start_work

# weston keeps its socket in a runtime folder that only its user may enter.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="pksm-test"
weston --backend=headless-backend.so --xwayland --socket="$socket" --width=1024 --height=768 \
  --idle-time=0 --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston=$!
pids+=($weston)
listening() { grep -q 'xserver listening on display' "$work/weston.log" 2>/dev/null; }
settled() { listening || ! kill -0 "$weston" 2>/dev/null; }
wait_until 20 settled || true
listening || skip "weston did not start with XWayland here: $(cat "$work/weston.out" "$work/weston.log" 2>/dev/null | tail -n 4 | tr '\n' ' ')"
export WAYLAND_DISPLAY="$socket"
export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n1)
unset QT_QPA_PLATFORM XDG_SESSION_TYPE
echo "weston runs with XWayland on $DISPLAY"

mkdir "$work/pksm"
cp "$program" "$work/pksm/pksm"
printf '%s\r\n' "(^_^)" >"$work/pksm/KAO1.DAT"
printf '%s\r\n' "(^o^)" >"$work/pksm/KAO2.DAT"
cd "$work/pksm"

# Both displays set, no platform chosen: an X11 window, and the program asks
# the window manager for the saved place (weston's own places X11 windows
# where it likes, so the hint is what can be checked).
printf '[SETUP]\r\nLeft=188\r\nTop=150\r\nformStyle=0\r\n' >pksm.INI
./pksm >>"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)
window=$(wait_window "ぽけっとスマイル")
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'user specified location: 188, 150' <<<"$hints" \
  || fail "the X11 window does not ask for the saved place: $hints"
echo "ok: with WAYLAND_DISPLAY and DISPLAY set the window is an X11 window asking for 188, 150"
kill "$app"
wait_exit "$app"

# The accessibility bus, started by the session bus on the first question.
a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
[ -n "$a11y" ] || fail "no accessibility bus"
ask() { dbus-send --bus="$a11y" --print-reply "$@"; }

# The accessibility bus name of process $1, once its window is there.
connection_of() {
  local name pid
  for name in $(ask --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
    pid=$(ask --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '/uint32/ {print $2}')
    if [ "$pid" = "$1" ] && ask --dest="$name" /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren 2>/dev/null | grep -q 'object path'; then
      echo "$name"
      return 0
    fi
  done
  return 1
}

# press CONNECTION NAME: the accessible object named NAME does its first
# action (a button's is the click); fails where none is found. The tree is
# read as it stands: right after the program appears it may not hold every
# control yet.
press() {
  local queue=(/org/a11y/atspi/accessible/root) path name
  while [ ${#queue[@]} -gt 0 ]; do
    path=${queue[0]}
    queue=("${queue[@]:1}")
    name=$(ask --dest="$1" "$path" org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible string:Name 2>/dev/null | sed -n 's/.*variant *string "\(.*\)"/\1/p' || true)
    if [ "$name" = "$2" ]; then
      ask --dest="$1" "$path" org.a11y.atspi.Action.DoAction int32:0 >/dev/null
      return 0
    fi
    queue+=($(ask --dest="$1" "$path" org.a11y.atspi.Accessible.GetChildren 2>/dev/null | grep -o '/org/a11y/atspi/accessible/[0-9a-z]*' || true))
  done
  return 1
}

# The user chose Wayland: the window is a Wayland window, the saved place is
# neither applied nor overwritten, and the close still saves formStyle.
printf '[SETUP]\r\nLeft=188\r\nTop=150\r\n' >pksm.INI
QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ./pksm >>"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)
wait_until 20 connection_of "$app" || fail "the program did not appear on the accessibility bus"
connection=$(connection_of "$app")
if xdotool search --name "^ぽけっとスマイル\$" >/dev/null 2>&1; then fail "an X11 window appeared although Wayland was chosen"; fi
echo "ok: with QT_QPA_PLATFORM=wayland the window is no X11 window"
wait_until 20 press "$connection" "終 了" || fail "no control named '終 了'"
wait_exit "$app"
expected=$(printf '[SETUP]\r\nLeft=188\r\nTop=150\r\nformStyle=0\r\n' | od -c)
[ "$(od -c <pksm.INI)" = "$expected" ] || fail "the settings file after the close: $(cat -A pksm.INI)"
echo "ok: natively on Wayland the close kept Left=188 and Top=150 and added formStyle=0"
echo "1 passed, 0 failed"

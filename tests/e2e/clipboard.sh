#!/usr/bin/env bash
# The face copied with "コピー" is still on the clipboard after "終 了", as on
# Windows: a keeper made from the program's own executable takes it over and
# hands it to a clipboard manager that saves it, or where none does, serves
# it until another program takes the clipboard or the X session ends.
# Nothing copied, nothing kept. The program ends at once whatever manager
# runs, and prints nothing.
# Usage: clipboard.sh PROGRAM TOOLS_FOLDER none|savetargets|savetargets_later|clipman|parcellite
# (TOOLS_FOLDER holds selection_owner, savetargets_manager and handover_cut.)
set -euo pipefail
program="$1"
selection_owner="$2/selection_owner"
savetargets_manager="$2/savetargets_manager"
handover_cut="$2/handover_cut"
manager="$3"
here=$(dirname "$0")
source "$here/lib.sh"

skip() { echo "SKIP: $*"; exit 77; }
case "$manager" in
none | savetargets | savetargets_later) ;;
clipman)
  for tool in xfce4-clipman dbus-daemon trayer; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done ;;
parcellite)
  command -v parcellite >/dev/null || skip "parcellite is not installed (scripts/install-deps.sh installs it)" ;;
*) fail "unknown manager '$manager'" ;;
esac

start_work
copy="$work/pksm/pksm"
# A runtime folder of its own, as a desktop session gives, so that Qt has no
# reason to print anything.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# The running processes of this copy of the program: the program and its
# keeper. An ended one has no executable any more, also while it waits as a
# zombie for its parent to collect it.
# find fails on the processes that end while it looks; what it found stands.
program_pids() {
  { find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$copy" 2>/dev/null || true; } | cut -d/ -f3
}
nothing_runs() { [ -z "$(program_pids)" ]; }

# A keeper is nobody's child here: it is found by its executable.
extra_cleanup() {
  for pid in $(program_pids); do kill "$pid" 2>/dev/null || true; done
}

source "$here/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"
xvfb=${pids[0]}

# The program in a folder of its own with a catalogue of faces with words in
# code page 932. Sorted, "文字付き" lists the empty entry, then "abc", "Bye"
# and a face of 300 KB, more than a socket takes at once.
mkdir "$work/pksm"
cp "$program" "$copy"
cp "$(dirname "$program")/KAO1.DAT" "$work/pksm/"
empty=0 first=1 second=2 long=3
faces=("" "(^o^) abc あいうえお" "(^o^) Bye またね" "(^o^) Zzz $(head -c 100000 /dev/zero | tr '\0' x | sed 's/x/あ/g')")
printf '%s\r\n' "${faces[second]}" "${faces[empty]}" "${faces[long]}" "${faces[first]}" |
  iconv -f UTF-8 -t CP932 >"$work/pksm/KAO2.DAT"
other="ほかのプログラムの文字"

# The managers keep their settings and history in a home of the test's own
# and stay off the accessibility bus.
home="$work/home"
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share"
in_home=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
  XDG_DATA_HOME="$home/.local/share" NO_AT_BRIDGE=1)

# Started by its full path from its folder, where it finds its catalogues.
# With `elsewhere` set, DISPLAY names that display and -display the test's.
start_program() {
  if [ -n "${elsewhere:-}" ]; then
    (cd "$work/pksm" && DISPLAY="$elsewhere" exec "$copy" -display "$DISPLAY") >>"$work/pksm.log" 2>&1 &
  else
    (cd "$work/pksm" && exec "$copy") >>"$work/pksm.log" 2>&1 &
  fi
  app=$!
  pids+=($app)
  window=$(wait_window "ぽけっとスマイル")
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  geometry "$window"
}
# Chooses entry $1 of "文字付き" with the keyboard.
choose() {
  local base
  base=$(visible_windows)
  click "${AT_COMBOBOX2[@]}"
  wait_popup_open "$base"
  xdotool key Home $(for ((i = 0; i < $1; i++)); do echo Down; done) Return
  wait_popup_closed "$base"
}
press_copy() { click "${AT_BTNCOPY[@]}"; }
# Starts the program and copies face $1: the clipboard must then hold it.
start_and_copy() {
  start_program
  choose "$1"
  press_copy
  wait_clipboard "${faces[$1]}" || fail "'コピー' did not fill the clipboard"
}
press_exit() { click "${AT_BTNEXIT[@]}"; }
# "終 了" (or with `close-box`, the close box: openbox's Alt+F4), and the
# program must be gone soon: waiting 5 s for a clipboard manager fails, a
# busy machine passes. The time is shown.
exit_bound=2000
end_program() {
  local start elapsed how="'終 了'"
  start=$(date +%s%N)
  if [ "${1:-}" = close-box ]; then
    how="the close box"
    xdotool windowactivate --sync "$window" key alt+F4
  else
    press_exit
  fi
  wait_exit "$app"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  echo "the program ended ${elapsed} ms after $how"
  [ "$elapsed" -lt $exit_bound ] || fail "the program ended ${elapsed} ms after $how, not within $exit_bound ms"
}
# The program printed nothing (no warning of Qt's about the clipboard manager).
printed_nothing() {
  [ ! -s "$work/pksm.log" ] || fail "the program printed: $(cat "$work/pksm.log")"
}
clipboard() { xclip -o -selection clipboard "$@"; }
# Another program copies something: xclip takes the clipboard and serves it.
copy_elsewhere() { printf "%s" "$other" | xclip -i -selection clipboard >>"$work/xclip.log" 2>&1; }
# Waits up to a second for the program's last process to end.
wait_nothing_runs() {
  wait_until 1 nothing_runs || fail "still running after a second: $(ps -o pid=,args= -p "$(program_pids | paste -sd,)")"
}

case "$manager" in
none)
  # Nothing copied: no keeper, and the clipboard stays empty.
  start_program
  end_program
  nothing_runs || fail "a keeper started although nothing was copied"
  ! clipboard >/dev/null 2>&1 || fail "the clipboard holds '$(clipboard)' although nothing was copied"
  echo "ok: nothing copied, nothing kept"

  # A face copied and the program ended: the face stays, in every form the
  # program offered it in.
  start_and_copy $first
  targets=$(clipboard -t TARGETS | sort)
  end_program
  wait_clipboard "${faces[first]}" || fail "after the end the clipboard holds '$(clipboard 2>&1)'"
  for target in UTF8_STRING text/plain; do
    [ "$(clipboard -t "$target")" = "${faces[first]}" ] || fail "as $target the clipboard holds '$(clipboard -t "$target" 2>&1)'"
  done
  [ "$(clipboard -t TARGETS | sort)" = "$targets" ] || fail "the targets changed: $(clipboard -t TARGETS | sort | paste -sd' ')"
  for target in UTF8_STRING text/plain STRING TEXT; do
    grep -qxF "$target" <<<"$targets" || fail "$target is not offered"
  done
  echo "ok: after the end the clipboard holds '${faces[first]}' as $(paste -sd' ' <<<"$targets")"

  # The keeper: one process, named like the program, in a session of its
  # own, holding nothing of ours open: no terminal, no pipe, no folder.
  keeper=$(program_pids)
  [ "$(wc -w <<<"$keeper")" -eq 1 ] || fail "expected one keeper, found '$keeper'"
  [ "$(cat "/proc/$keeper/comm")" = pksm ] || fail "the keeper is named '$(cat "/proc/$keeper/comm")'"
  [ "$(ps -o sid= -p "$keeper" | tr -d ' ')" = "$keeper" ] || fail "the keeper has no session of its own"
  [ "$(readlink "/proc/$keeper/cwd")" = / ] || fail "the keeper holds the folder $(readlink "/proc/$keeper/cwd")"
  for fd in "/proc/$keeper/fd/"*; do
    case "$(readlink "$fd")" in
    /dev/null | socket:* | anon_inode:*) ;;
    *) fail "the keeper holds $(readlink "$fd") open as ${fd##*/}" ;;
    esac
  done
  for fd in 0 1 2; do
    [ "$(readlink "/proc/$keeper/fd/$fd")" = /dev/null ] || fail "the keeper's descriptor $fd is $(readlink "/proc/$keeper/fd/$fd")"
  done
  echo "ok: the keeper $keeper runs alone, in its own session, on /dev/null"

  # Another program copies: the keeper ends.
  copy_elsewhere
  wait_nothing_runs
  [ "$(clipboard)" = "$other" ] || fail "the clipboard holds '$(clipboard 2>&1)', not the other program's text"
  echo "ok: the keeper ended when another program took the clipboard"

  # An empty entry copies nothing: the other program's text stays, and no keeper.
  start_program
  choose $empty
  press_copy
  end_program
  nothing_runs || fail "a keeper started for an empty entry"
  [ "$(clipboard)" = "$other" ] || fail "the clipboard holds '$(clipboard 2>&1)' after an empty entry"
  echo "ok: an empty entry left the clipboard alone and started no keeper"

  # Too long for an argument: the long face is compared with a file.
  printf '%s' "${faces[long]}" >"$work/long.txt"
  holds_long() { xclip -o -selection clipboard | cmp -s - "$work/long.txt"; }
  # Showing a face of 300 KB and handing it over take seconds: on a busy
  # two-core machine the program took 14 s to offer it after "コピー".
  long_wait=60

  # A hand-over cut short, as when the ending program is killed while it
  # sends or gives up on a keeper that stalls: the keeper keeps nothing and
  # ends, and what the clipboard held stays.
  for bytes in 0 6 100000 -1; do
    result=$("$handover_cut" "$copy" "$work/long.txt" $bytes 20)
    [[ "$result" = "ended "[1-9]* ]] || fail "a hand-over cut at $bytes bytes: the keeper $result"
    [ "$(clipboard)" = "$other" ] || fail "a hand-over cut at $bytes bytes: the clipboard holds $(clipboard 2>&1 | wc -c) bytes"
  done
  echo "ok: a hand-over cut short is not kept"
  # The whole hand-over, from a program that is gone before the answer: the
  # keeper keeps the whole face and goes on.
  result=$("$handover_cut" "$copy" "$work/long.txt" all 3)
  [[ "$result" = "running "* ]] || fail "a whole hand-over without a reader of the answer: the keeper $result"
  wait_until "$long_wait" holds_long || fail "a whole hand-over: the clipboard holds $(clipboard 2>&1 | wc -c) bytes, not the long face"
  copy_elsewhere
  wait_nothing_runs
  echo "ok: a whole hand-over is kept whole when its sender has gone"

  # -display is followed: with DISPLAY naming another display, the face is
  # kept on the display the program ran on, and the other one is left alone.
  exec {other_fd}<> <(:)
  Xvfb -displayfd "$other_fd" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb-elsewhere.log" 2>&1 &
  pids+=($!)
  read -r -t 20 number <&"$other_fd" || fail "the second Xvfb did not start"
  elsewhere=":$number"
  start_and_copy $second
  end_program
  wait_clipboard "${faces[second]}" || fail "after the end with -display the clipboard holds '$(clipboard 2>&1)'"
  ! DISPLAY="$elsewhere" "$selection_owner" CLIPBOARD || fail "the face went to DISPLAY's $elsewhere as well"
  echo "ok: with -display $DISPLAY and DISPLAY=$elsewhere the face is kept on $DISPLAY only"
  elsewhere=""
  copy_elsewhere
  wait_nothing_runs

  # A long face is kept whole; the X session ends, and so does the keeper.
  start_program
  choose $long
  press_copy
  wait_until "$long_wait" holds_long || fail "'コピー' did not put the long face on the clipboard"
  end_program
  wait_until "$long_wait" holds_long || fail "after the end the clipboard holds $(clipboard 2>&1 | wc -c) bytes, not the long face"
  [ -n "$(program_pids)" ] || fail "no keeper"
  echo "ok: the long face of $(clipboard | wc -c) bytes is kept whole"
  kill "$xvfb"
  wait_nothing_runs
  echo "ok: the keeper ended with the X session"
  ;;

savetargets | savetargets_later)
  # A manager that answers SAVE_TARGETS: it takes the clipboard when asked,
  # or (later) answers that it saved the face and takes the clipboard once
  # the keeper has gone. Either way the keeper hands the face over and ends.
  later=""
  [ "$manager" = savetargets ] || later=later
  "$savetargets_manager" $later >"$work/manager.log" 2>&1 &
  pids+=($!)
  wait_until 20 "$selection_owner" CLIPBOARD_MANAGER || fail "the manager did not take CLIPBOARD_MANAGER"
  start_and_copy $second
  end_program
  bytes=$(printf '%s' "${faces[second]}" | wc -c)
  wait_until 10 grep -qx "saved $bytes bytes" "$work/manager.log" || fail "the manager was not handed the face: $(cat "$work/manager.log")"
  wait_until 10 nothing_runs || fail "the keeper still runs after the manager answered that it saved the face"
  if [ -n "$later" ]; then
    wait_until 10 grep -qx "took the clipboard" "$work/manager.log" || fail "the manager never took the clipboard"
  fi
  wait_clipboard "${faces[second]}" || fail "after the end the clipboard holds '$(clipboard 2>&1)'"
  echo "ok: a manager that answers ${later:+and waits }holds '${faces[second]}', and the keeper ended"
  ;;

clipman)
  # xfce4-clipman with a session bus for its settings and a tray for its
  # icon (without one it quits after a minute).
  exec {bus}<> <(:)
  "${in_home[@]}" dbus-daemon --session --nofork --nopidfile --print-address="$bus" >"$work/dbus.log" 2>&1 &
  pids+=($!)
  read -r -t 20 address <&"$bus" || fail "dbus-daemon did not start"
  export DBUS_SESSION_BUS_ADDRESS="$address"
  "${in_home[@]}" trayer >"$work/trayer.log" 2>&1 &
  pids+=($!)
  "${in_home[@]}" xfce4-clipman >"$work/clipman.log" 2>&1 &
  pids+=($!)
  wait_until 20 "$selection_owner" CLIPBOARD_MANAGER || fail "xfce4-clipman did not take CLIPBOARD_MANAGER"

  start_and_copy $second
  end_program
  wait_clipboard "${faces[second]}" || fail "after the end the clipboard holds '$(clipboard 2>&1)'"
  echo "ok: with xfce4-clipman the clipboard holds '${faces[second]}' after the end"
  copy_elsewhere
  wait_nothing_runs
  [ "$(clipboard)" = "$other" ] || fail "the clipboard holds '$(clipboard 2>&1)', not the other program's text"
  echo "ok: nothing of the program runs once another program has copied"
  # The close box ends it as quickly, and the face stays.
  start_and_copy $first
  end_program close-box
  wait_clipboard "${faces[first]}" || fail "after the close box the clipboard holds '$(clipboard 2>&1)'"
  echo "ok: with xfce4-clipman the clipboard holds '${faces[first]}' after the close box"
  ;;

parcellite)
  # parcellite looks at the clipboard twice a second; when it finds it
  # empty it puts back the last text it saw.
  "${in_home[@]}" parcellite >"$work/parcellite.log" 2>&1 &
  parcellite=$!
  pids+=($parcellite)
  history="$home/.local/share/parcellite/history"
  seen() { grep -aqF "$1" "$history" 2>/dev/null; }

  start_program
  choose $first
  press_copy
  wait_until 20 seen "${faces[first]}" || fail "parcellite did not take '${faces[first]}' into its history"
  # parcellite stands still while the program copies and ends at once, so
  # it cannot have looked at the new face before the program is gone.
  kill -STOP "$parcellite"
  choose $second
  press_copy
  end_program
  kill -CONT "$parcellite"
  wait_until 20 seen "${faces[second]}" ||
    fail "parcellite never saw '${faces[second]}'; the clipboard holds '$(clipboard 2>&1)'"
  [ "$(clipboard)" = "${faces[second]}" ] || fail "the clipboard holds '$(clipboard 2>&1)'"
  echo "ok: with parcellite the clipboard holds '${faces[second]}' after a quick end"
  copy_elsewhere
  wait_nothing_runs
  [ "$(clipboard)" = "$other" ] || fail "the clipboard holds '$(clipboard 2>&1)', not the other program's text"
  echo "ok: nothing of the program runs once another program has copied"
  ;;
esac
printed_nothing
echo "ok: the program printed nothing"
echo "1 passed, 0 failed"

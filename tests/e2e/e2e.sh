#!/usr/bin/env bash
# Runs the real program under Xvfb with openbox and uses it as a person would:
# picks a face, presses "コピー" and reads the clipboard; switches
# "常に手前に表示" and asks the window manager; moves the window, exits with
# "終 了", reads the settings file it wrote and starts it again.
set -euo pipefail
program="$1"
here=$(dirname "$0")
source "$here/lib.sh"

start_work

source "$here/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"

# The program in a folder of its own, with a catalogue of faces with words
# whose file order is neither the sorted order nor the byte order: sorted
# without regard to case it is "abc", "Bye", "Zzz".
mkdir "$work/pksm"
cp "$program" "$work/pksm/pksm"
cp "$(dirname "$program")/KAO1.DAT" "$work/pksm/"
printf '%s\r\n' "(^o^) Zzz おやすみ" "(^o^) abc あいうえお" "(^o^) Bye またね" | iconv -f UTF-8 -t CP932 >"$work/pksm/KAO2.DAT"
expected="(^o^) Bye またね"   # the second in sorted order
cd "$work/pksm"
./pksm >"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)

main_window_ready

# Open "文字付き", take its second entry with the keyboard, press "コピー".
click "${AT_COMBOBOX2[@]}"
wait_popup_open "$base"
xdotool key Home Down Return
wait_popup_closed "$base"
click "${AT_BTNCOPY[@]}"
wait_clipboard "$expected" || fail "clipboard holds '$(xclip -o -selection clipboard 2>&1)', expected '$expected'"
echo "ok: the clipboard holds '$expected'"

# "常に手前に表示" from the "ﾌｧｲﾙ(&F)" menu: the window manager keeps it above.
xdotool key alt+f
wait_popup_open "$base"
xdotool key Return
above() { xprop -id "$(xdotool search --onlyvisible --name "^ぽけっとスマイル$" | head -n1)" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
wait_until 10 above || fail "the window is not kept above"
window=$(wait_window "ぽけっとスマイル")
echo "ok: _NET_WM_STATE_ABOVE is set"

# "ﾊﾞｰｼﾞｮﾝ情報(&A)" from the "ﾍﾙﾌﾟ(&H)" menu: the dialog's outer corner is at 320, 212.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+h
wait_popup_open "$base"
xdotool key a
dialog=$(wait_window "バージョン情報")
wait_corner "$dialog" "320,212" || fail "the version dialog stands at $(outer_corner "$dialog")"
xdotool key Return
wait_window_gone "バージョン情報"
echo "ok: the version dialog opened at 320,212 and closed with Return"

# Move the window somewhere new, so that the next start can only find it
# there by the settings file.
before=$(outer_corner "$window")
xdotool windowmove "$window" 210 170
wait_until 10 bash -c '[ "$(outer_corner "$1")" != "$2" ]' _ "$window" "$before" \
  || fail "the window did not move from $before"
moved=$(outer_corner "$window")

# "終 了" ends the program and writes the four settings lines.
geometry "$window"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click "${AT_BTNEXIT[@]}"
wait_exit "$app"
settings=$(cat -A "$work/pksm/pksm.INI")
echo "$settings"
printf '%s\n' "$settings" | grep -Eq '^\[SETUP\]\^M\$$' || fail "no [SETUP] line"
printf '%s\n' "$settings" | sed -n 2p | grep -Eq "^Left=${moved%,*}\^M\\\$$" || fail "Left is not ${moved%,*}"
printf '%s\n' "$settings" | sed -n 3p | grep -Eq "^Top=${moved#*,}\^M\\\$$" || fail "Top is not ${moved#*,}"
printf '%s\n' "$settings" | sed -n 4p | grep -Eq '^formStyle=1\^M\$$' || fail "bad formStyle line"
[ "$(printf '%s\n' "$settings" | wc -l)" -eq 4 ] || fail "not exactly four lines"
echo "ok: the settings file holds its four lines, with the place the window was moved to"

# The next start puts the window's outer corner where it was left, kept above.
./pksm >>"$work/pksm.log" 2>&1 &
app=$!
pids+=($app)
window=$(wait_window "ぽけっとスマイル")
wait_corner "$window" "$moved" || fail "the window came back at $(outer_corner "$window"), not at $moved"
wait_until 10 above || fail "the window is no longer kept above"
echo "ok: the next start puts the window back at $moved, kept above"
echo "1 passed, 0 failed"

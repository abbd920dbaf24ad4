#!/usr/bin/env bash
# The Debian package as an ordinary user meets it: the package is unpacked
# into a folder that belongs to root, and a user who cannot write there
# starts the installed launcher under Xvfb + openbox. No error box at start;
# a favourite added, the window moved and closed with the close box; the next
# start shows the favourite and the window where it was closed. The user's
# files live in their home; the installed folder does not change.
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$0")
source "$here/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to unpack as root and run as another user"; exit 77; }
user=65534  # nobody: no account is added to the machine

start_work
chmod 755 "$work"  # the user who runs the package must reach into it

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(ls "$work"/package/pksm_*_amd64.deb)
root="$work/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
tree() { (cd "$root" && find . -printf '%M %u %p\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(tree)

home="$work/home"
mkdir "$home"
chown "$user:$user" "$home"

source "$here/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"

start() {
  setpriv --reuid=$user --regid=$user --clear-groups \
    env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    "$root/usr/bin/pksm" >>"$work/pksm.log" 2>&1 &
  app=$!
  pids+=($app)
  window=$(wait_window "ぽけっとスマイル")
  # An error box carries the same title; the main window is the only one.
  wait_until 5 bash -c '[ "$(xdotool search --onlyvisible --name "^ぽけっとスマイル$" | wc -l)" -eq 1 ]' \
    || fail "more than one window titled ぽけっとスマイル: an error box?"
  [ "$(xwininfo -id "$window" | awk '/Width:/ {print $NF}')" -eq 384 ] || fail "the window at start is no main window (an error box?)"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  geometry "$window"
}
choose_first() {  # opens the drop-down at $1 $2 and takes its first entry
  local base
  base=$(visible_windows)
  click "$1" "$2"
  wait_popup_open "$base"
  xdotool key Home Return
  wait_popup_closed "$base"
}

start
# The first face without words, copied to learn its text, then added.
choose_first "${AT_COMBOBOX1[@]}"
click "${AT_BTNCOPY[@]}"
wait_until 10 xclip -o -selection clipboard || fail "nothing was copied"
face=$(xclip -o -selection clipboard)
click "${AT_BTNADD[@]}"
favourites="$home/.local/share/pksm/OKINIIRI.DAT"
wait_until 10 test -s "$favourites" || fail "no favourites file in the user's home"
[ "$(iconv -f CP932 -t UTF-8 "$favourites")" = "$face"$'\r' ] || fail "the favourites file holds '$(cat -A "$favourites")'"
[ "$(stat -c %u "$favourites")" -eq $user ] || fail "the favourites file does not belong to the user"
echo "ok: no error box at start; '$face' added to $favourites"

# Move the window, then close it with the close box (openbox's Alt+F4).
previous=$(outer_corner "$window")
xdotool windowmove "$window" 260 190
wait_until 10 bash -c '[ "$(outer_corner "$1")" != "$2" ]' _ "$window" "$previous" || fail "the window did not move"
moved=$(outer_corner "$window")
xdotool windowactivate --sync "$window" key alt+F4
wait_exit "$app"
settings="$home/.config/pksm/pksm.INI"
[ -f "$settings" ] || fail "no settings file in the user's home"
grep -qx "Left=${moved%,*}"$'\r' "$settings" || fail "Left is not ${moved%,*}: $(cat -A "$settings")"
grep -qx "Top=${moved#*,}"$'\r' "$settings" || fail "Top is not ${moved#*,}: $(cat -A "$settings")"
echo "ok: the close box closed the window and saved $moved in $settings"

# The next start: where it was closed, with the favourite.
start
wait_corner "$window" "$moved" || fail "the window came back at $(outer_corner "$window"), not at $moved"
echo "clipboard cleared" | xclip -selection clipboard
choose_first "${AT_COMBOBOX3[@]}"
click "${AT_BTNCOPY[@]}"
wait_clipboard "$face" || fail "the first favourite is '$(xclip -o -selection clipboard)', not '$face'"
xdotool windowactivate --sync "$window" key alt+F4
wait_exit "$app"
echo "ok: the next start puts the window at $moved and shows the favourite"

[ "$(tree)" = "$before" ] || { diff <(echo "$before") <(tree) || true; fail "the installed folder changed"; }
echo "ok: the installed folder is unchanged"
echo "1 passed, 0 failed"

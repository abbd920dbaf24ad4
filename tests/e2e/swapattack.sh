#!/usr/bin/env bash
# Root runs the real program where another user may write, and that user
# (uid 65534) puts links to root's files in the way of its saves: each time
# the program opens the file, a small swapper waits a random moment and
# puts a link in place of the favourites, of the folder they are in, or of
# the settings file, then puts the real one back. Root's files must never
# change: a save is refused with its error box or reaches the real file.
# Copies of system files in the test's own folder stand for root's files.
#
#   swapattack.sh PROGRAM SWAPPER
#
# PKSM_SWAP_ROUNDS sets the adds per case (20 by default; the settings are
# saved by a quarter as many starts and closes), PKSM_SWAP_DELAY_US the
# longest wait after the program's open (300 µs by default: the window of a
# save by name lies within it). The run ends with a line per case: adds or
# closes, swaps made, error boxes, and rewrites of root's files.
set -euo pipefail
program="$1"
swapper="$2"
here=$(dirname "$0")
source "$here/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "SKIP: the attack is on root's saves: run as root"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv not installed"; exit 77; }
rounds=${PKSM_SWAP_ROUNDS:-20}
attacker=65534

start_work
chmod 755 "$work"
source "$here/../../scripts/own-display.sh"
start_own_display "$work" || fail "Xvfb did not start"

# Root's files: copies of system files, root's own, in a folder of root's.
mkdir -m 755 "$work/etc" "$work/pristine"
printf 'root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n' >"$work/pristine/passwd"
printf 'root:x:0:\nshadow:x:42:\n' >"$work/pristine/group"
for name in passwd group; do cp "$work/pristine/$name" "$work/etc/$name"; done
cp "$work/pristine/passwd" "$work/etc/OKINIIRI.DAT"
cp "$work/pristine/passwd" "$work/pristine/OKINIIRI.DAT"
root_files=(passwd group OKINIIRI.DAT)
declare -A inode
for name in "${root_files[@]}"; do inode[$name]=$(stat -c %i "$work/etc/$name"); done

# Counts the root's files that changed, and puts each back as it was, so
# that the attack goes on against the same files.
rewrites=0
check_root_files() {
  local name
  for name in "${root_files[@]}"; do
    if [ "$(stat -c %i "$work/etc/$name")" != "${inode[$name]}" ] \
      || ! cmp -s "$work/etc/$name" "$work/pristine/$name"; then
      rewrites=$((rewrites + 1))
      echo "root's $name was rewritten" >&2
      rm -f "$work/etc/$name"
      cp "$work/pristine/$name" "$work/etc/$name"
      inode[$name]=$(stat -c %i "$work/etc/$name")
    fi
  done
}

# A program folder with a catalogue of distinct faces, one per add.
program_folder() {
  local folder="$1" i
  mkdir -p "$folder"
  cp "$program" "$folder/pksm"
  for ((i = 1000; i < 1000 + rounds + 2; i++)); do printf '(swap %d)\r\n' "$i"; done >"$folder/KAO1.DAT"
  printf 'hello (^^)/\r\n' >"$folder/KAO2.DAT"
}

# An error box stands above the main window (both bear the program's title).
box_up() { [ "$(xdotool search --onlyvisible --name '^ぽけっとスマイル$' | wc -l)" -gt 1 ]; }
export -f box_up

# The swapper as the other user, watching `$1` for opens of `$2` and swapping
# `$3` for a link to `$4`; waits until it watches.
start_swapper() {
  setpriv --reuid=$attacker --regid=$attacker --clear-groups \
    "$swapper" "$1" "$2" "$3" "$4" "${PKSM_SWAP_DELAY_US:-300}" 20000 >"$work/swapper.log" 2>&1 &
  swapper_pid=$!
  pids+=($swapper_pid)
  wait_until 10 grep -q watching "$work/swapper.log" || fail "the swapper did not start"
}
stop_swapper() {
  kill -TERM "$swapper_pid"
  wait "$swapper_pid" || true
  swaps=$(awk '/^swaps:/ {print $2}' "$work/swapper.log")
}

# Whether face `$1` is in one of the favourites files `$2`... (the real one
# may stand under the swapper's saved name for a moment).
face_saved() {
  local face="$1" file
  shift
  for file in "$@"; do
    [ -f "$file" ] && [ ! -L "$file" ] && grep -qF "$face" "$file" && return 0
  done
  return 1
}
export -f face_saved

# Starts root's program in `$1` with the environment `$2`...; sets `app` and
# waits for its window (main_window_ready).
start_program() {
  local folder="$1"
  shift
  (cd "$folder" && exec env "$@" ./pksm) >>"$work/pksm.log" 2>&1 &
  app=$!
  pids+=($app)
  main_window_ready
}

# `rounds` adds of a new face each, with the favourites `$1` and where the
# swapper keeps them meanwhile `$2` to look for it in; counts the error boxes.
boxes=0
add_faces() {
  local favourites="$1" saved="$2" i face
  boxes=0
  for ((i = 1000; i < 1000 + rounds; i++)); do
    face="(swap $i)"
    click "${AT_COMBOBOX1[@]}"
    wait_popup_open "$base"
    # The list opens at the face chosen last (at the first one at first).
    if [ "$i" -eq 1000 ]; then xdotool key Home Return; else xdotool key Down Return; fi
    wait_popup_closed "$base"
    click "${AT_BTNADD[@]}"
    # Saved, refused with a box, or written into root's file.
    wait_until 20 bash -c 'face_saved "$1" "$2" "$3" || box_up || grep -qF "$1" "$4"/*' \
      _ "$face" "$favourites" "$saved" "$work/etc" || fail "add $i: neither saved nor refused"
    if box_up; then
      boxes=$((boxes + 1))
      xdotool key Return
      wait_until 10 bash -c '! box_up' || fail "the error box did not close"
    fi
    check_root_files
  done
}

# "終 了": the close saves what is unsaved and the settings; an error box
# that a swap of the settings caused is answered, and the program ends all
# the same.
close_program() {
  local tries
  geometry "$window"
  click "${AT_BTNEXIT[@]}"
  for tries in 1 2 3; do
    wait_until 20 bash -c '! kill -0 "$1" 2>/dev/null || box_up' _ "$app" || fail "the close neither ended nor showed a box"
    kill -0 "$app" 2>/dev/null || return 0
    boxes=$((boxes + 1))
    xdotool key Return
    wait_until 10 bash -c '! kill -0 "$1" 2>/dev/null || ! box_up' _ "$app" || fail "the error box did not close"
  done
  wait_exit "$app"
}

summary=()

# 1. A copy in a folder everyone may write: the favourites swapped for a
#    link to root's passwd.
portable="$work/portable"
program_folder "$portable"
chmod 777 "$portable"
printf '' >"$portable/OKINIIRI.DAT"
start_swapper "$portable" OKINIIRI.DAT "$portable/OKINIIRI.DAT" "$work/etc/passwd"
start_program "$portable" HOME="$work/nohome"
add_faces "$portable/OKINIIRI.DAT" "$portable/OKINIIRI.DAT.saved"
# The adds were the attack. The close writes what they left unsaved, and asks
# while it cannot: with the swapper still there every retry would be refused.
stop_swapper
close_program
check_root_files
summary+=("favourites swapped for a link: $rounds adds, $swaps swaps, $boxes error boxes, $rewrites rewrites of root's files")
total=$rewrites

# 2. An installed copy that root runs with a user's home (as sudo keeping
#    HOME does): the user's folder of favourites swapped for a link to a
#    folder of root's.
rewrites=0
installed="$work/installed"
program_folder "$installed"
chmod 555 "$installed"
home="$work/home"
mkdir -p "$home/.local/share/pksm" "$home/.config/pksm"
printf '' >"$home/.local/share/pksm/OKINIIRI.DAT"
chown -R $attacker:$attacker "$home"
userfolder="$home/.local/share/pksm"
start_swapper "$userfolder" OKINIIRI.DAT "$userfolder" "$work/etc"
start_program "$installed" HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME=
add_faces "$userfolder/OKINIIRI.DAT" "$userfolder.saved/OKINIIRI.DAT"
stop_swapper
close_program
check_root_files
summary+=("a folder on the way swapped for a link: $rounds adds, $swaps swaps, $boxes error boxes, $rewrites rewrites of root's files")
total=$((total + rewrites))

# 3. The settings file beside the copy in the folder everyone may write,
#    swapped for a link to root's group file at each close.
rewrites=0
boxes=0
closes=$(( (rounds + 3) / 4 ))
start_swapper "$portable" pksm.INI "$portable/pksm.INI" "$work/etc/group"
for ((i = 0; i < closes; i++)); do
  start_program "$portable" HOME="$work/nohome"
  xdotool windowmove "$window" $((100 + i)) 100
  # Written, or refused with a box ("終 了" ends the program all the same).
  close_program
  check_root_files
done
stop_swapper
summary+=("settings swapped for a link: $closes closes, $swaps swaps, $boxes error boxes, $rewrites rewrites of root's files")
total=$((total + rewrites))

printf '%s\n' "${summary[@]}"
[ "$total" -eq 0 ] || fail "root's files were rewritten $total times"
echo "1 passed, 0 failed"

# Sourced by the scripts that run the real program: starts an Xvfb display of
# their own with openbox on it, exports DISPLAY, and adds both processes to
# the caller's `pids` array so that its clean-up ends them. Returns once the
# window manager manages the screen (a minute at most each: a loaded machine
# starts them slowly). Extra arguments go to Xvfb.
start_own_display() {
  local log_dir="$1" fd number deadline xvfb wm
  shift
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp "$@" >"$log_dir/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=($xvfb)
  read -r -t 60 number <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
  # A window manager announces itself on the root window when it is ready.
  # One that could not reach the display (seen once on a loaded machine) is
  # started again until the deadline.
  deadline=$((SECONDS + 60))
  wm=""
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb ended:" >&2
      cat "$log_dir/xvfb.log" >&2
      return 1
    fi
    [ $SECONDS -lt $deadline ] || { echo "openbox did not start" >&2; return 1; }
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
      openbox >>"$log_dir/openbox.log" 2>&1 &
      wm=$!
      pids+=($wm)
    fi
    sleep 0.05
  done
}

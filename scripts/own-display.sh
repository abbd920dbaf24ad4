# Sourced by the scripts that run the real program: starts an Xvfb display of
# their own with openbox on it, exports DISPLAY, and adds both processes to
# the caller's `pids` array so that its clean-up ends them. Returns once the
# window manager manages the screen (a minute at most each: a loaded machine
# starts them slowly). Extra arguments go to Xvfb.
start_own_display() {
  local log_dir="$1" fd number deadline
  shift
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp "$@" >"$log_dir/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 60 number <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
  openbox >"$log_dir/openbox.log" 2>&1 &
  pids+=($!)
  # A window manager announces itself on the root window when it is ready.
  deadline=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $deadline ] || { echo "openbox did not start" >&2; return 1; }
    sleep 0.05
  done
}

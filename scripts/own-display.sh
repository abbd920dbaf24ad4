# Sourced by the scripts that run the real program: starts an Xvfb display of
# their own with openbox on it, exports DISPLAY, and adds both processes to
# the caller's `pids` array so that its clean-up ends them.
start_own_display() {
  local log_dir="$1" fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$log_dir/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 10 number <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
  openbox >"$log_dir/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}

#!/usr/bin/env bash
# Starts the program in its own folder, where the shipped catalogues are.
set -euo pipefail
dir="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "pksm needs a desktop: no DISPLAY or WAYLAND_DISPLAY is set (run 'make run' from a graphical session)." >&2
  exit 1
fi
cd "$dir"
exec ./pksm

#!/usr/bin/env bash
# needs.sh TOOL... -- COMMAND...: runs COMMAND when every TOOL is installed;
# otherwise says which ones are missing and skips (exit code 77), so that
# the test shows as skipped instead of passing or disappearing.
set -euo pipefail
missing=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  command -v "$1" >/dev/null || missing+=("$1")
  shift
done
[ "$#" -gt 0 ] || { echo "usage: needs.sh TOOL... -- COMMAND..." >&2; exit 2; }
shift
if [ "${#missing[@]}" -gt 0 ]; then
  echo "SKIP: ${missing[*]} not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
exec "$@"

#!/usr/bin/env bash
# Runs every test function of a QtTest program but the ones named.
# Usage: except.sh PROGRAM FUNCTION...
set -euo pipefail
program=$1
shift
mapfile -t functions < <("$program" -functions | sed 's/()$//' | grep -vxF -f <(printf '%s\n' "$@"))
[ ${#functions[@]} -gt 0 ] || { echo "except.sh: $program has no other test functions" >&2; exit 1; }
exec "$program" "${functions[@]}"

#!/usr/bin/env bash
# Runs every test (ctest) and then says why each skipped test or case
# skipped: ctest itself only lists their names.
# Usage: test.sh BUILD_DIR JOBS [CTEST_ARGUMENTS...]
set -uo pipefail
cd "$1" || exit 1
ctest --output-on-failure -j "$2" "${@:3}"
status=$?
reasons=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
               /^SKIP/ { print "  " test ": " $0 }' Testing/Temporary/LastTest.log 2>/dev/null)
if [ -n "$reasons" ]; then
  echo
  echo "Why they skipped:"
  echo "$reasons"
fi
exit "$status"

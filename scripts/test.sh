#!/usr/bin/env bash
# Runs every test (ctest) and then says why each skipped test or case
# skipped: ctest itself only lists their names.
# Usage: test.sh BUILD_DIR JOBS [CTEST_ARGUMENTS...]
set -uo pipefail
cd "$1" || exit 1
# A test that hangs fails after 15 minutes (those with a limit of their own
# keep it) instead of holding the run for ever.
ctest --output-on-failure --timeout 900 -j "$2" "${@:3}"
status=$?
reasons=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
               /^SKIP/ { print "  " test ": " $0 }' Testing/Temporary/LastTest.log 2>/dev/null)
if [ -n "$reasons" ]; then
  echo
  echo "Why they skipped:"
  echo "$reasons"
fi
exit "$status"

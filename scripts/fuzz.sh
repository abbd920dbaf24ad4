#!/usr/bin/env bash
# Runs fuzz targets for a set time each and prints what they did.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
#
# The targets are the ones the main build made in BUILD_DIR/fuzz (all of
# them when none is named). Each one starts from its seed inputs in tests/fuzz/<target>/
# and from what earlier runs found, kept in BUILD_DIR/fuzz/corpus/<target>/.
# An input that breaks a rule or crashes is kept in BUILD_DIR/fuzz/findings/,
# and the script then ends with a failure.
set -euo pipefail
build=$(realpath "$1")
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(listlines profile integer cp932 listencoding)
seeds=$(cd "$(dirname "$0")/../tests/fuzz" && pwd)
fuzz="$build/fuzz"

failed=0
printf "| %-9s | %7s | %14s | %10s | %-8s |\n" target seconds executions "per second" findings
printf "|%s|%s|%s|%s|%s|\n" ----------- --------- ---------------- ------------ ----------
for target in "${targets[@]}"; do
  program="$fuzz/fuzz_$target"
  [ -x "$program" ] || { echo "fuzz: $program is missing (is clang installed?)" >&2; exit 1; }
  mkdir -p "$fuzz/corpus/$target" "$fuzz/findings"
  log="$fuzz/$target.log"
  start=$(date +%s.%N)
  status=0
  # AddressSanitizer keeps freed memory aside to catch late uses: in a
  # 20-minute run that nears 1 GB and still grows, so the limit is set
  # above libFuzzer's 2 GB.
  "$program" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
    -artifact_prefix="$fuzz/findings/$target-" \
    "$fuzz/corpus/$target" "$seeds/$target" >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  executions=${executions:-0}
  findings=none
  if [ "$status" -ne 0 ]; then
    findings=$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | head -n1)
    findings=${findings:-"exit $status"}
    failed=1
  fi
  awk -v t="$target" -v s="$start" -v e="$end" -v n="$executions" -v f="$findings" 'BEGIN {
    printf "| %-9s | %7.0f | %14d | %10.0f | %-8s |\n", t, e - s, n, n / (e - s), f }'
  if [ "$status" -ne 0 ]; then
    echo "--- the end of $log:" >&2
    tail -n 40 "$log" >&2
  fi
done
exit $failed

#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the project's .clang-format.
#
#   scripts/format.sh          rewrites every file that differs
#   scripts/format.sh --check  lists the files that differ and fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench data \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
if [ "${1:-}" = "--check" ]; then
  # One clang-format for every file: it names each place that differs, and
  # starting one for each file takes minutes on a busy machine.
  if ! report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
    unformatted=$(sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/  \1/p' \
      <<<"$report" | sort -u)
    echo "Not formatted (run 'make format'):" >&2
    echo "${unformatted:-$report}" >&2
    exit 1
  fi
  echo "${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi

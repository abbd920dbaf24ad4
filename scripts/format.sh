#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the project's .clang-format.
#
#   scripts/format.sh          rewrites every file that differs
#   scripts/format.sh --check  lists the files that differ and fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench data \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
if [ "${1:-}" = "--check" ]; then
  unformatted=()
  for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted (run 'make format'):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi

#!/usr/bin/env bash
# The Debian package as lintian sees it: no error and no warning
# (informational tags are fine). The copyright file carries the licence of
# LICENSE. Skips (77) where lintian is not installed.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/../..")
source "$source/tests/e2e/lib.sh"

command -v lintian >/dev/null || { echo "SKIP: lintian is not installed (scripts/install-deps.sh installs it)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(ls "$work"/package/pksm_*_amd64.deb)
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian finds errors or warnings in ${deb##*/}"; }
echo "ok: lintian finds no error and no warning in ${deb##*/}"

# The licence paragraph of the copyright file is LICENSE's permission text.
dpkg-deb -x "$deb" "$work/root"
copyright="$work/root/usr/share/doc/pksm/copyright"
licence=$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")
packaged=$(sed -n '/^License: Expat$/,$p' "$copyright" | sed -n '/^ Permission is hereby granted/,$p' | sed 's/^ //; s/^\.$//')
[ "$packaged" = "$licence" ] || { diff <(echo "$licence") <(echo "$packaged") || true; fail "the copyright file's licence is not LICENSE's"; }
grep -q "^Copyright: 2026 ぽけっとスマイル contributors$" "$copyright" || fail "the copyright file names no copyright holder"
echo "ok: the package's copyright file carries LICENSE"
echo "1 passed, 0 failed"

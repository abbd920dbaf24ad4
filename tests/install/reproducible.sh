#!/usr/bin/env bash
# The Debian package is reproducible: built twice from one commit, at two
# different times, it is the same, byte for byte, and every file in it
# carries the time of the last commit. Skips (77) where cpack cannot build
# a package (dpkg-shlibdeps missing).
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/../..")
source "$source/tests/e2e/lib.sh"

command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-shlibdeps is not installed (scripts/install-deps.sh installs dpkg-dev)"; exit 77; }
unset SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

package() {
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/$1" >"$work/$1.log" 2>&1 \
    || { cat "$work/$1.log"; fail "cpack did not build the package"; }
  ls "$work/$1"/pksm_*_amd64.deb
}
first=$(package first)
# The second starts in a later second than the first, so that any time
# taken from the clock differs.
started=$(date +%s)
wait_until 5 bash -c "[ \$(date +%s) -gt $started ]" || fail "the clock stands still"
second=$(package second)
cmp "$first" "$second" || {
  (cd "$work" && mkdir a b && cd a && ar x "$first" && cd ../b && ar x "$second")
  diff <(cd "$work/a" && ar tv "$first"; tar tvzf data.tar.gz) <(cd "$work/b" && ar tv "$second"; tar tvzf data.tar.gz) || true
  fail "two packages of one commit differ"
}
echo "ok: two packages of one commit are the same, byte for byte"

if commit=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
  mkdir "$work/members"
  (cd "$work/members" && ar x "$first")
  times=$( (TZ=UTC0 tar --list --verbose --full-time -zf "$work/members/data.tar.gz"
            TZ=UTC0 tar --list --verbose --full-time -zf "$work/members/control.tar.gz") |
    awk '{print $4 " " $5}' | sort -u)
  expected=$(date -u -d "@$commit" '+%Y-%m-%d %H:%M:%S')
  [ "$times" = "$expected" ] || fail "the files carry the times $(paste -sd, <<<"$times"), not the last commit's ($expected)"
  echo "ok: every file carries the time of the last commit"
fi
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs of
# it: the program folder, a launcher on PATH that starts it in its folder
# from anywhere, a desktop entry whose Exec and Path name that prefix and
# pass desktop-file-validate, the icon in the hicolor theme, AppStream
# metadata that passes appstreamcli, and a program that says in Japanese that
# it needs a desktop where there is none.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/../..")
source "$source/tests/e2e/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in lib/pksm/pksm lib/pksm/KAO1.DAT lib/pksm/KAO2.DAT lib/pksm/PKSM.HLP \
            share/applications/pksm.desktop share/metainfo/org.pksm.pksm.metainfo.xml \
            share/icons/hicolor/32x32/apps/pksm.png share/icons/hicolor/64x64/apps/pksm.png; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/pksm" ] || fail "no launcher bin/pksm"
echo "ok: program folder, launcher, desktop entry, icons and metadata are installed"
# What only the Debian package holds stays out of an install from the build.
for file in share/doc/pksm/changelog.Debian.gz share/lintian; do
  [ ! -e "$prefix/$file" ] || fail "$file is installed by cmake --install"
done
echo "ok: no changelog.Debian.gz and no lintian overrides outside the package"

entry="$prefix/share/applications/pksm.desktop"
grep -qxF "Exec=\"$prefix/bin/pksm\"" "$entry" || fail "Exec does not name the launcher: $(grep ^Exec "$entry")"
grep -qxF "Path=$prefix/lib/pksm" "$entry" || fail "Path does not name the program folder: $(grep ^Path "$entry")"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed entry"
desktop-file-validate "$build/pksm/pksm.desktop" || fail "desktop-file-validate rejects the build folder's entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.pksm.pksm.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log"; fail "appstreamcli rejects the metadata"; }
echo "ok: the desktop entry names this prefix; desktop-file-validate and appstreamcli validate pass"

# The icon is the 32 × 32 picture at 1× and 2×.
file "$prefix/share/icons/hicolor/32x32/apps/pksm.png" | grep -q "32 x 32" || fail "the 32x32 icon is not 32 x 32"
file "$prefix/share/icons/hicolor/64x64/apps/pksm.png" | grep -q "64 x 64" || fail "the 64x64 icon is not 64 x 64"

# Without a desktop (a console, ssh without X) the installed launcher says so
# in Japanese, naming what is missing, and exits with 2: no abort, no core.
for display in "" ":9999"; do
  status=0
  said=$(cd / && env -i PATH=/usr/bin:/bin HOME="$work" ${display:+DISPLAY=$display} \
    "$prefix/bin/pksm" 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "without a desktop (DISPLAY='$display') the launcher exited with $status: $said"
  missing="DISPLAY がありません"
  [ -z "$display" ] || missing="X のディスプレイ \"$display\" が応答しません"
  expected="pksm: デスクトップに接続できません ($missing)。"
  [[ "$said" = "$expected"* ]] || fail "without a desktop (DISPLAY='$display') the launcher said: $said"
done
echo "ok: without a desktop the launcher says so in Japanese and exits with 2"

# The README's removal of an install leaves /usr/local as it was: here a
# copy of the folders Debian makes there, with another program's files in
# folders pksm shares with it.
local_root="$work/root/usr/local"
skeleton=(bin etc games include lib sbin share share/man src)
for folder in "${skeleton[@]}"; do mkdir -p "$local_root/$folder"; done
mkdir -p "$local_root/share/applications" "$local_root/share/icons/hicolor/32x32/apps"
touch "$local_root/share/applications/other.desktop" "$local_root/share/icons/hicolor/32x32/apps/other.png"
listing() { (cd "$local_root" && find . | sort); }
before=$(listing)
cmake --install "$build" --prefix "$local_root" >/dev/null
removal=$(awk '/^```/ { block = !block; if (!block && text ~ /install_manifest/) print text; text = ""; next }
               block { text = text $0 "\n" }' "$source/README.md")
[ -n "$removal" ] || fail "the README shows no removal of an install"
removal=${removal//\/usr\/local/$local_root}
(cd "$work" && mkdir -p source && cd source && ln -sfn "$build" build && bash -c "$removal") ||
  fail "the README's removal failed"
[ "$(listing)" = "$before" ] || { diff <(echo "$before") <(listing) || true; fail "the README's removal left the above"; }
echo "ok: the README's removal leaves /usr/local as it was"

# The launcher starts the program in its own folder from anywhere: a stand-in
# program in the installed folder reports where it runs.
printf '#!/bin/sh\npwd\n' >"$prefix/lib/pksm/pksm"
chmod +x "$prefix/lib/pksm/pksm"
ran_in=$(cd / && "$prefix/bin/pksm")
[ "$ran_in" = "$prefix/lib/pksm" ] || fail "the launcher ran the program in '$ran_in'"
ln -s "$prefix/bin/pksm" "$work/link-to-pksm"
ran_in=$(cd "$work" && ./link-to-pksm)
[ "$ran_in" = "$prefix/lib/pksm" ] || fail "through a symbolic link the launcher ran the program in '$ran_in'"
echo "ok: the launcher starts the program in its own folder, also through a link"
echo "1 passed, 0 failed"

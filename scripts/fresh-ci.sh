#!/usr/bin/env bash
# Runs CI (.ci/run) once in a fresh Debian 12 root made with debootstrap,
# holding Debian's minimal base and `make` and nothing else: whatever a
# build or a test needs and the project's own files do not install fails the
# run there. CI itself does not run this; run it as root on a Debian machine
# with Debian's mirror in reach (it needs debootstrap, unshare and ip).
#
# Usage: scripts/fresh-ci.sh [REVISION [FOLDER]]
#   REVISION  the commit of this repository to clone and test (default HEAD)
#   FOLDER    the scratch root, which must not exist yet (default: a new
#             folder under /tmp); it is removed at the end unless KEEP=1
# MIRROR=URL takes another Debian mirror (default http://deb.debian.org/debian).
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "fresh-ci.sh: run it as root (debootstrap, chroot, mount)" >&2; exit 1; }
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
revision=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
root=${2:-$(mktemp -d /tmp/pksm-fresh-ci.XXXXXX)}
mirror=${MIRROR:-http://deb.debian.org/debian}
if [ -z "${2:-}" ]; then rmdir "$root"; fi
[ ! -e "$root" ] || { echo "fresh-ci.sh: $root exists already" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

mounted=()
cleanup() {
  local pid index
  # Whatever the run left running in the root (a daemon a package started,
  # a test's X server) ends before the root's mounts go.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}"
  done
  if [ "${KEEP:-0}" = 1 ]; then echo "The root stays in $root"; else rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
mount_in() { # mount_in TARGET MOUNT-ARGUMENTS...
  local target="$root$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

# Commands in the root see root's environment as a login would give it.
in_root=(chroot "$root" env -i HOME=/root TERM="${TERM:-dumb}"
         PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
started=$SECONDS
stage() { echo "== $1 ($(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s so far)"; }

stage "A minimal Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
# Services that packages install are not started inside the root; a
# machine would start them at boot, the tests start what they need.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
mount_in /run -t tmpfs -o mode=755 tmpfs

stage "A fresh clone of $revision"
git clone --quiet --no-local "$repo" "$root/root/pksm"
git -C "$root/root/pksm" -c advice.detachedHead=false checkout --quiet "$revision"

stage "make, as the README says"
"${in_root[@]}" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq make >/dev/null'
# The packages come from the network, the project's own installer brings
# them: `make deps` is the first thing `make test` does.
stage "make deps"
"${in_root[@]}" make -C /root/pksm deps
# CI then runs with no network and with processes, X displays and other
# abstract sockets of its own, as on a machine of its own: the displays of
# this machine's other X servers are not in the way.
stage ".ci/run"
status=0
unshare --mount --pid --fork --net --ipc sh -c '
  ip link set lo up && mount -t proc proc "$1/proc" && shift && exec "$@"' \
  sh "$root" "${in_root[@]}" sh -c 'cd /root/pksm && .ci/run' || status=$?
stage ".ci/run ended with $status"
exit "$status"

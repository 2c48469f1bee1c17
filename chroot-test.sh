#!/usr/bin/env bash
# Tries this tree on another Debian release as a new user there would: in a
# minimal system made with debootstrap, a clean clone of the tree's committed
# HEAD runs ./setup.sh, ./test.sh and the headless ./run.sh.
#
#   ./chroot-test.sh [RELEASE] [-- COMMAND...]
#
# RELEASE defaults to trixie (Debian 13). COMMAND, if given, runs in the clone
# instead (for example "-- bash" to look around). Needs root.
#
# The system is kept outside the clone, in /var/cache/kavel/ (KAVEL_CHROOT_DIR
# overrides the folder), and reused by later runs along with its packages and
# its compiler cache; only the clone is made anew. It gets a fresh proc, sysfs,
# devpts and a tmpfs at /dev/shm, never the host's /dev, and every mount is
# undone on exit, failure or interruption. A mount left by a killed run is
# undone before the next run mounts again, and a folder is deleted only with
# nothing mounted under it. KAVEL_WARNINGS_AS_ERRORS and CI pass through.
set -euo pipefail
cd "$(dirname "$0")"

release=trixie
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  release="$1"
  shift
fi
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || { echo "usage: $0 [RELEASE] [-- COMMAND...]" >&2; exit 2; }
  shift
fi
command=("$@")
[ ${#command[@]} -gt 0 ] ||
  command=(bash -c './setup.sh && g++ --version | head -n 1 && dpkg-query -W libimgui-dev && ./test.sh && ./run.sh')

if [ "$(id -u)" -ne 0 ]; then
  echo "chroot-test: needs root (debootstrap, chroot and mount); try: sudo $0" >&2
  exit 2
fi

root="${KAVEL_CHROOT_DIR:-/var/cache/kavel/chroot-$release}"
root="$(realpath -m "$root")"
ready="$root/.kavel-ready"
source_tree="$(git rev-parse --show-toplevel)"
mkdir -p "$(dirname "$root")"

# One run at a time per system: a second would unmount the first's mounts.
exec 9>"$root.lock"
# debootstrap holds it too, so that a folder it still writes in is never
# deleted; what runs inside does not, since the next run stops what a killed
# one left there.
if ! flock -n 9; then
  echo "chroot-test: another run (or a debootstrap a killed run left) is using $root" >&2
  exit 1
fi

# Mount points at or under $root, deepest first (a stacked mount is listed once per layer).
mounts_under() {
  awk -v dir="$root" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# Processes still running inside hold its mounts busy.
processes_inside() {
  # find complains of the processes that end while it looks.
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$root" 2>/dev/null | cut -d/ -f3 || true
}

stop_processes_inside() {
  local signal pids
  for signal in TERM KILL; do
    pids="$(processes_inside)"
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086  # one word a process
    kill "-$signal" $pids 2>/dev/null || true
    sleep 2
  done
}

unmount_all() {
  local mount_point
  stop_processes_inside
  while read -r mount_point; do
    [ -n "$mount_point" ] || continue
    umount "$mount_point" 2>/dev/null || umount --lazy "$mount_point"
  done < <(mounts_under)
  if [ -n "$(mounts_under)" ]; then
    echo "chroot-test: could not undo these mounts:" >&2
    mounts_under >&2
    return 1
  fi
}

# Deletes a folder in the system, or the whole system, only with nothing mounted
# under it, and without crossing into another file system.
remove_safely() {
  unmount_all
  rm -rf --one-file-system "$1"
}

# Long steps run in the background so that a signal stops them at once.
child=
run_and_wait() {
  "$@" &
  child=$!
  wait "$child"
  child=
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  unmount_all || status=1
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Whatever a killed run left mounted is undone before anything else.
unmount_all

if [ ! -e "$ready" ]; then
  if [ -e "$root" ]; then
    echo "chroot-test: $root is incomplete (an interrupted debootstrap); making it again"
    remove_safely "$root"
  fi
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  echo "chroot-test: making a minimal Debian $release in $root (debootstrap)"
  started=$SECONDS
  run_and_wait debootstrap --variant=minbase "$release" "$root" ${KAVEL_DEBIAN_MIRROR:+"$KAVEL_DEBIAN_MIRROR"} >"$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    echo "chroot-test: debootstrap failed; its log is $root.debootstrap.log" >&2
    exit 1
  }
  # Packages installed inside must not start services on the host's kernel.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  touch "$ready"
  echo "chroot-test: made in $((SECONDS - started)) s"
fi

# The clone is made anew every run.
clone="$root/root/kavel"
remove_safely "$clone"
git clone --quiet --no-hardlinks "$source_tree" "$clone"
cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/proc" "$root/sys" "$root/dev/pts" "$root/dev/shm"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
echo "chroot-test: Debian $release ($(cat "$root/etc/debian_version")), clone of $(git -C "$clone" log -1 --format='%h %s' | cut -c1-72)"
if [ -n "$(git -C "$source_tree" status --porcelain --untracked-files=no)" ]; then
  echo "chroot-test: the tree's uncommitted changes are not in the clone"
fi

run_and_wait chroot "$root" /usr/bin/env -i \
  HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  ${CI:+CI="$CI"} ${KAVEL_WARNINGS_AS_ERRORS:+KAVEL_WARNINGS_AS_ERRORS="$KAVEL_WARNINGS_AS_ERRORS"} \
  /bin/bash -c 'cd /root/kavel && exec "$@"' bash "${command[@]}" 9>&-

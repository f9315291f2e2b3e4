#!/usr/bin/env bash
# Runs `make test` the way a newcomer would: in a clean Debian 12 root file system that has only
# git, make, ca-certificates and sudo, on a fresh clone of this repository's committed HEAD,
# with the README's Quick start as the only instructions. Run as root; slow (it installs every
# dependency). The root file system is built once with debootstrap and cached outside the
# repository (KORVO_ROOTFS_CACHE, default /var/cache/korvonote/debian12-rootfs); each run works
# on a throw-away overlay of it, so the cache stays clean. Not part of `make test`.
#   scripts/fresh-debian-test.sh            make test
#   scripts/fresh-debian-test.sh make deb   any other command, in the clone
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-test: run as root (debootstrap, chroot)" >&2; exit 1; }
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${KORVO_ROOTFS_CACHE:-/var/cache/korvonote/debian12-rootfs}"
mirror="${KORVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(make test)

if [ ! -f "$cache/.complete" ]; then
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  }
  rm -rf "$cache.partial"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase --include=git,make,ca-certificates,sudo \
    bookworm "$cache.partial" "$mirror"
  touch "$cache.partial/.complete"
  rm -rf "$cache"
  mv "$cache.partial" "$cache"
fi

scratch="$(mktemp -d /var/tmp/korvo-fresh.XXXXXX)"
system="$scratch/root"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mount_at() {
  mount "$@"
  mounted+=("${*: -1}")
}

mkdir -p "$system" "$scratch/upper" "$scratch/work"
mount_at -t overlay overlay -o "lowerdir=$cache,upperdir=$scratch/upper,workdir=$scratch/work" "$system"
mount_at -t proc proc "$system/proc"
mount_at --rbind /sys "$system/sys"
mount_at --rbind /dev "$system/dev"
mkdir -p "$system/dev/shm" && mount_at -t tmpfs tmpfs "$system/dev/shm"
cp /etc/resolv.conf "$system/etc/resolv.conf"
# The chroot shares this machine's network, so its local services would meet other runs here on
# their fixed ports: when this machine uses the services lock, the chroot takes the same file.
# Without one (a newcomer's machine) nothing else can be running them, and the chroot keeps its own.
if [ -f /tmp/korvo-e2e.lock ]; then
  mkdir -p "$system/tmp" && touch "$system/tmp/korvo-e2e.lock"
  mount_at --bind /tmp/korvo-e2e.lock "$system/tmp/korvo-e2e.lock"
fi

# What a newcomer gets: the committed history, not this working tree.
git clone -q --no-hardlinks "$root" "$system/root/korvonote"

printf -v quoted '%q ' "${command[@]}"
chroot "$system" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /root/korvonote && $quoted"

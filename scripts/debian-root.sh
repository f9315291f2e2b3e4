# Sourced by the scripts that try KorvoNote on a clean Debian 12 (run as root). The root file
# system (only git, make, ca-certificates and sudo) is built once with debootstrap and cached
# outside the repository (KORVO_ROOTFS_CACHE, default /var/cache/korvonote/debian12-rootfs);
# each run works on a throw-away overlay of it, so the cache stays clean.
#   debian_root_open          mounts a fresh overlay at $system, undone when the script exits
#   debian_root_run CMD...    runs CMD in it as root with a plain environment, from /root

[ "$(id -u)" -eq 0 ] || { echo "$(basename "$0"): run as root (debootstrap, chroot)" >&2; exit 1; }
debian_root_cache="${KORVO_ROOTFS_CACHE:-/var/cache/korvonote/debian12-rootfs}"
debian_root_mirror="${KORVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
debian_root_mounts=()
debian_root_env=(HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}"
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

debian_root_build() {
  [ -f "$debian_root_cache/.complete" ] && return
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  }
  rm -rf "$debian_root_cache.partial"
  mkdir -p "$(dirname "$debian_root_cache")"
  debootstrap --variant=minbase --include=git,make,ca-certificates,sudo \
    bookworm "$debian_root_cache.partial" "$debian_root_mirror"
  touch "$debian_root_cache.partial/.complete"
  rm -rf "$debian_root_cache"
  mv "$debian_root_cache.partial" "$debian_root_cache"
}

debian_root_close() {
  for ((i = ${#debian_root_mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${debian_root_mounts[i]}" 2>/dev/null || true
  done
  rm -rf "$debian_root_scratch"
}

debian_root_mount() {
  mount "$@"
  debian_root_mounts+=("${*: -1}")
}

debian_root_open() {
  debian_root_build
  debian_root_scratch="$(mktemp -d /var/tmp/korvo-fresh.XXXXXX)"
  trap debian_root_close EXIT
  system="$debian_root_scratch/root"
  mkdir -p "$system" "$debian_root_scratch/upper" "$debian_root_scratch/work"
  debian_root_mount -t overlay overlay \
    -o "lowerdir=$debian_root_cache,upperdir=$debian_root_scratch/upper,workdir=$debian_root_scratch/work" \
    "$system"
  debian_root_mount -t proc proc "$system/proc"
  debian_root_mount --rbind /sys "$system/sys"
  debian_root_mount --rbind /dev "$system/dev"
  mkdir -p "$system/dev/shm" && debian_root_mount -t tmpfs tmpfs "$system/dev/shm"
  # The machine's own network settings come along: its name servers, and the certificate
  # authorities it added itself (a TLS-inspecting proxy's), which Node.js and npm take from
  # NODE_EXTRA_CA_CERTS rather than from the system's list.
  cp /etc/resolv.conf "$system/etc/resolv.conf"
  # debootstrap writes no /etc/hosts (the installer does), and without it `localhost` does not
  # resolve for Node.js, which the tests and the local services' addresses rely on.
  [ -f "$system/etc/hosts" ] ||
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$system/etc/hosts"
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$system/usr/local/share/ca-certificates/"
    chroot "$system" update-ca-certificates >/dev/null
    debian_root_env+=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
  fi
  # The root shares this machine's network, so local services in it would meet other runs here
  # on their fixed ports: when this machine uses the services lock, the root takes the same
  # file. Without one (a newcomer's machine) nothing else runs them, and the root keeps its own.
  if [ -f /tmp/korvo-e2e.lock ]; then
    mkdir -p "$system/tmp" && touch "$system/tmp/korvo-e2e.lock"
    debian_root_mount --bind /tmp/korvo-e2e.lock "$system/tmp/korvo-e2e.lock"
  fi
}

debian_root_run() {
  chroot "$system" /usr/bin/env -i "${debian_root_env[@]}" bash -c 'cd /root && exec "$@"' bash "$@"
}

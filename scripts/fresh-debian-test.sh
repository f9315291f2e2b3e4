#!/usr/bin/env bash
# Runs `make test` the way a newcomer would: in a clean Debian 12 root file system that has only
# git, make, ca-certificates and sudo (scripts/debian-root.sh), on a fresh clone of this
# repository's committed HEAD, with the README's Quick start as the only instructions. Run as
# root; slow (it installs every dependency). Not part of `make test`.
#   scripts/fresh-debian-test.sh            make test
#   scripts/fresh-debian-test.sh make deb   any other command, in the clone
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/debian-root.sh"
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(make test)

debian_root_open
# What a newcomer gets: the committed history, not this working tree.
git clone -q --no-hardlinks "$root" "$system/root/korvonote"
debian_root_run bash -c 'cd korvonote && exec "$@"' bash "${command[@]}"

#!/usr/bin/env bash
# Makes sure a Node.js new enough for package.json's "engines" is on hand, and does nothing
# when the one on PATH already is. Otherwise it installs the pinned Node.js of scripts/node.lock
# from the npm registry into .tools/node (the Makefile puts .tools/node/bin first on PATH),
# after checking the package against the lock's integrity hash. Debian's nodejs and npm are
# only the bootstrap that fetches it, so no site but Debian's and npm's is used.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tools="$root/.tools/node"
lock="$root/scripts/node.lock"

fail() {
  echo "ensure-node: $*" >&2
  exit 1
}

lock_value() {
  sed -n "s/^$1=//p" "$lock"
}

# The lowest version ">=X.Y" in package.json allows.
required="$(sed -n 's/^ *"node": *">= *\([0-9.]*\)".*/\1/p' "$root/package.json" | head -n 1)"
[ -n "$required" ] || fail "package.json names no \"engines\" node version"

new_enough() {
  local have
  have="$("$1" --version 2>/dev/null | sed 's/^v//')" || return 1
  [ -n "$have" ] && [ "$(printf '%s\n%s\n' "$required" "$have" | sort -V | head -n 1)" = "$required" ]
}

node_on_path="$(PATH="$tools/bin:$PATH" command -v node || true)"
if [ -n "$node_on_path" ] && new_enough "$node_on_path"; then
  exit 0
fi

package="$(lock_value package)"
version="$(lock_value version)"
integrity="$(lock_value integrity)"
[ -n "$package" ] && [ -n "$version" ] && [ -n "$integrity" ] || fail "$lock is incomplete"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "ensure-node: installing Debian's nodejs and npm to fetch Node.js $version"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
echo "ensure-node: fetching $package@$version from the npm registry"
# Errors only, so that a refused download (proxy, certificate) says why.
(cd "$scratch" && npm pack --loglevel=error "$package@$version" >/dev/null)
archive="$scratch/$package-$version.tgz"
[ -f "$archive" ] || fail "npm pack did not produce $archive"
actual="sha512-$(openssl dgst -sha512 -binary "$archive" | base64 -w 0)"
[ "$actual" = "$integrity" ] || fail "$package@$version does not match the integrity in $lock"

mkdir -p "$scratch/node"
tar -xzf "$archive" -C "$scratch/node" --strip-components=1
new_enough "$scratch/node/bin/node" || fail "the unpacked Node.js does not run or is too old"
rm -rf "$tools"
mkdir -p "$(dirname "$tools")"
mv "$scratch/node" "$tools"
echo "ensure-node: Node.js $("$tools/bin/node" --version) in $tools"

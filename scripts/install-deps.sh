#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing
# when they are all present already (so `make` stays quick on a warm machine).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang-format clang-tidy clang libclang-rt-dev
  libgtk-4-dev libwebkitgtk-6.0-dev webkit2gtk-driver
  libcurl4-openssl-dev libbrotli-dev brotli
  libboost1.81-dev libssl-dev libsqlite3-dev sqlite3 nlohmann-json3-dev
  libpq-dev postgresql-15
  libzip-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  libgtest-dev libgmock-dev libbenchmark-dev librust-url-dev
  chromium xvfb xauth dbus-x11 openbox xdotool wmctrl openssl curl ca-certificates iproute2 unzip
  desktop-file-utils appstream
  fonts-dejavu-core fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

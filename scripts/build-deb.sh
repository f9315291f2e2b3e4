#!/usr/bin/env bash
# Builds the Debian packages into build/deb with dpkg-deb:
#   korvonote            the desktop app: executable, .desktop entry, icons, AppStream metainfo
#   korvo-note-service   the note service for self-hosting: executable, browser UI, systemd
#                        unit running it as its own user with its data folder
# Usage: scripts/build-deb.sh HOST_BINARY NOTE_BINARY WEB_DIST VERSION [OUTPUT_FOLDER]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host_binary="$1" note_binary="$2" web_dist="$3" version="$4"
out="$(realpath -m "${5:-$root/build/deb}")"
arch="$(dpkg --print-architecture)"

control() {
  local folder="$1" name="$2" depends="$3" description="$4"
  local size
  size="$(du -sk --exclude=DEBIAN "$folder" | cut -f1)"
  mkdir -p "$folder/DEBIAN"
  cat >"$folder/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: KorvoNote <packages@korvonote.app>
Installed-Size: $size
Depends: $depends
Section: $([ "$name" = korvonote ] && echo editors || echo net)
Priority: optional
Description: $description
CONTROL
}

# The shared libraries an executable links, as Depends of the packages that ship them (what
# dpkg-shlibdeps reads from the installed packages' shlibs), so no library is left out.
shlib_depends() {
  local scratch
  scratch="$(mktemp -d)"
  mkdir "$scratch/debian"
  printf 'Source: korvonote\n\nPackage: korvonote\nArchitecture: any\n' >"$scratch/debian/control"
  local depends
  depends="$( (cd "$scratch" && dpkg-shlibdeps -O -e "$1" 2>&1 >&3 |
    grep -v 'should already be installed' >&2) 3>&1 | sed -n 's/^shlibs:Depends=//p')"
  rm -rf "$scratch"
  [ -n "$depends" ] || { echo "build-deb: no library dependencies found for $1" >&2; exit 1; }
  echo "$depends"
}

rm -rf "$out" && mkdir -p "$out"

# The desktop app, laid out by `make install`.
app="$out/korvonote"
make --no-print-directory -C "$root" install-files DESTDIR="$app" PREFIX=/usr \
  HOST_BINARY="$host_binary" >/dev/null
strip "$app/usr/bin/korvonote"
app_depends="$(shlib_depends "$app/usr/bin/korvonote")"
control "$app" korvonote "$app_depends" \
  "local-first desktop note client
 KorvoNote keeps notes on this computer first and syncs them with a Korvo account."

# The note service.
service="$out/korvo-note-service"
install -Dm755 -s "$note_binary" "$service/usr/bin/korvo-note"
mkdir -p "$service/usr/share/korvo-note"
cp -r "$web_dist" "$service/usr/share/korvo-note/web"
install -Dm644 "$root/packaging/korvo-note.service" "$service/lib/systemd/system/korvo-note.service"
install -Dm644 "$root/packaging/korvo-note-service.default" \
  "$service/etc/default/korvo-note-service"
service_depends="$(shlib_depends "$service/usr/bin/korvo-note")"
control "$service" korvo-note-service "$service_depends, adduser, systemd" \
  "KorvoNote note service for self-hosting
 Serves the note API and the browser UI; runs as the korvo-note user under systemd."
echo "/etc/default/korvo-note-service" >"$service/DEBIAN/conffiles"
install -m755 "$root/packaging/korvo-note-service.postinst" "$service/DEBIAN/postinst"
install -m755 "$root/packaging/korvo-note-service.postrm" "$service/DEBIAN/postrm"

for folder in "$app" "$service"; do
  dpkg-deb --root-owner-group --build "$folder" "$out" >/dev/null
done
ls "$out"/*.deb

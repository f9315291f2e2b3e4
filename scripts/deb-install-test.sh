#!/usr/bin/env bash
# Installs the two Debian packages from `make deb` with apt into a clean Debian 12 root file
# system (scripts/debian-root.sh), as a user would, then: the desktop app starts from its
# installed path under Xvfb and its window maps and stays up; the note service, run the way
# its systemd unit runs it, as its own user, answers over HTTPS; purging both leaves none of
# their files and no service user behind. Run as root; needs the network for apt. Not part of
# `make test` (it downloads the runtime packages).
#   make deb && scripts/deb-install-test.sh [PACKAGE.deb...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/debian-root.sh"
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=("$root"/build/deb/*.deb)
for package in "${packages[@]}"; do
  [ -f "$package" ] || { echo "deb-install-test: no $package (make deb first)" >&2; exit 1; }
done

debian_root_open
mkdir -p "$system/root/debs"
cp "${packages[@]}" "$system/root/debs/"

debian_root_run bash -c "$(
  cat <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
step() { echo "== $*"; }
fail() { echo "deb-install-test: $*" >&2; exit 1; }

step "apt install the packages"
apt-get update -qq
apt-get install -y -qq ./debs/*.deb >/dev/null
installed="$(dpkg-query -W -f='${binary:Package}\n' korvonote korvo-note-service)"
echo "$installed"
files="$(dpkg -L korvonote korvo-note-service)"
# What the checks below use; installed only now, so none of it stands in for a missing Depends.
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool openssl curl >/dev/null

step "desktop entry"
entry=/usr/share/applications/app.korvonote.desktop.desktop
exec_line="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')"
[ "$(command -v "${exec_line%% *}")" = /usr/bin/korvonote ] || fail "Exec= of $entry is $exec_line"
[ -f /usr/share/icons/hicolor/256x256/apps/app.korvonote.desktop.png ] || fail "no icon"
[ -f /usr/share/metainfo/app.korvonote.desktop.metainfo.xml ] || fail "no metainfo"

step "the app under Xvfb"
mkdir -p /tmp/user/run && chmod 700 /tmp/user/run
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>/tmp/display 2>/tmp/xvfb.log &
xvfb=$!
for _ in $(seq 50); do [ -s /tmp/display ] && break; sleep 0.2; done
[ -s /tmp/display ] || fail "Xvfb did not start: $(cat /tmp/xvfb.log)"
display="$(cat /tmp/display)"
export DISPLAY=":$display" HOME=/tmp/user XDG_RUNTIME_DIR=/tmp/user/run
$exec_line >/tmp/app.log 2>&1 &
app=$!
window=""
for _ in $(seq 90); do
  sleep 1
  window="$(xdotool search --onlyvisible --name '^KorvoNote$' 2>/dev/null)" && break
  kill -0 "$app" 2>/dev/null || { cat /tmp/app.log; fail "the app exited before its window mapped"; }
done
[ -n "$window" ] || { cat /tmp/app.log; fail "no KorvoNote window within 90 s"; }
echo "window $window: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
sleep 10
kill -0 "$app" 2>/dev/null || { cat /tmp/app.log; fail "the app exited after its window mapped"; }
echo "processes: $(ps -o comm= --ppid "$app" | sort | uniq -c | tr -s ' \n' ' ')"
kill "$app"; wait "$app" || true
kill "$xvfb"; wait "$xvfb" || true

step "the note service as its unit runs it"
unit=/lib/systemd/system/korvo-note.service
systemd-analyze verify "$unit"
id korvo-note
mkdir -p /etc/korvo-note
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost -keyout /etc/korvo-note/key.pem \
  -out /etc/korvo-note/cert.pem 2>/dev/null
cp /etc/korvo-note/cert.pem /etc/korvo-note/ca.pem
chgrp korvo-note /etc/korvo-note/key.pem && chmod 640 /etc/korvo-note/key.pem
# A port of its own: this root shares the machine's network with whatever else runs here.
port=$((30000 + $$ % 20000))
sed -i "s/^KORVO_NOTE_PORT=.*/KORVO_NOTE_PORT=$port/" /etc/default/korvo-note-service
install -d -o korvo-note -g korvo-note -m 700 /var/lib/korvo-note # the unit's StateDirectory
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
(
  set -a && . /etc/default/korvo-note-service && set +a
  eval "exec setpriv --reuid=korvo-note --regid=korvo-note --init-groups $exec_start"
) >/tmp/note.log 2>&1 &
note=$!
get() { curl -sS --cacert /etc/korvo-note/ca.pem "https://localhost:$port$1"; }
for _ in $(seq 50); do get /c/api/health >/dev/null 2>&1 && break; sleep 0.2; done
health="$(get /c/api/health)" || { cat /tmp/note.log; fail "no answer on $port"; }
echo "health: $health"
get / | grep -qi '<!doctype html' || fail "the browser UI is not served at /"
[ "$(stat -c %U /var/lib/korvo-note/notes.db)" = korvo-note ] || fail "notes.db not the service user's"
kill "$note"; wait "$note" || true

step "apt purge"
apt-get purge -y -qq korvonote korvo-note-service >/dev/null
left=""
while read -r path; do
  [ -f "$path" ] && left+=" $path"
done <<<"$files"
[ -z "$left" ] || fail "left behind:$left"
[ ! -e /var/lib/korvo-note ] || fail "/var/lib/korvo-note left behind"
! getent passwd korvo-note >/dev/null || fail "user korvo-note left behind"
step "passed"
INSIDE
)"

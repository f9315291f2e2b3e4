#!/usr/bin/env bash
# Runs a command with the local services up: started here on fresh temporary data folders
# (the machine's CA and certificate are reused) and on ports free at the start, stopped
# afterwards, so runs from two checkouts can go side by side. Exits with the command's status.
# Works with only the authority built. KORVO_AUTHORITY_PORT and KORVO_NOTE_PORT fix the ports
# instead (7443 and 7444 for what needs the addresses built into the app and the host).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data="${KORVO_DEV_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/korvonote-dev}"
ca_dir="$("$root/scripts/dev-ca.sh")"

scratch="$(mktemp -d -t korvo-services.XXXXXX)"
export KORVO_AUTHORITY_DATA="$scratch/authority"
export KORVO_NOTE_DATA="$scratch/note"
export KORVO_RUN_DIR="$scratch/run"
# KORVO_NOTE_DATABASE=postgres: a fresh cluster as well, in a folder of its own that the
# cluster's unprivileged user can reach when this runs as root.
pg_scratch=""
if [ "${KORVO_NOTE_DATABASE:-}" = postgres ]; then
  pg_scratch="$(mktemp -d -t korvo-postgres.XXXXXX)"
  export KORVO_PG_DATA="$pg_scratch"
fi
# Logs outlive the run so a failing test can be read afterwards; each checkout has its own.
export KORVO_LOG_DIR="$data/logs/with-services/$(basename "$root")-$(printf %s "$root" | cksum | cut -d' ' -f1)"
export KORVO_AUTHORITY_BIN="${KORVO_AUTHORITY_BIN:-$root/build/services/authority/korvo-authority}"
export KORVO_NOTE_BIN="${KORVO_NOTE_BIN:-$root/build/services/note/korvo-note}"

cleanup() {
  "$root/scripts/services.sh" stop || true
  rm -rf "$scratch" ${pg_scratch:+"$pg_scratch"}
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The built web UI carries the documented addresses; the note service serves a copy that
# carries this run's, as a build for them would.
built_authority="https://localhost:7443"
built_service="https://localhost:7444"
web_copy() {
  local copy="$scratch/web" files
  rm -rf "$copy"
  cp -r "$root/build/web" "$copy"
  files="$(grep -rlF -e "$built_authority" -e "$built_service" "$copy" --include='*.js' --include='*.html' || true)"
  if [ -z "$files" ]; then
    echo "with-services: build/web does not carry $built_authority or $built_service; serving it as built" >&2
    return
  fi
  # shellcheck disable=SC2086
  sed -i -e "s|$built_authority|https://localhost:$KORVO_AUTHORITY_PORT|g" \
    -e "s|$built_service|https://localhost:$KORVO_NOTE_PORT|g" $files
  export KORVO_WEB_ROOT="$copy"
}

fixed_ports="${KORVO_AUTHORITY_PORT:-}${KORVO_NOTE_PORT:-}"
for attempt in 1 2 3 4 5; do
  if [ -z "$fixed_ports" ]; then
    read -r KORVO_AUTHORITY_PORT KORVO_NOTE_PORT < <(node "$root/scripts/free-ports.mjs" 2)
  fi
  export KORVO_AUTHORITY_PORT="${KORVO_AUTHORITY_PORT:-7443}" KORVO_NOTE_PORT="${KORVO_NOTE_PORT:-7444}"
  # A web build empties build/web before writing it again: in a checkout shared by several
  # people the copy waits for one in progress (they build under this lock) instead of
  # copying half a build.
  {
    flock -w 600 9 || true
    if [ -f "$root/build/web/index.html" ]; then web_copy; fi
  } 9>>/tmp/korvo-build-web.lock
  started=0
  "$root/scripts/services.sh" start || started=$?
  # 75: a port was taken after it was chosen; choose again.
  [ "$started" -eq 75 ] && [ -z "$fixed_ports" ] && [ "$attempt" -lt 5 ] && continue
  [ "$started" -eq 0 ] || exit "$started"
  break
done

export KORVO_CA_FILE="$ca_dir/ca.pem"
export NODE_EXTRA_CA_CERTS="$KORVO_CA_FILE"
export KORVO_AUTHORITY_URL="https://localhost:$KORVO_AUTHORITY_PORT"
export KORVO_SERVICE_URL="https://localhost:$KORVO_NOTE_PORT/c"

status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Runs a command with the local services up: started here on fresh temporary data folders
# (the machine's CA and certificate are reused), stopped afterwards. Exits with the
# command's status. Works with only the authority built.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data="${KORVO_DEV_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/korvonote-dev}"
ca_dir="$("$root/scripts/dev-ca.sh")"

scratch="$(mktemp -d -t korvo-services.XXXXXX)"
export KORVO_AUTHORITY_DATA="$scratch/authority"
export KORVO_NOTE_DATA="$scratch/note"
export KORVO_RUN_DIR="$scratch/run"
# Logs outlive the run so a failing test can be read afterwards.
export KORVO_LOG_DIR="$data/logs/with-services"
export KORVO_AUTHORITY_BIN="${KORVO_AUTHORITY_BIN:-$root/build/services/authority/korvo-authority}"
export KORVO_NOTE_BIN="${KORVO_NOTE_BIN:-$root/build/services/note/korvo-note}"

cleanup() {
  "$root/scripts/services.sh" stop || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$root/scripts/services.sh" start

export KORVO_CA_FILE="$ca_dir/ca.pem"
export NODE_EXTRA_CA_CERTS="$KORVO_CA_FILE"
export KORVO_AUTHORITY_URL="https://localhost:7443"
export KORVO_SERVICE_URL="https://localhost:7444/c"

status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Starts or stops the local account authority and note service.
#   scripts/services.sh start       both in the background; returns once both answer
#   scripts/services.sh stop        stops the ones this script started
#   scripts/services.sh foreground  both in the foreground until Ctrl-C
# Services whose binary is not built are skipped. Folders and binaries can be moved with
# KORVO_DEV_DATA, KORVO_AUTHORITY_DATA, KORVO_NOTE_DATA, KORVO_LOG_DIR, KORVO_RUN_DIR,
# KORVO_AUTHORITY_BIN, KORVO_NOTE_BIN and KORVO_WEB_ROOT (the web UI the note service serves);
# the ports with KORVO_AUTHORITY_PORT and KORVO_NOTE_PORT (7443 and 7444 unless told).
# `start` exits with 75 when a port is taken, so a caller that chose free ports can choose again.
# KORVO_NAS=1 (make run) also starts a local NAS instance: a second note service with its
# Direct door on 7445 (plain HTTPS on 7446), data under $KORVO_DEV_DATA/nas, registered to
# nobody until `korvo-note direct register` assigns it to an account; what it answers as plain
# HTTPS is listed in nas-access.log beside the services' logs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data="${KORVO_DEV_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/korvonote-dev}"
authority_data="${KORVO_AUTHORITY_DATA:-$data/authority}"
note_data="${KORVO_NOTE_DATA:-$data/note}"
nas_data="${KORVO_NAS_DATA:-$data/nas}"
nas_port="${KORVO_NAS_PORT:-7446}"
nas_direct_port="${KORVO_NAS_DIRECT_PORT:-7445}"
log_dir="${KORVO_LOG_DIR:-$data/logs}"
run_dir="${KORVO_RUN_DIR:-$data/run}"
authority_bin="${KORVO_AUTHORITY_BIN:-$root/build/services/authority/korvo-authority}"
note_bin="${KORVO_NOTE_BIN:-$root/build/services/note/korvo-note}"
web_root="${KORVO_WEB_ROOT:-$root/build/web}"
authority_port="${KORVO_AUTHORITY_PORT:-7443}"
note_port="${KORVO_NOTE_PORT:-7444}"
authority_url="https://localhost:$authority_port"
# KORVO_NOTE_DATABASE=postgres runs the note service on a PostgreSQL cluster in KORVO_PG_DATA
# (scripts/postgres.sh), started before it and stopped after it. Root's cluster lives outside
# /root, where the unprivileged user that runs it can reach it.
note_database="${KORVO_NOTE_DATABASE:-sqlite}"
pg_data_default="$data/postgres"
[ "$(id -u)" -ne 0 ] || pg_data_default=/var/lib/korvonote-dev/postgres
pg_data="${KORVO_PG_DATA:-$pg_data_default}"
note_origin="https://localhost:$note_port"
ca_dir="$data/ca"

fail() {
  echo "services: $*" >&2
  exit 1
}

port_in_use=75

port_taken() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

service_names() {
  [ -x "$authority_bin" ] && echo authority
  [ -x "$note_bin" ] && echo note
  [ -x "$note_bin" ] && [ "${KORVO_NAS:-0}" = 1 ] && echo nas
  return 0
}

# Sets `cmd` to the command line of a service.
command_of() {
  case "$1" in
    authority)
      cmd=("$authority_bin" serve --port "$authority_port" --data "$authority_data" \
        --cert "$ca_dir/localhost.pem" --key "$ca_dir/localhost.key" \
        --issuer "$authority_url" --web-origin "$note_origin")
      ;;
    note)
      cmd=("$note_bin" serve --port "$note_port" --data "$note_data" \
        --cert "$ca_dir/localhost.pem" --key "$ca_dir/localhost.key" --ca "$ca_dir/ca.pem" \
        --authority "$authority_url" --web-root "$web_root")
      ;;
    nas)
      cmd=("$note_bin" serve --port "$nas_port" --data "$nas_data" \
        --cert "$ca_dir/localhost.pem" --key "$ca_dir/localhost.key" --ca "$ca_dir/ca.pem" \
        --authority "$authority_url" --web-root "$web_root" \
        --direct-port "$nas_direct_port" --instance-id "$(cat "$nas_data/instance-id")" \
        --direct-control "$note_origin/c/api" --access-log "$log_dir/nas-access.log")
      ;;
  esac
  if [ "$1" = note ] && [ "$note_database" = postgres ]; then
    cmd+=(--database "$("$root/scripts/postgres.sh" url "$pg_data")")
  fi
}

port_of() {
  case "$1" in
    authority) echo "$authority_port" ;;
    nas) echo "$nas_direct_port" ;;
    *) echo "$note_port" ;;
  esac
}

ready_url_of() {
  case "$1" in
    authority) echo "$authority_url/.well-known/openid-configuration" ;;
    nas) echo "https://localhost:$nas_direct_port/c/api/health" ;;
    *) echo "$note_origin/c/api/health" ;;
  esac
}

prepare() {
  "$root/scripts/dev-ca.sh" >/dev/null
  mkdir -p "$authority_data" "$note_data" "$log_dir" "$run_dir"
  chmod 700 "$authority_data" "$note_data"
  if [ "${KORVO_NAS:-0}" = 1 ]; then
    mkdir -p "$nas_data" && chmod 700 "$nas_data"
    [ -s "$nas_data/instance-id" ] || cat /proc/sys/kernel/random/uuid >"$nas_data/instance-id"
  fi
  [ -n "$(service_names)" ] || fail "nothing to run: build the services first (make services-build)"
  if [ "$note_database" = postgres ] && [ -x "$note_bin" ]; then
    "$root/scripts/postgres.sh" start "$pg_data" >/dev/null
  fi
}

check_port_free() {
  local port
  port="$(port_of "$1")"
  if port_taken "$port"; then
    echo "services: port $port (the $1) is already in use; stop whatever listens there first" >&2
    exit "$port_in_use"
  fi
}

# Whether process $1 holds the listening socket of port $2 on 127.0.0.1: the answer at the
# port could otherwise come from another checkout's service that took it first.
owns_port() {
  [ -r /proc/net/tcp ] || return 0
  local inode
  for inode in $(awk -v port="$(printf ':%04X' "$2")" \
    '$2 == "0100007F" port && $4 == "0A" { print $10 }' /proc/net/tcp); do
    find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
  done
  return 1
}

wait_ready() {
  local name="$1" pid="$2" url
  url="$(ready_url_of "$name")"
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "services: the $name exited while starting; its log:" >&2
      tail -n 20 "$log_dir/$name.log" >&2 || true
      return 1
    fi
    if owns_port "$pid" "$(port_of "$name")" &&
      curl -fsS --cacert "$ca_dir/ca.pem" -o /dev/null "$url" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "services: the $name did not answer at $url within 15 s" >&2
  return 1
}

# A pid file only counts while it names a live process running that service's binary.
live_pid() {
  local file="$run_dir/$1.pid" pid
  [ -f "$file" ] || return 1
  pid="$(cat "$file")"
  kill -0 "$pid" 2>/dev/null || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "serve --port" || return 1
  echo "$pid"
}

stop_one() {
  local name="$1" pid
  if pid="$(live_pid "$name")"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$run_dir/$name.pid"
}

# Starts what is not running yet, so `make run` can be repeated.
start() {
  prepare
  local started=() cmd=()
  for name in $(service_names); do
    live_pid "$name" >/dev/null || check_port_free "$name"
  done
  for name in $(service_names); do
    if live_pid "$name" >/dev/null; then
      echo "services: $name already running"
      continue
    fi
    command_of "$name"
    nohup "${cmd[@]}" >"$log_dir/$name.log" 2>&1 &
    echo $! >"$run_dir/$name.pid"
    started+=("$name")
    if ! wait_ready "$name" "$!"; then
      for s in "${started[@]}"; do stop_one "$s"; done
      # Taken between the check above and the service's own bind.
      grep -q "cannot listen on" "$log_dir/$name.log" 2>/dev/null && exit "$port_in_use"
      exit 1
    fi
    echo "services: $name ready on port $(port_of "$name") (log: $log_dir/$name.log)"
  done
}

stop() {
  for name in nas note authority; do stop_one "$name"; done
  if [ "$note_database" = postgres ]; then "$root/scripts/postgres.sh" stop "$pg_data"; fi
}

foreground() {
  prepare
  local pids=() cmd=()
  for name in $(service_names); do check_port_free "$name"; done
  for name in $(service_names); do
    command_of "$name"
    "${cmd[@]}" > >(sed -u "s/^/[$name] /") 2>&1 &
    pids+=($!)
  done
  trap 'kill -TERM "${pids[@]}" 2>/dev/null || true' INT TERM
  echo "services: running $(service_names | tr '\n' ' ')(Ctrl-C stops them)"
  wait "${pids[@]}" || true
  wait "${pids[@]}" 2>/dev/null || true
  if [ "$note_database" = postgres ]; then "$root/scripts/postgres.sh" stop "$pg_data"; fi
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  foreground) foreground ;;
  *) fail "usage: scripts/services.sh start|stop|foreground" ;;
esac

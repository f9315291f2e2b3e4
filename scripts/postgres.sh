#!/usr/bin/env bash
# A PostgreSQL cluster for the note service, kept in a folder of its own:
#   scripts/postgres.sh start DIR   makes the cluster on first use, starts it, prints its URL
#   scripts/postgres.sh stop DIR    stops it (nothing when it is not running)
#   scripts/postgres.sh url DIR     prints the URL korvo-note takes as --database
# The cluster listens only on a Unix socket inside DIR (no TCP port, so it never meets
# another cluster or a test's ports) and trusts whoever reaches that socket: DIR is 0700,
# so that is its owner (and root) alone, and no password exists to leak.
# PostgreSQL refuses to run as root. Run as root, the cluster belongs to the unprivileged
# system user korvo-postgres (made on first use), and DIR must be a folder that user can
# reach (not under /root).
set -euo pipefail

cluster_user=korvo-postgres
database=korvonote
role=korvo

fail() {
  echo "postgres: $*" >&2
  exit 1
}

bin_dir() {
  local dir
  dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  [ -x "$dir/pg_ctl" ] || fail "PostgreSQL is not installed (Debian: apt-get install postgresql-15)"
  echo "$dir"
}

root_run() { [ "$(id -u)" -eq 0 ]; }

# Runs a command as the cluster's owner.
as_owner() {
  if root_run; then
    runuser -u "$cluster_user" -- "$@"
  else
    "$@"
  fi
}

ensure_cluster_user() {
  root_run || return 0
  id -u "$cluster_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$cluster_user"
}

# Percent-encodes a path for the host parameter of a libpq URL.
url_encode() {
  local text="$1" out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      [A-Za-z0-9/._~-]) out+="$c" ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  echo "$out"
}

url() { echo "postgresql://$role@/$database?host=$(url_encode "$dir")"; }

psql_admin() {
  as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d postgres "$@"
}

create() {
  case "$dir" in *"'"* | *'\'*) fail "the folder's path may not hold ' or \\: $dir" ;; esac
  ensure_cluster_user
  mkdir -p "$dir"
  if root_run; then
    chown "$cluster_user:" "$dir"
    as_owner test -w "$dir" ||
      fail "$cluster_user cannot reach $dir; choose a folder it can reach (KORVO_PG_DATA)"
  fi
  chmod 700 "$dir"
  local out
  out="$(as_owner "$bin/initdb" -D "$dir" -U postgres --auth=trust --encoding=UTF8 --no-locale 2>&1)" ||
    fail "initdb failed: $out"
  as_owner sh -c "cat >>'$dir/postgresql.conf'" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
EOF
}

running() { as_owner "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; }

start() {
  [ -f "$dir/PG_VERSION" ] || create
  if ! running; then
    as_owner "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 30 start >/dev/null ||
      {
        tail -n 20 "$dir/server.log" >&2 || true
        fail "the cluster in $dir did not start"
      }
  fi
  if [ -z "$(psql_admin -tA -c "SELECT 1 FROM pg_roles WHERE rolname = '$role'")" ]; then
    psql_admin -c "CREATE ROLE $role LOGIN" -c "CREATE DATABASE $database OWNER $role"
  fi
  url
}

stop() {
  [ -f "$dir/PG_VERSION" ] || return 0
  if running; then as_owner "$bin/pg_ctl" -D "$dir" -m fast -w stop >/dev/null; fi
}

[ $# -eq 2 ] || fail "usage: scripts/postgres.sh start|stop|url DIR"
dir="$(realpath -m "$2")"
bin="$(bin_dir)"
case "$1" in
  start) start ;;
  stop) stop ;;
  url) url ;;
  *) fail "usage: scripts/postgres.sh start|stop|url DIR" ;;
esac

#!/usr/bin/env bash
# Runs a command with the local services up (started here on fresh data, stopped after).
# Until the services exist it just runs the command.
set -euo pipefail
exec "$@"

#!/usr/bin/env bash
# Starts or stops the local account authority and note service.
set -euo pipefail
echo "the local services are not built yet"

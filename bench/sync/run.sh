#!/usr/bin/env bash
# The sync benchmarks: the local database in real Chromium, and the push against the running
# note service (needs scripts/with-services.sh). Figures to the terminal and build/bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/sync/apply-page.ts --platform browser --format esm -o build/bench/sync-apply-page.js >/dev/null 2>&1
npx rolldown bench/sync/apply-bench.ts --platform node --format esm --external playwright -o build/bench/sync-apply-bench.mjs >/dev/null 2>&1
node build/bench/sync-apply-bench.mjs
if [ -n "${KORVO_SERVICE_URL:-}" ]; then
  npx rolldown bench/sync/push-bench.ts --platform node --format esm --external playwright -o build/bench/sync-push-bench.mjs >/dev/null 2>&1
  node build/bench/sync-push-bench.mjs
fi

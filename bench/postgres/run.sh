#!/usr/bin/env bash
# The note service's stores side by side in one run: SQLite, PostgreSQL with one service
# process, PostgreSQL with two on one database (bench/postgres/store-bench.ts).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
mkdir -p build/bench
npx rolldown bench/postgres/store-bench.ts --platform node --format esm \
  -o build/bench/store-bench.mjs >/dev/null
scripts/with-services.sh node build/bench/store-bench.mjs
KORVO_NOTE_DATABASE=postgres STORE_BENCH_LABEL=postgres scripts/with-services.sh \
  node build/bench/store-bench.mjs
KORVO_NOTE_DATABASE=postgres STORE_BENCH_LABEL=postgres STORE_BENCH_PROCESSES=2 \
  scripts/with-services.sh node build/bench/store-bench.mjs

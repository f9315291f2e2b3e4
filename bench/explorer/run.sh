#!/usr/bin/env bash
# The explorer benchmark in real Chromium; figures to the terminal and build/bench/explorer.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/explorer/explorer-bench.ts --platform node --format esm --external playwright --external vite --external @vitejs/plugin-react -o build/bench/explorer-bench.mjs >/dev/null 2>&1
node build/bench/explorer-bench.mjs

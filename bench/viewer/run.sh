#!/usr/bin/env bash
# The viewer benchmark in real Chromium; figures to the terminal and build/bench/viewer.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/viewer/viewer-bench.ts --platform node --format esm --external playwright --external vite --external @vitejs/plugin-react -o build/bench/viewer-bench.mjs >/dev/null 2>&1
node build/bench/viewer-bench.mjs

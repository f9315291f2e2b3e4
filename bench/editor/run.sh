#!/usr/bin/env bash
# The editor benchmarks in real Chromium: Markdown reading and writing at 100 KB, 1 MB and
# 4 MB, and keystroke-to-paint in a 256 KB note beside an empty one. Figures to the terminal
# and build/bench/editor.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/editor/editor-bench.ts --platform node --format esm --external playwright --external vite --external @vitejs/plugin-react --external @tailwindcss/vite -o build/bench/editor-bench.mjs >/dev/null 2>&1
node build/bench/editor-bench.mjs

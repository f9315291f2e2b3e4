#!/usr/bin/env bash
# The note screen benchmark in real Chromium; figures to the terminal and build/bench/note-screen.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/note-screen/note-screen-bench.ts --platform node --format esm --external playwright --external vite --external @vitejs/plugin-react --external @tailwindcss/vite -o build/bench/note-screen-bench.mjs >/dev/null 2>&1
node build/bench/note-screen-bench.mjs

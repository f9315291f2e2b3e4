#!/usr/bin/env bash
# Chromium's trace of keystrokes in the 256 KB note beside the empty one, summed by event; the
# traces go to build/bench/editor-trace-*.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build/bench
npx rolldown bench/editor/typing-trace.ts --platform node --format esm --external playwright --external vite --external @vitejs/plugin-react --external @tailwindcss/vite -o build/bench/editor-typing-trace.mjs >/dev/null 2>&1
node build/bench/editor-typing-trace.mjs

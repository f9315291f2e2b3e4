#!/usr/bin/env bash
# `make bench`: every benchmark of the project, one section each. Figures go to the terminal
# and to build/bench/*.json. Runs from the repository root.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/bench

# --- desktop host: cold start and memory beside an empty WebKitGTK window, executable size,
#     first-render JavaScript. Needs the test build (make host) for WebKitWebDriver.
# The baseline window: a bare WebKitGTK webview that WebKitWebDriver can drive.
build_empty_window() {
  c++ -std=c++20 -O2 -o build/bench/empty_window bench/host/empty_window.cpp \
    $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
}

host_bench() {
  make --no-print-directory host-release >/dev/null
  build_empty_window
  npx rolldown bench/host/host-bench.ts --platform node --format esm \
    -o build/bench/host-bench.mjs >/dev/null
  node build/bench/host-bench.mjs
}
host_bench

# --- account authority: token issuance and refresh throughput on loopback. Needs the local
#     services up, which `make bench` provides by running this under scripts/with-services.sh.
authority_bench() {
  npx rolldown bench/authority/token-bench.ts --platform node --format esm \
    -o build/bench/authority-bench.mjs >/dev/null
  node build/bench/authority-bench.mjs
}
authority_bench

# --- note service: first sync of 10,000 notes and 1,000 pushed edits from 1 and 8 clients.
#     Needs the local services up (scripts/with-services.sh, as `make bench` does).
note_service_bench() {
  npx rolldown bench/note-service/note-bench.ts --platform node --format esm \
    -o build/bench/note-bench.mjs >/dev/null
  node build/bench/note-bench.mjs
}
note_service_bench

# --- Direct channel: a small request and a 20 MB image through Direct sessions to a NAS
#     instance, beside plain HTTPS to the same NAS. Needs the services (scripts/with-services.sh).
direct_bench() {
  npx rolldown bench/direct/direct-bench.ts --platform node --format esm --external ws \
    -o build/bench/direct-bench.mjs >/dev/null
  node build/bench/direct-bench.mjs
}
direct_bench

# --- desktop host HTTP client: a 50 MB download and 1,000 small requests through the host's
#     client beside the webview's own fetch in the baseline window. Needs the test build
#     (make host) and the services.
host_fetch_bench() {
  build_empty_window
  npx rolldown bench/host/fetch-bench.ts --platform node --format esm \
    -o build/bench/host-fetch-bench.mjs >/dev/null
  node build/bench/host-fetch-bench.mjs
}
host_fetch_bench

# --- desktop host export: the host's peak memory while it streams a 300 MB account export into
#     a file, beside a small export in the same run. Needs the test build (make host) and the
#     services.
export_memory_bench() {
  npx rolldown bench/export/export-memory.ts --platform node --format esm --external playwright \
    -o build/bench/export-memory.mjs >/dev/null
  node build/bench/export-memory.mjs
}
export_memory_bench

# --- sync: the local database in real Chromium (apply, derive, list) and the push of queued
#     edits against the running note service.
bash bench/sync/run.sh

# --- viewer: a 200 KB mixed note rendered by the Markdown viewer beside react-markdown alone,
#     in real Chromium.
bash bench/viewer/run.sh

# --- editor: Markdown reading and writing at 100 KB, 1 MB and 4 MB, and keystroke-to-paint in
#     a 256 KB note beside an empty one, in real Chromium.
bash bench/editor/run.sh

# --- note screen: keystroke-to-paint in the Markdown text area of a 256 KB note with the split
#     preview on, beside an empty note, in real Chromium.
bash bench/note-screen/run.sh

# --- explorer: the Recent list of 10,000 notes shown after the database opens beside a plain
#     read of the records, and the search hits per keystroke beside a bare loop, in real Chromium.
bash bench/explorer/run.sh

#!/usr/bin/env bash
# clang-format over the C++ sources; --check reports instead of rewriting.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'host/*.cpp' 'host/*.h' 'services/*.cpp' 'services/*.h' 'bench/*.cpp')
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi

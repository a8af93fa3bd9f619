#!/usr/bin/env bash
# Builds brevane when needed and runs it. Without arguments it converts the sample
# emails in examples/ into out/; with --window it opens the desktop window.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build/release -Wno-dev -DCMAKE_BUILD_TYPE=Release -DBREVANE_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target brevane >/dev/null
if [ $# -eq 0 ]; then set -- --rescue-run examples out; fi
if [ "$*" = --window ]; then set --; fi
exec build/release/src/brevane "$@"

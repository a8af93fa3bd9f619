#!/usr/bin/env bash
# Installs the npm modules that the RTF tests compare with, exactly as locked in
# engine/tests/npm/, into the folder given as the first argument; does nothing when that
# lock is installed there already.
set -euo pipefail
lock=$(cd "$(dirname "$0")/../npm" && pwd)
dir=$1
if [ -d "$dir/node_modules" ] && cmp -s "$lock/package-lock.json" "$dir/package-lock.json"; then exit 0; fi
mkdir -p "$dir"
cp "$lock/package.json" "$lock/package-lock.json" "$dir/"
npm ci --prefix "$dir" --no-audit --no-fund --silent >&2

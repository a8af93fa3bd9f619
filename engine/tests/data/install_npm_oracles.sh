#!/usr/bin/env bash
# Installs the npm modules that the RTF tests compare with into the folder given as the
# first argument; does nothing when they are there already.
set -euo pipefail
dir=$1
[ -d "$dir/node_modules/rtf-stream-parser" ] && [ -d "$dir/node_modules/@kenjiuno/decompressrtf" ] && exit 0
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --silent rtf-stream-parser@3.8.1 @kenjiuno/decompressrtf@0.1.4 >&2

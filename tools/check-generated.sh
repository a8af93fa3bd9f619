#!/usr/bin/env bash
# Re-runs every generator of committed tables into a scratch folder and fails when
# its output differs from what is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for generator in tools/gen_*.py; do
  out="$scratch/$(basename "$generator" .py)"
  mkdir -p "$out"
  python3 "$generator" "$out"
  for file in "$out"/*; do
    # Each table sits in the folder of the module that reads it; the icons in icons/.
    committed=$(find engine/src -name "$(basename "$file")" -print -quit)
    [ "$generator" = tools/gen_icons.py ] && committed=icons/$(basename "$file")
    if ! cmp -s "$file" "$committed"; then
      echo "generated file differs from $generator's output: $committed" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "generated tables and icons: up to date"
exit $status

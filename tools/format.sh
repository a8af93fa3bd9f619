#!/usr/bin/env bash
# Lays out our C++ files as .clang-format says, with clang-format 14 (Debian 12).
#   tools/format.sh           formats every checked file in place
#   tools/format.sh --check   changes nothing; lists the files that differ and fails if any do
# The generated tables keep their generators' layout and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing: tools/install-deps.sh test installs it" >&2; exit 2; }

mapfile -d '' files < <(find engine src fuzz bench \( -name '*.cpp' -o -name '*.h' \) \
  ! -name 'unicode_tables*' ! -name 'codepage_tables*' ! -name 'white_space_ranges.h' -print0 | sort -z)

case "${1:-}" in
  "")
    printf '%s\0' "${files[@]}" | xargs -0 -P "${JOBS:-$(nproc)}" -n 16 "$format" -i
    ;;
  --check)
    differ=$(printf '%s\0' "${files[@]}" |
      xargs -0 -P "${JOBS:-$(nproc)}" -n 1 sh -c '"$0" --dry-run --Werror "$1" 2>/dev/null || echo "$1"' "$format" |
      sort)
    if [ -n "$differ" ]; then
      echo "not laid out as .clang-format says (tools/format.sh fixes them):" >&2
      echo "$differ" >&2
      exit 1
    fi
    echo "format: ${#files[@]} files as .clang-format says"
    ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

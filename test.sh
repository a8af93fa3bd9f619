#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build (Release), an
# AddressSanitizer + UndefinedBehaviorSanitizer build, the Windows build (mingw-w64,
# checked under wine), the check of the generated tables and icons and the replay of
# every fuzz target's seed corpus; both runs check the C++ layout (tools/format.sh --check).
#   ./test.sh                          everything (what CI runs)
#   ./test.sh --quick                  the normal build's tests and the layout check only
#   ./test.sh --quick unit             ... only those with one of the labels listed
#   ./test.sh --quick --labels unit,oracle
# Labels: unit (nothing outside the test program), oracle (checked against an independent
# tool), program (runs brevane), slow, window (a real window under Xvfb), and the
# module labels context, commands, shell, page, resources; `ctest --print-labels` in
# build/release lists them all.
set -euo pipefail
cd "$(dirname "$0")"
quick=false
labels=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=true ;;
    --labels) shift; labels=${1:?--labels needs a list such as unit,oracle} ;;
    -*) echo "usage: ./test.sh [--quick] [--labels LIST | LIST]" >&2; exit 2 ;;
    *) labels=$1 ;;
  esac
  shift
done
tools/install-deps.sh test
jobs=${JOBS:-$(nproc)}
# ctest takes the labels as one expression: unit,oracle -> ^(unit|oracle)$
label_filter=()
[ -n "$labels" ] && label_filter=(-L "^(${labels//,/|})\$")

suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -Wno-dev -DBREVANE_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${label_filter[@]}")
}

# The normal build is the conventional Release build (-O3), as packagers build it: some
# warnings appear only at -O3, and the warnings are errors.
suite build/release -DCMAKE_BUILD_TYPE=Release
tools/format.sh --check
$quick && exit 0

# Line tables only (-g1): sanitizer reports keep file and line, and the build takes about
# a third less compile time than with full debug information.
suite build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBREVANE_SANITIZE=ON

# brevane.exe, cross-built for Windows; its tests run it under wine against the normal build.
suite build/windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DBREVANE_LINUX_PROGRAM="$PWD/build/release/src/brevane"

tools/check-generated.sh

cmake -S . -B build/fuzz -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DBREVANE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_ASM_COMPILER=clang-16 >/dev/null
cmake --build build/fuzz -j "$jobs"
replayed=0
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  echo "fuzz replay: $name"
  build/fuzz/fuzz/$name -runs=0 -timeout=10 -rss_limit_mb=2048 "fuzz/corpus/$name" 2>&1 | tail -n 2
  replayed=$((replayed + 1))
done
echo "fuzz replay: $replayed targets replayed their seed corpora"

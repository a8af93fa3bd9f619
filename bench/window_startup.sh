#!/usr/bin/env bash
# Start-up of the desktop window under Xvfb: time from the process's start to the page's
# script answering a click, and the memory of the window's processes (this one and
# WebKit's), over a few runs.
#   bench/window_startup.sh <build-dir> [runs]     (a build with -DBREVANE_BENCH=ON)
set -euo pipefail
probe=$1/bench/window_startup
runs=${2:-7}
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  for i in $(seq "$2"); do "$1" "$(date +%s%N)"; done' _ "$probe" "$runs" 2>/dev/null | grep "to the page's script"

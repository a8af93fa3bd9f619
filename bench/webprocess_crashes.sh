#!/usr/bin/env bash
# Crashes of WebKit's web process in the real desktop window under Xvfb, whose GL is
# Mesa's software rasteriser as on virtual machines and remote desktops, for each
# hardware-acceleration policy. Each round goes through the real GTK choosers as a person
# would (choose an email, combine it into a PDF through the save dialog, two cancelled
# folder choosers), and the window is resized between rounds, which makes WebKit
# reallocate its drawing surfaces.
# The window replaces a web process that dies, so each new web process after the first
# is one crash. Runs without the test suites' WEBKIT_DISABLE_* switches.
#   bench/webprocess_crashes.sh <brevane> [rounds] [policy...]
# policy: program (the program's own choice), default (WebKit's), on-demand, always, never
set -uo pipefail
brevane=$(realpath "$1")
rounds=${2:-40}
shift $(( $# < 2 ? $# : 2 ))
policies=("$@")
[ ${#policies[@]} -gt 0 ] || policies=(program default on-demand always never)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/shim.so" "$here/webprocess_policy_shim.c" -ldl || exit 1
mkdir -p "$work/mail" "$work/out"
printf 'From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Round\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n\r\nHello.\r\n' \
  >"$work/mail/round.eml"

cat >"$work/drive.sh" <<'DRIVE'
# drive.sh <brevane> <rounds> <mail> <out>: prints "<crashes> <stalled rounds> <seconds>"
brevane=$1 rounds=$2 mail=$3 out=$4
"$brevane" >/dev/null 2>&1 &
pid=$!
wait_window() {  # wait_window <name regex> [tries]
  for _ in $(seq "${2:-100}"); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
declare -A seen
note_web_processes() {
  for p in $(pgrep -P "$pid" WebKitWebProces); do seen[$p]=1; done
}
choose() {  # choose <x> <y> <chooser title regex> <path, or empty to cancel>
  xdotool mousemove --window "$window" "$1" "$2" click 1
  chooser=$(wait_window "$3" 50) || return 1
  sleep 0.3
  xdotool windowfocus --sync "$chooser" 2>/dev/null
  if [ -n "$4" ]; then
    # The open dialog's location entry; the save dialog's name entry has the focus.
    if [[ $3 == *Open* ]]; then xdotool key --clearmodifiers ctrl+l; else xdotool key --clearmodifiers ctrl+a; fi
    sleep 0.2
    xdotool type --delay 2 "$4"; sleep 0.2
    xdotool key Return
  else
    xdotool key Escape
  fi
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$3" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
window=$(wait_window '^Brevane$') || { echo "no window"; exit 1; }
start=$(date +%s)
sleep 8  # the first paint
round_trip() {  # one round; fails where a chooser did not come or go
  choose 140 133 '^Open File' "$mail" && note_web_processes &&
    choose 346 226 '^Save the combined' "$out/combined-$round.pdf" && sleep 1 && note_web_processes &&
    choose 350 133 '^Select Folder' "" && note_web_processes &&
    choose 580 133 '^Select Folder' ""
}
stalled=0
for round in $(seq "$rounds"); do
  note_web_processes
  if ! round_trip; then
    # A restarted page has lost its list, so combine stays disabled; close what is open.
    stalled=$((stalled + 1))
    xdotool key Escape; sleep 0.5; xdotool key Escape; sleep 0.5
  fi
  note_web_processes
  if (( round % 2 )); then xdotool windowsize "$window" 900 700; else xdotool windowsize "$window" 760 620; fi
  sleep 0.5
done
note_web_processes
echo "$(( ${#seen[@]} > 0 ? ${#seen[@]} - 1 : 0 )) $stalled $(( $(date +%s) - start ))"
kill "$pid" 2>/dev/null
DRIVE

echo "policy: web-process crashes in <rounds> rounds, stalled rounds, seconds, PDFs written"
for policy in "${policies[@]}"; do
  case $policy in
    program) preload=() ;;
    default) preload=(LD_PRELOAD="$work/shim.so" BREVANE_BENCH_GL_POLICY=) ;;
    on-demand) preload=(LD_PRELOAD="$work/shim.so" BREVANE_BENCH_GL_POLICY=0) ;;
    always) preload=(LD_PRELOAD="$work/shim.so" BREVANE_BENCH_GL_POLICY=1) ;;
    never) preload=(LD_PRELOAD="$work/shim.so" BREVANE_BENCH_GL_POLICY=2) ;;
    *) echo "unknown policy $policy"; exit 2 ;;
  esac
  rm -f "$work"/out/*
  result=$(env -u WEBKIT_DISABLE_COMPOSITING_MODE -u WEBKIT_DISABLE_DMABUF_RENDERER NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 \
    "${preload[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    bash "$work/drive.sh" "$brevane" "$rounds" "$work/mail/round.eml" "$work/out" 2>/dev/null | tail -1)
  read -r crashes stalled seconds <<<"$result"
  echo "$policy: $crashes crashes in $rounds rounds, $stalled stalled, $seconds s, $(ls "$work/out" | wc -l) PDFs"
done

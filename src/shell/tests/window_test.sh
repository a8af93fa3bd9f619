#!/usr/bin/env bash
# The real program's window, seen from outside by the X tools: title, size, minimum size
# and icon; the page's script answers a click (the file chooser opens); under an inherited
# file-size limit (the program ignores SIGXFSZ) a combine that outgrows it fails with the
# page's error block, whose text the page copies out, and the window lives on with nothing
# left behind; a screenshot is saved; closing the window ends the program with exit code 0
# and no output.
#   window_test.sh <brevane> <close_window> <screenshot.png> <email whose PDF passes 4 MiB>
set -uo pipefail
brevane=$1 close_window=$2 screenshot=$3 large_email=$4
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
check() {  # check <what> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
find_window() {  # find_window <name regex>: the first visible match, waiting up to 60 s (a sanitizer
  # build that starts beside the other window tests has taken more than 10 s)
  local w
  for _ in $(seq 600); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# 4 MiB: the window's own drawing buffers still fit (WebKit's shared memory counts too).
(ulimit -f 4096 && exec "$brevane" >"$work/out" 2>"$work/err") &
pid=$!
window=$(find_window '^Brevane$') || { echo "FAILED: no window"; exit 1; }
# Past the limit a write must fail rather than raise SIGXFSZ, which would end the window
# (slowly, while the kernel writes its core) before the page could show anything.
ignored=$(sed -n 's/^SigIgn:\t//p' "/proc/$pid/status")
if (( ((0x${ignored:-0} >> (25 - 1)) & 1) == 0 )); then
  echo "FAILED: the window does not ignore SIGXFSZ (ignored signals: $ignored)"
  exit 1
fi
# xdotool matches without regard to case; the title must be exactly "Brevane".
check 'title "Brevane"' grep -qx 'WM_NAME(STRING) = "Brevane"' <(xprop -id "$window" WM_NAME)
info=$(xwininfo -id "$window")
check "760 wide" grep -q '^  Width: 760$' <<<"$info"
check "620 high" grep -q '^  Height: 620$' <<<"$info"
check "minimum size 560x480" grep -q 'minimum size: 560 by 480' <(xprop -id "$window" WM_NORMAL_HINTS)
check "16x16 icon" grep -q 'Icon (16 x 16)' <(xprop -id "$window" _NET_WM_ICON)

# Wait for the page, then press "Choose email files…": its handler opens the chooser.
for _ in $(seq 50); do
  xdotool mousemove --window "$window" 140 133 click 1 2>/dev/null
  chooser=$(xdotool search --onlyvisible --name '^Open File$' 2>/dev/null | head -1)
  [ -n "$chooser" ] && break
  sleep 0.2
done
check "the page's script opens the chooser" test -n "$chooser"
if [ -n "$chooser" ]; then
  for _ in $(seq 20); do
    sleep 0.3
    xdotool windowfocus --sync "$chooser" 2>/dev/null
    xdotool key Escape
    sleep 0.2
    xdotool search --onlyvisible --name '^Open File$' >/dev/null 2>&1 || break
  done
  check "Escape cancels the chooser" test -z "$(xdotool search --onlyvisible --name '^Open File$' 2>/dev/null)"
fi

# Choose the email through the real chooser, then combine it into a file past the limit.
xdotool mousemove --window "$window" 140 133 click 1
chooser=$(find_window '^Open File$')
sleep 0.5
xdotool windowfocus --sync "$chooser"
xdotool key --clearmodifiers ctrl+l
sleep 0.3
xdotool type --delay 5 "$large_email"
sleep 0.3
xdotool key Return
mkdir "$work/combined"
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Open File$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 0.5
xdotool mousemove --window "$window" 346 228 click 1
saver=$(find_window '^Save the combined PDF')
check "the chosen email can be combined" test -n "$saver"
sleep 0.5
xdotool windowfocus --sync "$saver"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$work/combined/too large.pdf"
sleep 0.3
xdotool key Return
error_block=""  # the background of the page's error block
for _ in $(seq 100); do
  import -window "$window" "$work/result.png" 2>/dev/null
  error_block=$(convert "$work/result.png" -format '%[hex:p{600,345}]' info: 2>/dev/null)
  [ "$error_block" = FBECEB ] && break
  sleep 0.2
done
check "the page shows the failed write as an error" test "$error_block" = FBECEB
check "the window outlives a write past the file-size limit" kill -0 "$pid"
check "no partial PDF is left" test -z "$(ls -A "$work/combined")"

check "screenshot saved" import -window "$window" "$screenshot"

# The error block's text, copied from the page as a person would copy it.
page_text=""
for _ in $(seq 50); do
  timeout 10 xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+a ctrl+c 2>/dev/null
  page_text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
  [[ $page_text == *"cannot write"* ]] && break
  sleep 0.2
done
check "the error block names the PDF" grep -qxF "✗ $work/combined/too large.pdf" <<<"$page_text"
check "the error block says why the write failed" grep -qxF \
  "Could not combine these files. $work/combined/too large.pdf: cannot write the combined PDF: File too large" \
  <<<"$page_text"

"$close_window" "$window"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAILED: still running 10 s after the close"; kill -9 "$pid"; exit 1
fi
wait "$pid"
code=$?
check "exit code 0 after closing" test "$code" -eq 0
check "nothing on standard output" test ! -s "$work/out"
# GTK's chooser, typed into without a window manager, may warn that its location
# field's completion popup got a key before it was realized: GTK's noise, not ours.
grep -v "Gtk-CRITICAL .*gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed" \
  "$work/err" | grep -v '^$' >"$work/err-ours"
check "nothing on standard error" test ! -s "$work/err-ours"
[ -s "$work/err-ours" ] && head -5 "$work/err-ours"
exit $((failures > 0))

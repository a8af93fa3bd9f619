#!/usr/bin/env bash
# The real program's window, seen from outside by the X tools: title, size, minimum size
# and icon; the page's script answers a click (the file chooser opens); under an inherited
# file-size limit (the program ignores SIGXFSZ) a combine that outgrows it fails with the
# page's error block, whose text the page copies out, and the window lives on with nothing
# left behind; a screenshot is saved; closing the window ends the program with exit code 0
# and no output. The page's controls and blocks, and the choosers' fields, are found as a
# screen reader finds them (accessible.py beside this script), wherever they are laid out.
#   window_test.sh <brevane> <close_window> <screenshot.png> <email whose PDF passes 4 MiB>
set -uo pipefail
brevane=$1 close_window=$2 screenshot=$3 large_email=$4
accessible=$(dirname "$0")/accessible.py
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
check() {  # check <what> <command...>: a look at what holds now, which counts as a failure or not
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Every wait below polls for what it waits on and ends as soon as that holds; the bound
# only says when it has failed, and is generous: a sanitizer build on a busy machine has
# taken more than 10 s for a window.
patience=120
within() {  # within <s> <command...>: until the command succeeds, up to <s> seconds
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
wait_for() { within "$patience" "$@"; }  # wait_for <command...>: until the command succeeds, up to $patience s
# What the last look of a step saw, said when the step fails.
seen=""
step() {  # step <what> <command...>: waits until the command succeeds; else says what it saw and stops
  local what=$1; shift
  seen=""
  if wait_for "$@"; then echo "ok: $what"; return 0; fi
  echo "FAILED: $what (for $patience s; last seen: ${seen:-nothing})"
  echo "the program's standard error:"; head -20 "$work/err"
  exit 1
}
visible_window() {  # visible_window <name regex>: prints the first visible match, fails without one
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .
}
shown_titles() {  # the titles of the visible windows, for a failure's message
  local w titles=""
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do titles+="\"$(xdotool getwindowname "$w" 2>/dev/null)\" "; done
  echo "${titles:-none}"
}
is_gone() { ! xdotool search --onlyvisible --name "$2" 2>/dev/null | grep -qx "$1"; }  # is_gone <id> <name regex>
ask() {  # ask <question> <fields...>: accessible.py's answer, as $answer; fails with what it saw
  [ -n "${accessibility[1]:-}" ] || { seen="accessible.py has ended"; return 1; }
  local status IFS=$'\t'
  echo "$*" >&"${accessibility[1]}"
  read -r -t "$patience" status answer <&"${accessibility[0]}" || { seen="no answer from accessible.py"; return 1; }
  [ "$status" = found ] || { seen=$answer; return 1; }
}
found() {  # found <window title> <role> <name or text>: where that window shows it, as $x $y $width $height $input
  ask place "$@" && read -r x y width height input <<<"$answer"
}
enabled() {  # enabled <button>: the page shows that button and it takes a click
  found Brevane "push button" "$1" || return 1
  seen="\"$1\" is $input"
  [ "$input" = enabled ]
}
screen_is() {  # screen_is <x> <y> <RRGGBB>: the screen shows that colour there
  import -window root "$work/shot.png" 2>/dev/null || { seen="no screenshot of the screen"; return 1; }
  local colour
  colour=$(convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null)
  seen="#$colour at $1,$2"
  [ "$colour" = "$3" ]
}
opens_after_click() {  # opens_after_click <button> <name regex> <s>: clicks the page's button; succeeds once such a window shows, as $dialog
  # A click that came before the page's script could take it is made again once the
  # window has not come for a while; a second click could open a second window.
  enabled "$1" || return 1
  xdotool mousemove "$((x + width / 2))" "$((y + height / 2))" click 1 2>/dev/null
  local end=$((SECONDS + $3))
  until dialog=$(visible_window "$2"); do
    [ "$SECONDS" -lt "$end" ] || { seen="no window $2 after a click on \"$1\"; visible: $(shown_titles)"; return 1; }
    sleep 0.1
  done
}
none_after_escape() {  # Escape on an open chooser; succeeds once none is left
  local w end=$((SECONDS + 5))  # a key sent before the chooser could take it is sent again
  w=$(visible_window '^Open File$') || return 0
  xdotool windowfocus --sync "$w" 2>/dev/null && xdotool key Escape
  until is_gone "$w" '^Open File$'; do
    [ "$SECONDS" -lt "$end" ] || { seen="a chooser still open after Escape"; return 1; }
    sleep 0.1
  done
  ! visible_window '^Open File$' >/dev/null
}
field_holds() {  # field_holds <title> [<text>]: the window's field with the focus is shown (and holds the text)
  ask focused-field "$1" || return 1
  seen="the field holds \"$answer\""
  [ $# -eq 1 ] || [ "$answer" = "$2" ]
}
typed_into() {  # typed_into <dialog> <title> <text> [<key that shows the field>]: one try at typing the text into the dialog's field
  # Keys sent before the field is shown and has the focus are lost (and GTK may drop the
  # first ones even then): only a field with the focus is typed into, cleared first, and
  # a try that leaves other text in it is made again by its step. The key that shows the
  # field is sent only while no field has the focus: sent again, it hides the field.
  if [ $# -eq 4 ] && ! field_holds "$2"; then
    timeout 10 xdotool windowfocus --sync "$1" key --clearmodifiers "$4" 2>/dev/null
  fi
  within 20 field_holds "$2" || return 1
  timeout 10 xdotool windowfocus --sync "$1" key --clearmodifiers ctrl+a BackSpace 2>/dev/null
  timeout 60 xdotool type --delay 5 "$3" 2>/dev/null
  # GTK's completion may still be putting text in after the last typed key.
  within 10 field_holds "$2" "$3"
}
shows_error() {  # shows_error <text>: the page shows a block holding the text, in the error block's colour
  # The colour is looked at beside the text, in the block's padding.
  found Brevane section "$1" && screen_is "$((x - 4))" "$((y + height / 2))" FBECEB
}
closed_after_return() {  # closed_after_return <id> <name regex>: Return in the dialog; succeeds once it has closed
  # GTK drops a key that meets the typed field's completion popup half shown: while the
  # dialog stays, Return goes in again.
  local end=$((SECONDS + 10))
  xdotool windowfocus --sync "$1" 2>/dev/null && xdotool key --clearmodifiers Return
  until is_gone "$1" "$2"; do
    [ "$SECONDS" -lt "$end" ] || { seen="the dialog still open after Return; visible: $(shown_titles)"; return 1; }
    sleep 0.1
  done
}
page_says() {  # page_says <text>: the page's text, copied out as a person would, holds the text; as $page_text
  timeout 10 xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+a ctrl+c 2>/dev/null
  page_text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
  seen="the page's text: $(tail -c 400 <<<"$page_text")"
  [[ $page_text == *"$1"* ]]
}
has_ended() { ! kill -0 "$pid" 2>/dev/null; }
window_or_end() { visible_window '^Brevane$' >/dev/null || has_ended; }

# 4 MiB: the window's own drawing buffers still fit (WebKit's shared memory counts too).
(ulimit -f 4096 && exec "$brevane" >"$work/out" 2>"$work/err") &
pid=$!
# The wait ends early if the program ends; what it said then tells why no window came.
wait_for window_or_end
window=$(visible_window '^Brevane$') || {
  has_ended && why="the program ended" || why="none after $patience s"
  echo "FAILED: no window ($why); the program's standard error:"
  cat "$work/err"
  exit 1
}
# One client of the accessibility bus asks for the whole run (see accessible.py).
coproc accessibility { "$accessible" "$pid"; }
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

# Press "Choose email files…" until its handler opens the chooser: the page draws its
# button before its script has run. More than one click may open more than one chooser.
step "the page's script opens the chooser" opens_after_click "Choose email files…" '^Open File$' 2
step "Escape cancels the chooser" none_after_escape

# Choose the email through the real chooser, then combine it into a file past the limit.
# The page's script runs by now: a click is made again only after a long while. ctrl+l
# shows the chooser's location field.
step "the chooser opens again" opens_after_click "Choose email files…" '^Open File$' 30
chooser=$dialog
step "the chooser's location field takes the email's path" typed_into "$chooser" "Open File" "$large_email" ctrl+l
step "Return chooses the email" closed_after_return "$chooser" '^Open File$'
mkdir "$work/combined"
combine="Combine into one PDF in this order"
step "the page takes the email" enabled "$combine"
step "the chosen email can be combined" opens_after_click "$combine" '^Save the combined PDF' 30
saver=$dialog
step "the save chooser's name field takes the PDF's path" \
  typed_into "$saver" "Save the combined PDF as…" "$work/combined/too large.pdf"
step "Return saves under that name" closed_after_return "$saver" '^Save the combined PDF'
step "the page shows the failed write as an error" shows_error "Could not combine these files."
check "the window outlives a write past the file-size limit" kill -0 "$pid"
check "no partial PDF is left" test -z "$(ls -A "$work/combined")"

check "screenshot saved" import -window "$window" "$screenshot"

# The error block's text, copied from the page as a person would copy it.
page_text=""
step "the page's text can be copied" page_says "cannot write"
check "the error block names the PDF" grep -qxF "✗ $work/combined/too large.pdf" <<<"$page_text"
check "the error block says why the write failed" grep -qxF \
  "Could not combine these files. $work/combined/too large.pdf: cannot write the combined PDF: File too large" \
  <<<"$page_text"

"$close_window" "$window"
if ! wait_for has_ended; then
  echo "FAILED: still running $patience s after the close"; kill -9 "$pid"; exit 1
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

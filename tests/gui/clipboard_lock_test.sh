#!/usr/bin/env bash
# Copy while another program holds the clipboard locked: the worksheet asks
# whether to retry instead of waiting.  Cancel gives the copy up and keeps
# the selection; Retry, once the lock is gone, copies.  Paste asks about the
# picture it looks for first; Cancel there goes on with the text.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
parse
parse
SCRIPT
wait_for_prompt
xdotool type --delay 20 'ab+cd'
xdotool key shift+ctrl+Left   # selects the whole line
settle
primary_is() { [ "$(xclip -o -selection primary -t STRING 2>/dev/null)" = "$1" ]; }
wait_until primary_is 'ab+cd' || fail "the text was not selected"

# The lock holder: its standard input is a pipe that this script keeps open.
mkfifo "$WORK/lock-input"
"$BUILD/tests/cliplock" <"$WORK/lock-input" >"$WORK/lock.log" 2>&1 &
BACKGROUND_PIDS+=($!)
exec 7>"$WORK/lock-input"
wait_for '^locked$' "$WORK/lock.log"

shown() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | wc -l; }
copy_asks() {
  choose "$WID" 60 15 c
  QUERY=$(find_window "Orvek Query")
  wait_viewable "$QUERY"
}

copy_asks
screenshot "$QUERY" locked-query
xdotool windowfocus --sync "$QUERY" key Return   # Cancel, the default
wait_until test "$(shown 'Orvek Query')" = 0 || fail "Cancel did not close the question"
settle
xclip -o -selection clipboard >"$WORK/clip" 2>/dev/null || true
[ "$(cat "$WORK/clip")" = 'ab+cd' ] && fail "Cancel copied the text all the same"
primary_is 'ab+cd' || fail "Cancel dropped the selection"

copy_asks
echo unlock >&7
wait_for '^unlocked$' "$WORK/lock.log"
read -r width height < <(window_size "$QUERY")
xdotool mousemove --window "$QUERY" $((width / 6)) $((height - 20)) click 1   # Retry
wait_until test "$(shown 'Orvek Query')" = 0 || fail "Retry did not close the question"
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
wait_until clipboard_is 'ab+cd' || fail "Retry did not copy: the clipboard holds '$(xclip -o -selection clipboard 2>/dev/null)'"

# Paste while the clipboard is locked asks first about a picture; Cancel
# there goes on with the text (the lock is gone by then).
lines() { grep -c "^$1\$" "$WORK/lock.log" || true; }
click_canvas 500 6   # ends the selection: the cursor at the end of the text
settle
echo lock >&7
wait_until eval '[ "$(lines locked)" = 2 ]' || fail "the clipboard was not locked again"
choose "$WID" 60 15 p
QUERY=$(find_window "Orvek Query")
wait_viewable "$QUERY"
echo unlock >&7
wait_until eval '[ "$(lines unlocked)" = 2 ]' || fail "the clipboard was not unlocked again"
xdotool windowfocus --sync "$QUERY" key Return   # Cancel
wait_until test "$(shown 'Orvek Query')" = 0 || fail "Cancel did not close the question"
xdotool type --delay 20 ';'
xdotool key Return
wait_for '^reply'
[ "$(grep '^reply' "$TRANSCRIPT")" = 'reply ab+cdab+cd' ] ||
  fail "after Cancel at the picture the input became '$(grep '^reply' "$TRANSCRIPT")', not the text pasted"
exec 7>&-
echo "clipboard_lock_test: ok"

#!/usr/bin/env bash
# The debug window (action toggle-debug, bound here through
# canvasTranslations): the first use opens it with the toolkit's version and
# the typesetter's record sizes, in that order; the next use closes it and
# the one after opens it again.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

printf '%s\n' parse parse 'wait 30' >"$WORK/script-in"
start_session 'Orvek.canvasTranslations: Ctrl<Key>y: toggle-debug()' <"$WORK/script-in"
wait_for_prompt

xdotool key ctrl+y
debug=$(find_window debugshell)
wait_viewable "$debug"
# Four clicks select the whole text, which PRIMARY then delivers.
xdotool mousemove --window "$debug" 30 30 click --repeat 4 --delay 80 1
settle
xclip -o -selection primary -t STRING >"$WORK/debug-text" 2>/dev/null || fail "the debug text could not be selected"
printf '%s\n' 'Box sizes:' '  20 per basic box' '  32 per internal box' '  32 per notation box' \
  '  28 per leaf box' 'PDBox size:' '  12 per pdbox' 'Line block size:' '  44 per line' >"$WORK/sizes"
grep -q '^Motif Toolkit: [0-9][0-9]*$' "$WORK/debug-text" || fail "no toolkit version: $(cat "$WORK/debug-text")"
# The sizes follow the version and its empty line.
sed -n '3,11p' "$WORK/debug-text" | cmp -s - "$WORK/sizes" ||
  fail "the record sizes do not follow the version: $(cat "$WORK/debug-text")"

xdotool windowfocus --sync "$WID"
xdotool key ctrl+y
wait_until gone debugshell || fail "toggle-debug left the debug window up"
xdotool key ctrl+y
find_window debugshell >/dev/null
echo "debug_window_test: ok"

#!/usr/bin/env bash
# The font selector's lists take no middle-button drag of their items: a
# middle-button press on the typeface list dragged onto the name field and
# released there leaves the name field and the program as they were.  (A
# drag from these lists could bring the program down inside the toolkit
# once the drag was over.)
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
parse
parse
wait 30
SCRIPT
wait_for_prompt
# Options > Change Fonts > Input Font.
before=$(posted_menus)
xdotool mousemove --window "$WID" 155 15 click 1
wait_until menus_above "$before" || fail "the Options menu did not open"
xdotool key c
wait_until menus_above $((before + 1)) || fail "the Change Fonts menu did not open"
xdotool key I
wait_until menus_are "$before" || fail "the menus did not close"
dialog=$(find_window 'Input Font Selection')
xdotool windowfocus --sync "$dialog"
settle
screenshot "$dialog" before-drag
for y in 200 260 320; do
  xdotool mousemove --window "$dialog" 60 "$y"
  xdotool mousedown 2
  for step in 150 100 60 42; do xdotool mousemove --window "$dialog" 300 "$step"; done
  xdotool mouseup 2
  settle
done
screenshot "$dialog" after-drag
# The Full Font Name field (the dialog's top row) right of the shown name
# "variable" and of the insertion cursor: a dropped name would show there.
crop before-drag 440x24+190+30 name-before
crop after-drag 440x24+190+30 name-after
[ "$(differing_pixels name-before "$ARTEFACTS/name-after.png")" = 0 ] ||
  fail "a drag from the typeface list changed the name field"
grep -E 'Warning|convert' "$WORK/xnyra.log" && fail "toolkit warnings during the drags"
kill -0 "$XNYRA_PID" 2>/dev/null || fail "xnyra ended during the drags"
echo "fontselect_drag_test: ok"

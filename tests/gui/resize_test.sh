#!/usr/bin/env bash
# screenwidth follows the window: the output-region width divided by the
# widest character of the output font ("fixed", 6 pixels), at start-up and
# after a resize; margins wider than the window give 0, not a huge width.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
script='send getuserinterface(screenwidth)
wait 3
send getuserinterface(screenwidth)'

widths() { grep '^reply [0-9]' "$TRANSCRIPT" | awk '{print $2}' | tr '\n' ' '; }

start_session <<<"$script"
wait_for '^reply [0-9]'
first=$(( $(canvas_geometry | cut -dx -f1) / 6 ))
xdotool windowsize --sync "$WID" 400 300
canvas_resized() { [ "$(( $(canvas_geometry | cut -dx -f1) / 6 ))" != "$first" ]; }
wait_until canvas_resized || fail "the resize did not change the canvas"
second=$(( $(canvas_geometry | cut -dx -f1) / 6 ))
two_replies() { [ "$(grep -c '^reply [0-9]' "$TRANSCRIPT")" -ge 2 ]; }
wait_until two_replies || fail "the second screenwidth was not answered"
[ "$(widths)" = "$first $second " ] || fail "screenwidth: got '$(widths)', want '$first $second '"
end_session

start_session 'Orvek.output.leftmargin: 2000' <<<"$script"
wait_for '^reply [0-9]'
[ "$(widths)" = "0 " ] || fail "screenwidth with margins wider than the window: got '$(widths)'"
echo "resize_test: ok"

#!/usr/bin/env bash
# The worksheet program plots through driver programs: the default device
# "x11" reaches oplotx11, whose window shows the plot until q closes it, the Unix plot driver draws into the plot output
# file (a stream GNU plotutils reads), a bad plot and a missing driver are
# reported, and the worksheet still prompts afterwards.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
export PATH="$BUILD/bin:$PATH"
out=$WORK/road.plot
start_session "$BOUNDARY" <<SCRIPT
send PLOT(POINTS([1,2],[3,2]))
send PLOT(FOO(1))
send setuserinterface(plotdevice, nosuch)
send PLOT(POINTS([1,2]))
send setuserinterface(plotdevice, unix)
send setuserinterface(plotoutput, \`$out\`)
send PLOT3D(MESH([[[0,0,0],[0,1,1]],[[1,0,1],[1,1,-2]]]), TITLE(mesh))
parse
SCRIPT

wait_for_regions 2         # the text region of the messages and the prompt
replies=$(grep -c '^reply ' "$TRANSCRIPT")
[ "$replies" = 7 ] || fail "the plot requests got $replies replies, want 7"
grep -q 'Plot driver (oplotnosuch) not found in PATH' "$WORK/xnyra.log" || fail "no not-found line on standard error"
# The driver may end (and close its output) just after its reply.
wait_until test -s "$out" || fail "the Unix plot driver wrote nothing"
plot -T svg "$out" >"$ARTEFACTS/road.svg" 2>"$WORK/plot.log" || fail "GNU plot cannot read the plot output"
grep -q '<svg' "$ARTEFACTS/road.svg" || fail "no picture from the plot output"
# The x11 plot's window (untitled plots are "Plot") is still up after its
# reply; q closes it, uncovering the worksheet.
wait_until xdotool search --name '^Plot$' >/dev/null || fail "no window of the x11 plot"
plotwin=$(xdotool search --name '^Plot$' | head -n 1)
xdotool windowfocus "$plotwin"
xdotool key q
wait_until bash -c "[[ -z \$(xdotool search --name '^Plot\$' 2>/dev/null) ]]" ||
  fail "the x11 plot's window stayed after q"
settle   # the uncovered canvas is drawn again
shot "$ARTEFACTS/canvas.png"
# The two messages, one text line each, above the prompt.
[ "$(bands "$ARTEFACTS/canvas.png" | awk '{print $1}' | tr '\n' ' ')" = "black black black " ] ||
  fail "canvas bands: $(bands "$ARTEFACTS/canvas.png" | tr '\n' ' ')"
echo "plot_road_test: ok"

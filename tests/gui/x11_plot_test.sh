#!/usr/bin/env bash
# The default plot device "x11": a PLOT request from the stand-in kernel opens
# a window of its own that shows the curve; the worksheet has its reply (and
# goes on serving) while the window is still up; q closes the window and ends
# the driver.  Without a display the driver answers with the error reply.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
export PATH="$BUILD/bin:$PATH"
cat >"$WORK/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT(CURVES([[0,0],[1,1],[2,0.5],[3,-1]]), AXESSTYLE(BOX), COLOUR(RGB, 1, 0, 0), TITLE(\`An x11 curve\`))
send lprint(still, serving)
flush
wait 0.3
stop
SCRIPT
"$BUILD/bin/okernel" --timeout 5 --script "$WORK/script" --log "$WORK/okernel.log" -- \
  "$BUILD/tests/kernel_host" >"$WORK/out.log" 2>"$WORK/err.log"
[[ $(cat "$WORK/out.log") == 'still   serving' ]] || fail "worksheet output: $(cat "$WORK/out.log")"
[[ $(grep -c '^reply ' "$WORK/okernel.log") == 3 ]] || fail "replies: $(cat "$WORK/okernel.log")"

# The session is over, the plot window is still there.
wait_until xdotool search --name '^An x11 curve$' >/dev/null || fail "no plot window"
win=$(xdotool search --name '^An x11 curve$' | head -n 1)
wait_viewable "$win"
# The driver's process, found through /proc: the program of that name on our
# display (other tests may run drivers on theirs).
pid=
for comm in $(grep -lx oplotx11 /proc/[0-9]*/comm 2>/dev/null); do
  dir=${comm%/comm}
  tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && pid=${dir#/proc/} || true
done
[[ -n $pid ]] || fail "no driver process"
screenshot "$win" plot
# The red curve and the black box are drawn on the white background.
red=$(convert "$ARTEFACTS/plot.png" -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
black=$(convert "$ARTEFACTS/plot.png" -fill white +opaque '#000000' -negate \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
(( red > 300 )) || fail "the curve has $red red pixels"
(( black > 1000 )) || fail "the box and title have $black black pixels"

xdotool windowfocus "$win"
xdotool key q
# The driver ends (it may stay a zombie of whoever adopted it).
ended() { [[ ! -e /proc/$pid ]] || [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) == Z ]]; }
wait_until ended || fail "the driver did not end after q"
[[ -z $(xdotool search --name '^An x11 curve$' 2>/dev/null) ]] || fail "the window stayed after q"

# An animation shows its frames in turn in one window.
cat >"$WORK/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT(ANIMATE([CURVES([[0,0],[1,1]])],[CURVES([[0,1],[1,0]])]), TITLE(frames))
flush
wait 0.3
stop
SCRIPT
"$BUILD/bin/okernel" --timeout 5 --script "$WORK/script" --log "$WORK/anim.log" -- \
  "$BUILD/tests/kernel_host" >"$WORK/anim-out.log" 2>"$WORK/anim-err.log"
[[ ! -s $WORK/anim-out.log ]] || fail "animation: $(cat "$WORK/anim-out.log")"
wait_until xdotool search --name '^frames$' >/dev/null || fail "no animation window"
anim=$(xdotool search --name '^frames$' | head -n 1)
wait_until is_viewable "$anim" || fail "the animation's window was never shown"
screenshot "$anim" frame-a
frame_changed() {
  screenshot "$anim" frame-b
  [[ $(compare -metric AE "$ARTEFACTS/frame-a.png" "$ARTEFACTS/frame-b.png" null: 2>&1) != 0 ]]
}
wait_until frame_changed || fail "the animation stays on one frame"
xdotool windowfocus "$anim"
xdotool key q
wait_until bash -c "[[ -z \$(xdotool search --name '^frames\$' 2>/dev/null) ]]" ||
  fail "the animation's window stayed after q"

# A primitive has its own colour: a pale curve is drawn in that colour, not in
# the white of its 3-bit index, which would vanish on the white background.
cat >"$WORK/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT(CURVES([[0,0],[1,1],[2,0]]), AXESSTYLE(NONE), COLOUR(RGB, 0.8, 0.8, 0.6), TITLE(pale))
flush
wait 0.3
stop
SCRIPT
"$BUILD/bin/okernel" --timeout 5 --script "$WORK/script" --log "$WORK/pale.log" -- \
  "$BUILD/tests/kernel_host" >"$WORK/pale-out.log" 2>"$WORK/pale-err.log"
wait_until xdotool search --name '^pale$' >/dev/null || fail "no window of the pale curve"
pale=$(xdotool search --name '^pale$' | head -n 1)
wait_viewable "$pale"
screenshot "$pale" pale
drawn=$(convert "$ARTEFACTS/pale.png" -fill black +opaque '#cccc99' -fill white -opaque '#cccc99' \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
(( drawn > 300 )) || fail "the pale curve has $drawn pixels of its colour"
xdotool windowfocus "$pale"
xdotool key q

# A shaded surface keeps its mesh: the lines are drawn over the filled
# polygons, so every visible edge of the grid and its outline is there.
cat >"$WORK/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT3D(GRID(0..2,0..2,[[0,0,0],[0,1,0],[0,0,0]]), STYLE(PATCH), COLOUR(RGB, 0, 0, 1), AXESSTYLE(NONE), TITLE(patchedges))
flush
wait 0.3
stop
SCRIPT
"$BUILD/bin/okernel" --timeout 5 --script "$WORK/script" --log "$WORK/patch.log" -- \
  "$BUILD/tests/kernel_host" >"$WORK/patch-out.log" 2>"$WORK/patch-err.log"
wait_until xdotool search --name '^patchedges$' >/dev/null || fail "no window of the shaded surface"
patch=$(xdotool search --name '^patchedges$' | head -n 1)
wait_viewable "$patch"
screenshot "$patch" patch
# Below the title: about 1400 black pixels of edges when all are drawn, under
# 800 when the polygons are filled over them.
edges=$(convert "$ARTEFACTS/patch.png" -crop 640x480+0+32 +repage -fill white +opaque '#000000' \
  -negate -format '%[fx:int(mean*w*h+0.5)]' info:)
(( edges > 1100 )) || fail "the shaded surface has $edges pixels of its edges"
xdotool windowfocus "$patch"
xdotool key q

# No display: the error reply, reported by the worksheet.
cat >"$WORK/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT(POINTS([1,2]))
flush
wait 0.3
stop
SCRIPT
env -u DISPLAY "$BUILD/bin/okernel" --timeout 5 --script "$WORK/script" --log "$WORK/nodisplay.log" -- \
  "$BUILD/tests/kernel_host" >"$WORK/out2.log" 2>"$WORK/err2.log"
grep -q '^Error in nyra-plot: Error in device driver: plot terminated$' "$WORK/out2.log" ||
  fail "no error reply without a display: $(cat "$WORK/out2.log")"
grep -q 'x11 device cannot open the display' "$WORK/err2.log" || fail "no message on standard error"
echo "x11_plot_test: ok"

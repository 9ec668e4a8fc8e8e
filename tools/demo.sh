#!/usr/bin/env bash
# The demonstration: the worksheet program with the stand-in kernel in its
# echo mode (every statement is parsed by the worksheet and printed back; a
# plot structure is plotted).
# A few statements are typed into the window, and a screenshot of the result
# is saved as build/demo.png.  On the user's display the window stays open
# afterwards; without a display everything runs on a private X server.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
shot=$build/demo.png
work=$(mktemp -d)
export XFILESEARCHPATH="$build/app-defaults/%N"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

private=0
if [ -z "${DISPLAY:-}" ]; then
  private=1
  fonts=/usr/share/fonts/X11
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -fp "$fonts/misc,$fonts/75dpi" -nolisten tcp \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$work/display" ] || { echo "demo: the private X server did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
fi

# The worksheet finds the plot drivers on PATH.
PATH="$bin:$PATH" "$bin/xnyra" -k "$bin/okernel --echo --timeout 600 --log $work/transcript" \
  >"$work/xnyra.log" 2>&1 &
xnyra=$!
pids+=($xnyra)

wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$xnyra" --class Orvek | head -n1)
[ -n "$wid" ] || { echo "demo: the worksheet window did not appear" >&2; exit 1; }
# The first prompt makes the canvas take input; give it a moment.
sleep 1.5
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid" || true

# Typeset at the default prettyprint 2: calls, lists, relations, powers with
# symbolic exponents, subscripts, floats and a long integer, sums and
# fractions, an integral with a sum, a derivative and a matrix.
for statement in 'f(x, 2.5) = [alpha, `beta2~`];' 'A[i]^n <= 1.5e-7 and not p;' \
  '123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890;' \
  'x^2+1;' '(a+b)/(c-d);' 'int(f(x), x = 0 .. 1) = sum(a[k], k = 1 .. n);' \
  'diff(diff(f(x, y), x), y) = MATRIX([[1, 2], [3, 4]]);'; do
  xdotool type --delay 30 "$statement"
  xdotool key Return
  sleep 1
done

# A plot: a mesh drawn by the Unix plot driver into build/demo.plot, which
# GNU plot turns into build/demo-plot.png.
plotfile=$build/demo.plot
rm -f "$plotfile"
for statement in 'setuserinterface(plotdevice, unix);' "setuserinterface(plotoutput, \`$plotfile\`);" \
  'PLOT3D(MESH([[[0,0,0],[0,1,1]],[[1,0,1],[1,1,-2]]]), TITLE(mesh));'; do
  xdotool type --delay 30 "$statement"
  xdotool key Return
  sleep 1
done
for _ in $(seq 30); do [ -s "$plotfile" ] && break; sleep 0.1; done
if [ -s "$plotfile" ] && plot -T png "$plotfile" >"$build/demo-plot.png" 2>/dev/null; then
  echo "demo: the plot saved as $build/demo-plot.png"
fi

eval "$(xdotool getwindowgeometry --shell "$wid")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
echo "demo: screenshot saved as $shot"
echo "--- kernel transcript ---"
cat "$work/transcript"

# A surface with axes through a driver: the stand-in kernel sends a PLOT3D
# request to the windowless engine with the plot device set to unix; oplotunix
# draws it into a file, and plotutils turns that into build/demo-surface.png.
grid=$(awk 'BEGIN { n = 25; printf "["; for (i = 0; i < n; i++) { printf "%s[", (i ? "," : "");
  for (j = 0; j < n; j++) { x = -3 + 6 * i / (n - 1); y = -3 + 6 * j / (n - 1);
    printf "%s%.4f", (j ? "," : ""), sin(x) * cos(y) * exp(-(x * x + y * y) / 8) }
  printf "]" } printf "]" }')
cat >"$work/plot-script" <<SCRIPT
send setuserinterface(plotdevice, unix)
send setuserinterface(plotoutput, \`$work/demo.plot\`)
send PLOT3D(GRID(-3..3, -3..3, $grid), AXESSTYLE(BOX), TITLE(\`sin(x) cos(y) exp(-(x^2+y^2)/8)\`))
flush
wait 0.5
stop
SCRIPT
PATH="$bin:$PATH" "$bin/okernel" --timeout 5 --script "$work/plot-script" -- "$build/tests/kernel_host" \
  >"$work/plot.log" 2>&1 || true
if [ -s "$work/demo.plot" ] && plot -T png "$work/demo.plot" >"$build/demo-surface.png"; then
  echo "demo: a surface drawn by oplotunix saved as $build/demo-surface.png"
else
  echo "demo: the plot was not drawn" >&2
  cat "$work/plot.log" >&2
fi

if [ "$private" = 0 ]; then
  echo "demo: the worksheet stays open; close its window to end the demo"
  wait "$xnyra" || true
fi

# Shared by the worksheet session tests (sourced, not run): a private X
# server with a pinned font path, the worksheet program driven by the
# stand-in kernel, and a reading of the canvas from screenshots.
#
#   start_display                  private Xvfb, DISPLAY exported
#   start_session SCRIPT [ARGS]    xnyra ARGS with okernel playing SCRIPT (or
#                                  --echo: every statement is printed back);
#                                  sets WID, XNYRA and TRANSCRIPT
#   wait_for PATTERN [FILE]        until the transcript (or FILE) has a line
#                                  matching PATTERN
#   canvas_rows FILE               one line per canvas pixel row: "R B", R = 1
#                                  when it holds input (red) ink, B = 1 for black
#   bands FILE                     the canvas's ink bands from top to bottom:
#                                  "red", "black" or "mixed" and the first row

set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
BIN=$BUILD/bin
WORK=$(mktemp -d)
PIDS=()
export XFILESEARCHPATH="$BUILD/app-defaults/%N"

# Ends a process after its descendants.
end_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}

session_cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do end_tree "$pid"; done
  wait 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && cp -r "$WORK" "$KEEP_WORK"
  rm -rf "$WORK"
}
trap session_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${TRANSCRIPT:-}" ] && [ -f "$TRANSCRIPT" ]; then
    echo "--- transcript ---" >&2
    cat "$TRANSCRIPT" >&2
  fi
  exit 1
}

start_display() {
  local fonts=/usr/share/fonts/X11
  exec 3>"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -fp "$fonts/misc,$fonts/75dpi" -nolisten tcp \
    >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  exec 3>&-
  local _
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$WORK/display")"
}

start_session() {
  local play=(--script "$1")
  [ "$1" = --echo ] && play=(--echo)
  shift
  TRANSCRIPT=$WORK/transcript
  # The worksheet starts the kernel: okernel behind a shell that notes each
  # SIGINT in $SIGNALS and keeps the kernel running, as a kernel that takes
  # an interrupt does.
  SIGNALS=$WORK/signals
  cat >"$WORK/kernel" <<KERNEL
#!/usr/bin/env bash
trap 'echo INT >>"$SIGNALS"' INT
"$BIN/okernel" --timeout 20 ${play[*]} --log "$TRANSCRIPT" "\$@" &
child=\$!
while kill -0 "\$child" 2>/dev/null; do wait "\$child"; done
KERNEL
  chmod +x "$WORK/kernel"
  env --default-signal=INT "$BIN/xnyra" -k "$WORK/kernel" "$@" >"$WORK/xnyra.log" 2>&1 &
  XNYRA=$!
  PIDS+=($XNYRA)
  WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$XNYRA" --class Orvek | head -n1) ||
    fail "no worksheet window"
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
}

wait_for() {
  local pattern=$1 file=${2:-$TRANSCRIPT} _
  for _ in $(seq 100); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$(basename "$file") never showed: $pattern"
}

# Types a statement into the worksheet and presses Return.
type_statement() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# The canvas window: the largest child window of the worksheet, which is the
# drawing area.  Prints "WIDTHxHEIGHT+X+Y" in root coordinates.
canvas_geometry() {
  xwininfo -tree -id "$WID" | awk '
    / [0-9]+ child(ren)?:/ { parent[n] = 1; next }
    / [0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/ {
      n++; split($(NF-1), g, /[x+]/); split($NF, a, /\+/)
      area[n] = g[1] * g[2]; geo[n] = g[1] "x" g[2] "+" a[2] "+" a[3]
    }
    END {
      for (i = 1; i <= n; i++) if (!parent[i] && area[i] > best) { best = area[i]; pick = geo[i] }
      print pick
    }'
}

shot() {
  import -window root -crop "$(canvas_geometry)" +repage "$1"
}

# Clicks the button bar's Interrupt button: the middle one of the three
# children of the row above the canvas.
click_interrupt() {
  local pos
  pos=$(xwininfo -tree -id "$WID" | awk -v cy="$(canvas_geometry | cut -d+ -f3)" '
    / [0-9]+ child(ren)?:/ { kids = $1; parent_y = last_y; next }
    / [0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/ {
      split($NF, a, /\+/); split($(NF-1), g, /[x+]/)
      last_y = a[3]
      if (kids == 3 && a[3] < cy) { n++; x[n] = a[2] + g[1] / 2; y[n] = a[3] + g[2] / 2 }
      if (n == 3) { print x[2], y[2]; exit }
    }')
  [ -n "$pos" ] || fail "no Interrupt button found"
  xdotool mousemove $pos click 1
}

canvas_rows() {
  convert "$1" -depth 8 txt:- | awk -F'[ ,:()]+' '
    NR > 1 {
      y = $2; r = $3; g = $4; b = $5
      if (y > maxy) maxy = y
      if (r > 150 && g < 100 && b < 100) red[y] = 1
      else if (r < 100 && g < 100 && b < 100) black[y]++
    }
    # A dashed region boundary is no ink of a region.
    END { for (y = 0; y <= maxy; y++) print (red[y] ? 1 : 0), (black[y] && black[y] < 150 ? 1 : 0) }'
}

bands() {
  canvas_rows "$1" | awk '
    { kind = ($1 && $2) ? "mixed" : $1 ? "red" : $2 ? "black" : "" }
    kind != "" && last == "" { start = NR - 1; cur = kind }
    kind != "" && last != "" && cur != kind { if (cur == "red" || kind == "red") cur = "mixed" }
    kind == "" && last != "" { print cur, start }
    { last = kind }
    END { if (last != "") print cur, start }'
}

# Waits until the canvas shows at least n ink bands.
wait_for_bands() {
  local n=$1 _
  for _ in $(seq 100); do
    shot "$WORK/poll.png" 2>/dev/null || true
    [ "$(bands "$WORK/poll.png" 2>/dev/null | wc -l)" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "the canvas never showed $n ink bands"
}

# The first prompt: the canvas takes input once an input region is drawn.
wait_for_prompt() { wait_for_bands 1; }

# The number of regions the canvas shows, with region boundaries displayed
# (xnyra started with BOUNDARIES): the dashed rows across the canvas, plus
# the first region.
BOUNDARIES=(-xrm 'Orvek*display_region_boundaries.set: true')
region_count() {
  convert "$1" -depth 8 txt:- | awk -F'[ ,:()]+' '
    NR > 1 && $3 < 100 && $4 < 100 && $5 < 100 { black[$2]++ }
    END { n = 1; for (y in black) if (black[y] >= 150) n++; print n }'
}

wait_for_regions() {
  local n=$1 _
  for _ in $(seq 100); do
    shot "$WORK/poll.png" 2>/dev/null || true
    [ "$(region_count "$WORK/poll.png" 2>/dev/null)" = "$n" ] && return 0
    sleep 0.1
  done
  fail "the canvas never showed $n regions (last: $(region_count "$WORK/poll.png"))"
}

# Clicks into the canvas at (x, y) canvas pixels.
click_canvas() {
  local geo x0 y0
  geo=$(canvas_geometry)
  x0=$(echo "$geo" | cut -d+ -f2)
  y0=$(echo "$geo" | cut -d+ -f3)
  xdotool mousemove $((x0 + $1)) $((y0 + $2)) click 1
}

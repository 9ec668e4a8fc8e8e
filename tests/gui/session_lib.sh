# Shared by the text-region tests (sourced, after xvfb_lib.sh): the worksheet
# with okernel playing a script, and a reading of the canvas from
# screenshots.
#
#   start_session [RESOURCE...] <SCRIPT   xnyra with those resource lines and
#                                        okernel playing SCRIPT; sets WID,
#                                        TRANSCRIPT and SIGNALS (one "SIGINT"
#                                        line per interrupt of the kernel)
#   wait_for PATTERN [FILE]              until the transcript (or FILE) has a
#                                        line matching PATTERN
#   bands [FILE]                         the canvas's ink bands from the top:
#                                        "mixed" (input and prompt), "red"
#                                        (input) or "black" (prompt, output);
#                                        of screenshot FILE or of the screen
#   region_count [FILE]                  regions shown, with BOUNDARY set

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# Region boundaries make each region's top a dashed row across the canvas.
BOUNDARY='Orvek*display_region_boundaries.set: true'

start_session() {
  printf '%s\n' "$@" >"$WORK/resources"
  export XENVIRONMENT=$WORK/resources
  TRANSCRIPT=$WORK/transcript
  SIGNALS=$WORK/sigints
  rm -f "$TRANSCRIPT" "$SIGNALS"
  KERNEL_WRAPPER="bash $GUI_TESTS/sigint_recorder.sh $SIGNALS"
  start_xnyra
  WID=$(find_window "Orvek Release 1")
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
}

# The entry with mnemonic $2 of the menu whose title lies at $1 on the menu
# bar.  The pointer first leaves the title (a move onto the spot it already
# holds would wait for motion that never comes).
# Menu $1's entry $2, both by mnemonic: Alt held while the menu's letter is
# typed posts the menu (a click on the menu bar can post the menu used last
# when the bar is still in keyboard traversal); on a loaded machine the key
# can reach the menu before it takes the keyboard: then the menu is closed
# and posted again.
menu_by_keys() {
  local before try
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  settle
  for try in 1 2 3; do
    before=$(posted_menus)
    xdotool keydown alt
    xdotool key "$1"
    xdotool keyup alt
    wait_until menus_above "$before" || fail "the menu $1 did not open"
    settle
    xdotool key "$2"
    wait_until menus_are "$before" && return 0
    xdotool key Escape
    wait_until menus_are "$before" || fail "the menu $1 did not close"
  done
  fail "the menu $1 did not take $2"
}

menu_item() {
  xdotool mousemove 600 600
  choose "$WID" "$1" 15 "$2"
}

# The kernel script of the typesetting tests: one statement parsed, answered
# with three results to typeset (print(a), a rational of 30 over 20 digits as
# the kernel's words, an integer of 150 digits), then one more parsed.
typeset_results_script() {
  cat <<'SCRIPT'
parse
send print(a)
# print(123456789012345678901234567890/98765432109876543210), the kernel's
# rational, as words
raw 00000000 00180003 000a0004 7072696e 74000000 00000000 002a0002 00060003 00040009 00001ed2 00000d80 00002334 0000162e 000004d2 00001ed2 00000d80 0000000c 00040006 00000c8a 00001de6 0000044a 00001538 00002694
send print(123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890)
parse
wait 30
SCRIPT
}

# Ends the running session (before another one starts).
end_session() {
  kill -- "-$XNYRA_PID" 2>/dev/null || true
  wait "$XNYRA_PID" 2>/dev/null || true
  unset XNYRA_PID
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

# The ink of each row of an image, top first: "R N", R 1 when the row holds a
# red pixel (the input's colour), N its number of black pixels.  Of screenshot
# FILE, or with no FILE of the canvas as the screen shows it now.
ink_rows() {
  if [ $# -gt 0 ]; then
    convert "$1" -depth 8 ppm:- | "$BUILD/tests/xprobe" ink-rows
  else
    "$BUILD/tests/xprobe" ink-rows "$(canvas_geometry)"
  fi
}

# For each row: red ink, and black ink of a region (a dashed region boundary,
# 150 black pixels or more, is none).
canvas_rows() {
  ink_rows "$@" | awk '{ print ($1 ? 1 : 0), ($2 && $2 < 150 ? 1 : 0) }'
}

bands() {
  canvas_rows "$@" | awk '
    { kind = ($1 && $2) ? "mixed" : $1 ? "red" : $2 ? "black" : "" }
    kind != "" && last == "" { start = NR - 1; cur = kind }
    kind != "" && last != "" && cur != kind { cur = "mixed" }
    kind == "" && last != "" { print cur, start }
    { last = kind }
    END { if (last != "") print cur, start }'
}

# Waits until the canvas shows at least n ink bands.
wait_for_bands() {
  local n=$1 _
  for _ in $(seq 100); do
    [ "$(bands 2>/dev/null | wc -l)" -ge "$n" ] && return 0
    sleep 0.1
  done
  shot "$WORK/poll.png" 2>/dev/null || true
  fail "the canvas never showed $n ink bands (last: $(bands "$WORK/poll.png" | tr '\n' ' '))"
}

# The first prompt: the canvas takes input once an input region is drawn.
wait_for_prompt() { wait_for_bands 1; }

# The number of regions the canvas shows, with region boundaries displayed:
# the dashed rows across the canvas, plus the first region.  Of screenshot
# FILE, or with no FILE of the canvas now.
region_count() {
  ink_rows "$@" | awk '$2 >= 150 { n++ } END { print n + 1 }'
}

wait_for_regions() {
  local n=$1 _
  for _ in $(seq 100); do
    [ "$(region_count 2>/dev/null)" = "$n" ] && return 0
    sleep 0.1
  done
  shot "$WORK/poll.png" 2>/dev/null || true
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

#!/usr/bin/env bash
# Results typeset at the default prettyprint 2: a single line is centred, a
# rational shows its fraction bar, a long integer is split over lines with
# the continuation mark at the end of every line but its last.  A narrower
# window breaks the lines again, and the fraction that no longer fits shows
# the overflow mark at the right edge.  Selecting the result highlights it.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session < <(typeset_results_script)

# The ink bands of a screenshot, one a line: first row, last row, leftmost
# and rightmost dark column, and the widest run of dark pixels in a row.
ink() {
  convert "$1" -depth 8 ppm:- | "$BUILD/tests/xprobe" dark-rows | awk '
    $1 > 0 {
      if (!open) { open = 1; top = NR - 1; l = $2; h = $3; w = 0 }
      if ($2 < l) l = $2; if ($3 > h) h = $3; if ($4 > w) w = $4
      next
    }
    open { print top, NR - 2, l, h, w; open = 0 }
    END { if (open) print top, NR - 1, l, h, w }'
}
# The columns of band $2 (1-based) of screenshot $1 that hold ink, as runs
# "start end", left to right.
glyph_runs() {
  local top bottom
  read -r top bottom _ < <(ink "$1" | sed -n "${2}p")
  # Transposed, each row of the image is a column of the band.
  convert "$1" -crop "x$((bottom - top + 1))+0+$top" +repage -transpose -depth 8 ppm:- |
    "$BUILD/tests/xprobe" dark-rows | awk '
      $1 > 0 && !open { open = 1; s = NR - 1 }
      $1 == 0 && open { print s, NR - 2; open = 0 }
      END { if (open) print s, NR - 1 }'
}
# Whether the last glyph of band $2 stands apart from the rest: the
# continuation mark is drawn one space after the digits.
mark_at_end() {
  glyph_runs "$1" "$2" | awk '{ gap = $1 - end; end = $2 } END { exit !(gap > 4) }'
}

wait_for_prompt
type_statement 'a;'
wait_for '^reply $'
wait_for_bands 8   # the input, the three results' lines, the next prompt
settle
shot "$ARTEFACTS/typeset.png"
read -r cw ch < <(canvas_geometry | awk -F'[x+]' '{print $1, $2}')
ink "$ARTEFACTS/typeset.png" >"$WORK/bands"
cat "$WORK/bands" >"$ARTEFACTS/bands.txt"
# input "> a;", a, the fraction's numerator, its bar and denominator, three
# lines of the integer, the prompt
[ "$(wc -l <"$WORK/bands")" = 9 ] || fail "too few bands: $(cat "$WORK/bands")"
read -r _ _ l h _ < <(sed -n 2p "$WORK/bands")
centre=$(((l + h) / 2))
[ $((centre - cw / 2)) -le 3 ] && [ $((cw / 2 - centre)) -le 3 ] ||
  fail "the single line is not centred: ink $l..$h in a canvas of $cw"
# the bar: one row, a run as wide as the numerator
awk 'NR == 4 && $1 == $2 && $5 > 250 { found = 1 } END { exit !found }' "$WORK/bands" ||
  fail "no fraction bar under the numerator"
for band in 6 7; do
  mark_at_end "$ARTEFACTS/typeset.png" $band || fail "no continuation mark at the end of line $((band - 5))"
done
! mark_at_end "$ARTEFACTS/typeset.png" 8 || fail "a continuation mark on the last line of the integer"

# A window over nothing but the first line's continuation mark, taken away
# again: the mark is drawn again, and the canvas is as it was.
geo=$(canvas_geometry)
x0=$(echo "$geo" | cut -d+ -f2)
y0=$(echo "$geo" | cut -d+ -f3)
read -r top bottom _ < <(ink "$ARTEFACTS/typeset.png" | sed -n 6p)
read -r mark _ < <(glyph_runs "$ARTEFACTS/typeset.png" 6 | tail -n 1)
"$BUILD/tests/xprobe" cover "$((cw - mark + 1))x$((bottom - top + 1))+$((x0 + mark - 1))+$((y0 + top))"
settle
shot "$ARTEFACTS/uncovered.png"
lost=$(differing_pixels uncovered "$ARTEFACTS/typeset.png")
[ "$lost" = 0 ] || fail "$lost pixels differ after the continuation mark was exposed"

# Dragging from the input into the result selects both: the result is drawn
# in reverse video on its dark band.
geo=$(canvas_geometry)
x0=$(echo "$geo" | cut -d+ -f2)
y0=$(echo "$geo" | cut -d+ -f3)
xdotool mousemove $((x0 + 40)) $((y0 + 4)) mousedown 1
xdotool mousemove $((x0 + 60)) $((y0 + 20)) sleep 0.2 mousemove $((x0 + 60)) $((y0 + 30)) sleep 0.2 mouseup 1
widest_run() { ink "$ARTEFACTS/selected.png" | awk '$5 > w { w = $5 } END { print w + 0 }'; }
highlighted() { shot "$ARTEFACTS/selected.png" && [ "$(widest_run)" -ge $((cw - 10)) ]; }
wait_until highlighted || fail "the selected result is not highlighted (widest dark run $(widest_run) of $cw)"
click_canvas 40 4
settle

# A narrower window: the lines are broken again, and the fraction, wider
# than the window now, shows the 3-pixel overflow bar at its right edge.
xdotool windowsize --sync "$WID" 260 420
settle
shot "$ARTEFACTS/narrow.png"
read -r cw2 _ < <(canvas_geometry | awk -F'[x+]' '{print $1, $2}')
[ "$cw2" -lt 300 ] || fail "the window did not become narrower ($cw2)"
ink "$ARTEFACTS/narrow.png" >"$WORK/narrow"
cp "$WORK/narrow" "$ARTEFACTS/narrow.txt"
[ "$(wc -l <"$WORK/narrow")" -gt 9 ] || fail "the integer was not broken again for the narrower window"
run=$(convert "$ARTEFACTS/narrow.png" -crop "1x200+$((cw2 - 2))+40" +repage -depth 8 txt:- | awk -F'[ ,:()]+' '
  NR > 1 { if ($3 < 100) { n++; if (n > best) best = n } else n = 0 } END { print best + 0 }')
[ "$run" -ge 30 ] || fail "no overflow bar at the right edge (longest dark run $run)"
echo "typeset_test: ok"

#!/usr/bin/env bash
# Typeset results in output regions with a left margin: a fraction wider
# than the narrowed window shows its overflow bar at the right edge of the
# region, not inside the result one margin further left.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session 'Orvek.output.leftmargin: 40' < <(typeset_results_script)
wait_for_prompt
type_statement 'a;'
wait_for '^reply $'
wait_for_bands 8
settle
xdotool windowsize --sync "$WID" 260 420
settle
shot "$ARTEFACTS/narrow.png"
read -r cw _ < <(canvas_geometry | awk -F'[x+]' '{print $1, $2}')
[ "$cw" -lt 300 ] || fail "the window did not become narrower ($cw)"
# The longest run of dark pixels down column $1 of the results' rows.
dark_run() {
  convert "$ARTEFACTS/narrow.png" -crop "1x200+$1+40" +repage -depth 8 txt:- | awk -F'[ ,:()]+' '
    NR > 1 { if ($3 < 100) { n++; if (n > best) best = n } else n = 0 } END { print best + 0 }'
}
edge=$(dark_run $((cw - 2)))
inside=$(dark_run $((cw - 40 - 2)))
[ "$edge" -ge 30 ] || fail "no overflow bar at the right edge (longest dark run $edge)"
[ "$inside" -lt 30 ] || fail "an overflow bar one margin inside the right edge (dark run $inside)"
echo "typeset_margin_test: ok"

#!/usr/bin/env bash
# The region-type menu converts regions: an input becomes a comment (its
# prompt dropped) and back an input with the current prompt setting; an
# output becomes an input holding its text.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session "$BOUNDARY" <<'SCRIPT'
parse
send print(a)
send setuserinterface(prompt, `#`)
parse
wait 20
SCRIPT

# Posts the region-type menu and picks entry $1 of its five (input 0,
# output 1, text 2, separator 3, graphics 4).  The posted menu is the window
# on the screen narrower than 200 and taller than 60 pixels.
choose_type() {
  local before
  before=$(posted_menus)
  xdotool mousemove --window "$WID" 60 52 click 1
  wait_until menus_above "$before" || fail "the region-type menu did not open"
  settle
  local geo
  geo=$(xwininfo -root -children | awk '
    / [0-9]+x[0-9]+\+[0-9]+\+[0-9]+ / {
      split($(NF-1), g, /[x+]/)
      if (g[1] < 200 && g[2] > 60) { print g[1], g[2], g[3], g[4]; exit }
    }')
  [ -n "$geo" ] || fail "the region-type menu did not open"
  set -- "$1" $geo
  xdotool mousemove $(($4 + $2 / 2)) $(($5 + $3 * (2 * $1 + 1) / 10)) click 1
  wait_until menus_are "$before" || fail "the region-type menu did not close"
  settle
}
kinds() { bands "$1" | awk '{print $1}' | tr '\n' ' '; }

wait_for_regions 1
type_statement 'a;'
wait_for_regions 3            # "> a;", its output, the prompt "#"
click_canvas 40 4
choose_type 2                # input -> text
shot "$ARTEFACTS/comment.png"
[ "$(kinds "$ARTEFACTS/comment.png")" = 'black black black ' ] ||
  fail "the input did not become a comment: $(kinds "$ARTEFACTS/comment.png")"
choose_type 0                # text -> input
out_top=$(bands "$ARTEFACTS/comment.png" | awk 'NR == 2 {print $2}')
click_canvas 40 $((out_top + 2))
choose_type 0                # output -> input
shot "$ARTEFACTS/inputs.png"
# "# a;"; the typeset output, printed on one line for the conversion: "# a"
# with the cursor; the last prompt
[ "$(kinds "$ARTEFACTS/inputs.png")" = 'mixed mixed black ' ] ||
  fail "the regions did not become inputs: $(kinds "$ARTEFACTS/inputs.png")"

# Both converted inputs show the current prompt, as the new prompt region does.
tops=($(bands "$ARTEFACTS/inputs.png" | awk '{print $2}'))
for i in 0 1 2; do
  # (trimmed: the band of the input holding the cursor starts at the cursor)
  convert "$ARTEFACTS/inputs.png" -crop "8x10+0+${tops[$i]}" +repage -trim +repage "$ARTEFACTS/prompt$i.png"
done
for i in 0 1; do
  [ "$(compare -metric AE "$ARTEFACTS/prompt$i.png" "$ARTEFACTS/prompt2.png" null: 2>&1)" = 0 ] ||
    fail "converted input $i does not show the current prompt"
done
echo "conversion_test: ok"

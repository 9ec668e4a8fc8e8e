#!/usr/bin/env bash
# The mathematics fonts: a large size that cannot be loaded leaves medium as
# the largest level, so fontsize "large" lays results out as "medium" does;
# and its menu item cannot be chosen; a small size that cannot be loaded ends
# the program with status 255.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# The height of the typeset result's ink (the second band) at these settings.
result_height() {
  start_session "$@" <<'SCRIPT'
parse
send print(`Hg`)
parse
wait 20
SCRIPT
  wait_for_prompt
  type_statement 'a;'
  wait_for '^reply $'
  wait_for_bands 3   # the input, the result, the next prompt
  settle
  shot "$WORK/result.png"
  end_session
  bands "$WORK/result.png" | awk 'NR == 2 { top = $2 } NR == 3 { print $2 - top }'
}

medium=$(result_height 'Orvek.output.fontsize: medium')
large=$(result_height 'Orvek.output.fontsize: large')
cut=$(result_height 'Orvek.output.fontsize: large' 'Orvek.output.numberFont1: -nosuch-font-large')
grep -q 'Failure loading font "-nosuch-font-large"' "$WORK/xnyra.log" ||
  fail "the missing large font was not reported"
[ -n "$medium" ] && [ "$large" -gt "$medium" ] || fail "large ($large) is not larger than medium ($medium)"
echo "result heights: medium $medium, large $large, large without its number font $cut"
[ "$cut" = "$medium" ] || fail "without the large font, large gives $cut, not medium's $medium"

# Without the large fonts, Options > Output Fontsize offers no Large: its
# mnemonic leaves the submenu up, while Medium's closes it.
start_session 'Orvek.output.numberFont1: -nosuch-font-large' <<'SCRIPT'
parse
wait 20
SCRIPT
wait_for_prompt
settle
base=$(posted_menus)
fontsize_submenu() {
  xdotool keydown alt
  xdotool key o
  xdotool keyup alt
  wait_until menus_above "$base" || fail "Alt+o did not post the Options menu"
  settle
  xdotool key f
  wait_until menus_above $((base + 1)) || fail "f did not open the Output Fontsize submenu"
  settle
}
fontsize_submenu
xdotool key l
settle
menus_above $((base + 1)) || fail "Large was chosen although its fonts could not be loaded"
xdotool key m
wait_until menus_are "$base" || fail "Medium did not close the menus"
end_session

printf '%s\n' 'Orvek.output.variableFont3: -nosuch-font-small' >"$WORK/resources"
export XENVIRONMENT=$WORK/resources
start_xnyra <<'SCRIPT'
wait 5
SCRIPT
status=0
for _ in $(seq 100); do kill -0 "$XNYRA_PID" 2>/dev/null || break; sleep 0.1; done
wait "$XNYRA_PID" || status=$?
unset XNYRA_PID
[ "$status" = 255 ] || fail "exit status $status without the small font, not 255"
grep -q '^Unable to load a complete font set\.$' "$WORK/xnyra.log" || fail "no message for the incomplete font set"
echo "mathfonts_test: ok"

#!/usr/bin/env bash
# Executing an input region again: in Replace mode its old output goes and
# the next prompt reuses the empty input region below; otherwise the old
# output stays and the new output and prompt go right after the input.
source "$(dirname "$0")/session_lib.sh"
start_display

# replace mode on/off, regions after re-executing the first input
for case in "true 3" "false 5"; do
  set -- $case
  start_session --echo "${BOUNDARIES[@]}" -xrm "Orvek*replace_mode.set: $1"
  wait_for_regions 1
  type_statement 'a;'
  wait_for_regions 3          # input, output, prompt
  click_canvas 40 4           # back into the first input
  xdotool key Return
  wait_for_regions "$2"
  [ "$(grep -c '^reply a;\?$' "$TRANSCRIPT")" = 2 ] || fail "the input was not sent again"
  end_tree "$XNYRA"
  wait "$XNYRA" 2>/dev/null || true
  rm -f "$TRANSCRIPT"
done
echo PASS

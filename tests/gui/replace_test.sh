#!/usr/bin/env bash
# Executing an input region again: in Replace mode its old output goes and
# the next prompt reuses the empty input region below; otherwise the old
# output stays, and the new output and a new prompt go right after the input.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# Replace mode, regions after the first input ran again
for case in "true 3" "false 5"; do
  set -- $case
  start_session "$BOUNDARY" "Orvek*replace_mode.set: $1" <<'SCRIPT'
parse
send print(a)
parse
send print(a)
parse
SCRIPT
  wait_for_regions 1
  type_statement 'a;'
  wait_for_regions 3          # input, output, prompt
  click_canvas 40 4           # back into the first input
  xdotool key Return
  wait_for_regions "$2"
  [ "$(grep -c '^reply a$' "$TRANSCRIPT")" = 2 ] || fail "the input was not sent again"
  shot "$ARTEFACTS/replace-$1.png"
  end_session
done
echo "replace_test: ok"

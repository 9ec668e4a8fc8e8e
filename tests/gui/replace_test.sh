#!/usr/bin/env bash
# Executing an input region again: in Replace mode its old outputs go (seven
# of them as well as one) and the next prompt reuses the empty input region
# below; otherwise the old output stays, and the new output and a new prompt
# go right after the input.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# Replace mode, prints of the first statement, regions after it ran again
for case in "true 1 3" "false 1 5" "true 7 3"; do
  set -- $case
  {
    echo parse
    for _ in $(seq "$2"); do echo 'send print(a)'; done
    printf 'parse\nsend print(a)\nparse\n'
  } >"$WORK/replace-script"
  start_session "$BOUNDARY" "Orvek*replace_mode.set: $1" <"$WORK/replace-script"
  wait_for_regions 1
  type_statement 'a;'
  wait_for_regions $(($2 + 2))  # input, its outputs, prompt
  click_canvas 40 4             # back into the first input
  xdotool key Return
  # The statement again and its print answered; then the next prompt.
  all_replies() { [ "$(grep -c '^reply' "$TRANSCRIPT")" = "$1" ]; }
  wait_until all_replies $(($2 + 3)) || fail "$(grep -c '^reply' "$TRANSCRIPT") replies, want $(($2 + 3))"
  [ "$(grep -c '^reply a$' "$TRANSCRIPT")" = 2 ] || fail "the input was not sent again"
  settle
  shot "$ARTEFACTS/replace-$1-$2.png"
  [ "$(region_count "$ARTEFACTS/replace-$1-$2.png")" = "$3" ] ||
    fail "replace mode $1, $2 outputs: $(region_count "$ARTEFACTS/replace-$1-$2.png") regions, want $3"
  end_session
done
echo "replace_test: ok"

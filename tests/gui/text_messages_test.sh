#!/usr/bin/env bash
# Kernel text messages: those that arrive before the next statement is sent
# gather in one text region, before the first prompt and after it.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session "$BOUNDARY" <<'SCRIPT'
text first\n
text second\n
parse
text third\n
text fourth\n
parse
SCRIPT

wait_for_regions 2         # the text region and the first prompt
type_statement '1;'
wait_for_regions 4         # text, input, text, prompt
shot "$ARTEFACTS/canvas.png"
# Each text region holds both of its lines.
got=$(bands "$ARTEFACTS/canvas.png" | awk '{print $1}' | tr '\n' ' ')
want='black black mixed black black black '
[ "$got" = "$want" ] || fail "canvas bands: got '$got', want '$want'"
echo "text_messages_test: ok"

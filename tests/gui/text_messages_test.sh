#!/usr/bin/env bash
# Kernel text messages: those that arrive before the next statement is sent
# gather in one text region, before the first prompt and after it.
source "$(dirname "$0")/session_lib.sh"

cat >"$WORK/script" <<'SCRIPT'
text first\n
text second\n
parse
text third\n
text fourth\n
parse
SCRIPT

start_display
start_session "$WORK/script" "${BOUNDARIES[@]}"
wait_for_regions 2         # the text region and the first prompt
type_statement '1;'
wait_for_regions 4         # text, input, text, prompt
shot "$WORK/canvas.png"
# Both text regions hold two lines.
got=$(bands "$WORK/canvas.png" | awk '{print $1}' | tr '\n' ' ')
want='black black mixed black black black '
[ "$got" = "$want" ] || fail "canvas bands: got '$got', want '$want'"
echo PASS

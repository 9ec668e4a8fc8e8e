#!/usr/bin/env bash
# The road of one statement: typed at the first prompt, parsed by the
# worksheet, printed back by the kernel below its input, two-dimensionally at
# prettyprint 1 and on one line at prettyprint 0; the next prompt follows the
# output.
source "$(dirname "$0")/session_lib.sh"

cat >"$WORK/script" <<'SCRIPT'
send setuserinterface(prettyprint, 1)
parse
send print(x^2+1)
send setuserinterface(prettyprint, 0)
parse
send print(x^2+1)
parse
SCRIPT

start_display
start_session "$WORK/script"
wait_for_prompt
type_statement 'x^2+1;'
wait_for '^reply x^2+1$'
grep -A1 '^reply x^2+1$' "$TRANSCRIPT" | grep -q '^words ' || fail "the statement's words are missing"
[ "$(grep -c '^reply x^2+1$' "$TRANSCRIPT")" = 1 ] || fail "the statement was sent more than once"
wait_for_bands 3
type_statement 'y;'
wait_for '^reply y$'
wait_for_bands 6

shot "$WORK/canvas.png"
got=$(bands "$WORK/canvas.png" | awk '{print $1}' | tr '\n' ' ')
# input, the picture's exponent row and base row, input, the one-line form,
# the empty prompt of the third statement
want='mixed black black mixed black black '
[ "$got" = "$want" ] || fail "canvas bands: got '$got', want '$want'"
echo "PASS"

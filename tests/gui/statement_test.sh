#!/usr/bin/env bash
# The road of one statement: typed at the first prompt, parsed by the
# worksheet and sent to the kernel, printed back below its input,
# two-dimensionally at prettyprint 1 and on one line at prettyprint 0; the
# next prompt follows the output.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
send setuserinterface(prettyprint, 1)
parse
send print(x^2+1)
send setuserinterface(prettyprint, 0)
parse
send print(x^2+1)
parse
SCRIPT

wait_for_prompt
type_statement 'x^2+1;'
wait_for '^reply x^2+1$'
grep -A1 '^reply x^2+1$' "$TRANSCRIPT" | grep -q '^words ' || fail "the statement's words are missing"
[ "$(grep -c '^reply x^2+1$' "$TRANSCRIPT")" = 1 ] || fail "the statement was sent more than once"
wait_for_bands 4
type_statement 'y;'
wait_for '^reply y$'
wait_for_bands 6

shot "$ARTEFACTS/canvas.png"
got=$(bands "$ARTEFACTS/canvas.png" | awk '{print $1}' | tr '\n' ' ')
# input, the picture's exponent row and base row, input, the one-line form,
# the empty prompt of the third statement
want='mixed black black mixed black black '
[ "$got" = "$want" ] || fail "canvas bands: got '$got', want '$want'"
echo "statement_test: ok"

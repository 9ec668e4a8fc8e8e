#!/usr/bin/env bash
# The stand-in kernel's send action parses its statement with the statement
# parser: the worksheet shows the request it receives (on one line), a
# syntax error is reported and nothing is sent.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/script" <<'SCRIPT'
send setuserinterface(prettyprint, 0)
send a := b + 1
send x^2 $ i = 1..3;
send a b;
stop
SCRIPT
"$build/bin/okernel" --timeout 3 --script "$work/script" --log "$work/log" -- "$build/tests/kernel_host" \
  >"$work/out" 2>"$work/err"
expected_out=$'a := b+1\n$(x^2,i = 1 .. 3)'
expected_err=$'okernel: send: syntax error:\na b;\n  ^\n'
expected_log=$'reply \nwords 002a0001\nreply \nwords 002a0001\nreply \nwords 002a0001'
fail=0
[[ "$(cat "$work/out")" == "$expected_out" ]] || { echo "worksheet output:"; cat "$work/out"; fail=1; }
[[ "$(cat "$work/err")" == "$expected_err"* ]] || { echo "okernel errors:"; cat "$work/err"; fail=1; }
[[ "$(cat "$work/log")" == "$expected_log" ]] || { echo "transcript:"; cat "$work/log"; fail=1; }
exit $fail

#!/usr/bin/env bash
# Reformat Worksheet while a statement is half typed: the worksheet prints
# its labelled result again, twice, while the parser holds the first line of
# the statement; the statement then reaches the kernel whole.  In character
# output (prettyprint 1) and typeset (2, the worksheet's own setting).
source "$(dirname "$0")/session_lib.sh"
start_xvfb
# The result f(s, s, s, s) with one shared sum s = alpha+beta+gamma+delta,
# as the kernel's words: s is written once (position 10000005) and referred
# back to three times, so that it prints as a label.
result='raw 00000000 00180003 000a0003 66000000 00000000 002a0005 00160009 000a0004 616c7068 61000000 00000000 00040002 00000001 000a0004 62657461 00000000 00000000 00040002 00000001 000a0004 67616d6d 61000000 00000000 00040002 00000001 000a0004 64656c74 61000000 00000000 00040002 00000001 00989685 00989685 00989685'
# Replies so far: to the setting, to the result, then the statement's.
three_replies() { [ "$(grep -c '^reply ' "$TRANSCRIPT")" -ge 3 ]; }
for mode in 1 2; do
  start_session <<SCRIPT
send setuserinterface(prettyprint, $mode)
$result
parse
parse
wait 30
SCRIPT
  wait_for_prompt
  type_statement 'x := y +'
  settle
  menu_by_keys v e   # Reformat Worksheet
  menu_by_keys v e
  type_statement 'z;'
  wait_until three_replies || fail "prettyprint $mode: the statement never reached the kernel"
  statement=$(grep '^reply ' "$TRANSCRIPT" | sed -n 3p)
  [ "$statement" = 'reply x := y+z' ] ||
    fail "prettyprint $mode: the statement reached the kernel as: $statement"
  end_session
done
echo "reformat_pending_test: ok"

#!/usr/bin/env bash
# The Interrupt button sends SIGINT to the kernel, once per press, and ends a
# pause of the output.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
KERNEL_WRAPPER="bash $GUI_TESTS/sigint_recorder.sh $WORK/sigints"
start_xnyra <<'SCRIPT'
parse
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
wait_prompt "$WIN"
sigints() { cat "$WORK/sigints" 2>/dev/null | grep -c '^SIGINT$' || true; }
sigints_are() { [[ $(sigints) == "$1" ]]; }

[[ $(sigints) == 0 ]] || fail "SIGINT before any press"
click "$WIN" 148 52
wait_until sigints_are 1 || fail "the first press sent $(sigints) SIGINTs"
screenshot "$WIN" unpaused

# Pause, then Interrupt: the toggle is cleared again.
click "$WIN" 194 52
screenshot "$WIN" paused
[[ $(pixel paused 194 52) != "$(pixel unpaused 194 52)" ]] || fail "the Pause toggle did not show"
click "$WIN" 148 52
wait_until sigints_are 2 || fail "the second press sent no SIGINT"
screenshot "$WIN" interrupted
[[ $(pixel interrupted 194 52) == "$(pixel unpaused 194 52)" ]] || fail "Interrupt left the pause on"
echo "interrupt_test: ok"

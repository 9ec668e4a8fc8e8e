#!/usr/bin/env bash
# The Interrupt button sends SIGINT to the kernel, once per press, and ends a
# pause of the output; pressed with Control held it also ends the busy state.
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

# A click with Control held while the worksheet is busy (here: before the
# kernel's first prompt, which the gate holds back) interrupts too and ends
# the busy state at once: a command refused while busy then runs.
kill -- "-$XNYRA_PID" 2>/dev/null || true
wait "$XNYRA_PID" 2>/dev/null || true
start_bell_probe
: >"$WORK/sigints"
KERNEL_WRAPPER="bash $GUI_TESTS/sigint_recorder.sh $WORK/sigints bash $GUI_TESTS/kernel_gate.sh $WORK/gate"
start_xnyra <<'SCRIPT'
parse
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
wait_viewable "$WIN"
choose "$WIN" 102 15 s
wait_until bells_are 1 || fail "View > Display Region Boundaries was not refused while busy"
xdotool mousemove --window "$WIN" 148 52 keydown ctrl click 1 keyup ctrl
wait_until sigints_are 1 || fail "the Control-click sent $(sigints) SIGINTs"
settle
choose "$WIN" 102 15 s
settle
[[ $(bells) == 1 ]] || fail "the worksheet stayed busy after the Control-click"
echo "interrupt_test: ok"

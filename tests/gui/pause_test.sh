#!/usr/bin/env bash
# Pause holds printed output back until it is released; Interrupt ends a
# pause, so the held output appears, and sends SIGINT to the kernel.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session "$BOUNDARY" <<'SCRIPT'
parse
send print(a)
parse
send print(b)
parse
SCRIPT
replies() { grep -c '^reply' "$TRANSCRIPT" || true; }

wait_for_regions 1
xdotool key ctrl+s          # pause-output
type_statement 'a;'
wait_for '^reply a$'
settle
shot "$ARTEFACTS/paused.png"
[ "$(region_count "$ARTEFACTS/paused.png")" = 1 ] || fail "output appeared during the pause"
[ "$(replies)" = 1 ] || fail "the print was answered during the pause"

xdotool key ctrl+q          # resume-output
wait_for_regions 3          # input, its output, the next prompt
[ "$(replies)" = 2 ] || fail "the print was not answered after the pause"

xdotool key ctrl+s
type_statement 'b;'
wait_for '^reply b$'
settle
click_interrupt
wait_for '^SIGINT$' "$SIGNALS"
wait_for_regions 5          # the held output and the next prompt
echo "pause_test: ok"

#!/usr/bin/env bash
# Pause holds printed output back until it is released; Interrupt ends a
# pause and sends SIGINT to the kernel.
source "$(dirname "$0")/session_lib.sh"

start_display
start_session --echo "${BOUNDARIES[@]}"
wait_for_regions 1
replies() { grep -c '^reply' "$TRANSCRIPT" || true; }

xdotool key ctrl+s          # pause-output
type_statement 'a;'
wait_for '^reply a'
sleep 1
shot "$WORK/paused.png"
[ "$(region_count "$WORK/paused.png")" = 1 ] || fail "output appeared during the pause"
[ "$(replies)" = 1 ] || fail "the print was answered during the pause"

xdotool key ctrl+q          # resume-output
wait_for_regions 3          # input, its output, the next prompt
[ "$(replies)" = 2 ] || fail "the print was not answered after the pause"

xdotool key ctrl+s
type_statement 'b;'
wait_for '^reply b'
sleep 0.5
click_interrupt
wait_for '^INT$' "$SIGNALS"
wait_for_regions 5          # the pause ended: the output and the next prompt
echo PASS

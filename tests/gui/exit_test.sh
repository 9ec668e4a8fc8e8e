#!/usr/bin/env bash
# File > Exit works while the worksheet is busy: it asks first, and choosing
# Exit ends the program with status 0 and its kernel with it.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
start_xnyra <<'SCRIPT'
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
wait_viewable "$WIN"
choose "$WIN" 20 15 e
QUERY=$(find_window "Orvek Query")
screenshot "$QUERY" query
xdotool windowfocus --sync "$QUERY" key Return
for i in $(seq 50); do kill -0 "$XNYRA_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$XNYRA_PID" 2>/dev/null && fail "the program did not exit"
status=0
wait "$XNYRA_PID" || status=$?
[[ $status == 0 ]] || fail "exit status $status"
pgrep -f "okernel --timeout 20 --script $WORK/script" >/dev/null && fail "the kernel outlived the program"
echo "exit_test: ok"

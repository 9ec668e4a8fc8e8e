#!/usr/bin/env bash
# When the kernel's pipe closes, the "Error Dialog" with the kernel-death text
# appears once; after it is closed the worksheet stays up and the notice does
# not come back while the main loop keeps finding the pipe at its end.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
start_xnyra <<'SCRIPT'
wait 1
SCRIPT
WIN=$(find_window "Orvek Release 1")
DIALOG=$(find_window "Error Dialog")
settle 1
[[ $(count_windows "Error Dialog") == 1 ]] || fail "$(count_windows "Error Dialog") notices, not one"
screenshot "$DIALOG" notice
diff=$(differing_pixels notice "$GUI_TESTS/expected/notice.png")
[[ $diff == 0 ]] || fail "the notice differs from the kernel-death text in $diff pixels"

xdotool windowfocus --sync "$DIALOG" key Return
settle 1.5
[[ $(count_windows "Error Dialog") == 0 ]] || fail "the notice came back"
kill -0 "$XNYRA_PID" || fail "the worksheet ended with its kernel"
screenshot "$WIN" after
echo "obituary_test: ok"

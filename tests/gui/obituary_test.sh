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
wait_viewable "$DIALOG"
notice_shown() {
    screenshot "$DIALOG" notice
    [[ $(differing_pixels notice "$GUI_TESTS/expected/notice.png") == 0 ]]
}
wait_until notice_shown ||
    fail "the notice differs from the kernel-death text in $(differing_pixels notice "$GUI_TESTS/expected/notice.png") pixels"
[[ $(count_windows "Error Dialog") == 1 ]] || fail "$(count_windows "Error Dialog") notices, not one"

xdotool windowfocus --sync "$DIALOG" key Return
no_notice() { [[ $(count_windows "Error Dialog") == 0 ]]; }
wait_until no_notice || fail "the notice did not close"
# The main loop has gone on serving the window (the status bar appears on
# request) and the notice has not come back meanwhile.
read -r _ _ _ _ form_h _ <<<"$(window_tree "$WIN" | head -n 1)"
statusbar_shown() { [[ $(statusbar_state "$WIN") == "1 $form_h" ]]; }
choose "$WIN" 155 15 s
wait_until statusbar_shown || fail "the worksheet no longer serves its window"
[[ $(count_windows "Error Dialog") == 0 ]] || fail "the notice came back"
kill -0 "$XNYRA_PID" || fail "the worksheet ended with its kernel"
screenshot "$WIN" after
echo "obituary_test: ok"

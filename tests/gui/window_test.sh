#!/usr/bin/env bash
# The main window: its title, the menu bar and the button bar at the top, the
# status bar hidden until Show Status Bar, and the kernel's status request
# shown there as "%dK" and "%.1f sec".
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
start_xnyra <<'SCRIPT'
status 1234 2.5
parse
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
wait_prompt "$WIN"
screenshot "$WIN" start

# The form's children: depth, x, y, width, height, mapped.
tree=$(window_tree "$WIN")
read -r _ _ _ form_w form_h _ <<<"$(head -n 1 <<<"$tree")"
menubar=$(awk -v w="$form_w" '$1 == 1 && $3 == 0 && $4 == w && $5 >= 20 && $5 <= 40 && $6 == 1' <<<"$tree")
[[ -n $menubar ]] || fail "no menu bar across the top of the window"
menubar_h=$(awk '{print $5}' <<<"$menubar")
buttonbar=$(awk -v y="$menubar_h" -v w="$form_w" '$1 == 1 && $3 == y && $4 == w && $6 == 1' <<<"$tree")
[[ -n $buttonbar ]] || fail "no button bar below the menu bar"
[[ $(statusbar_state "$WIN") == "0 "* ]] || fail "the status bar is not hidden at start-up"

# Options > Show Status Bar: the bar appears at the bottom of the window.
choose "$WIN" 155 15 s
screenshot "$WIN" status
[[ $(statusbar_state "$WIN") == "1 $form_h" ]] || fail "the status bar did not appear at the bottom"

# The kernel's memory and time, cut from the bottom left of the window.
crop status "312x28+0+$((form_h - 28))" status-kernel
diff=$(differing_pixels status-kernel "$GUI_TESTS/expected/status-kernel.png")
[[ $diff == 0 ]] || fail "the status bar differs from \"1234K\" and \"2.5 sec\" in $diff pixels"
echo "window_test: ok"

#!/usr/bin/env bash
# While the worksheet is busy (here: before the kernel's first prompt) the
# menu refuses its commands with the bell, except those allowed while the
# kernel computes (the option toggles among them); afterwards they run.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
start_bell_probe

# The kernel starts only when the test opens the gate: until then the
# worksheet is busy.
KERNEL_WRAPPER="bash $GUI_TESTS/kernel_gate.sh $WORK/gate"
start_xnyra <<'SCRIPT'
parse
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
wait_viewable "$WIN"
read -r _ _ _ _ form_h _ <<<"$(window_tree "$WIN" | head -n 1)"

# Options > Show Status Bar is allowed while busy.
statusbar_shown() { [[ $(statusbar_state "$WIN") == "1 $form_h" ]]; }
choose "$WIN" 155 15 s
wait_until statusbar_shown || fail "Show Status Bar was refused while busy"
[[ $(bells) == 0 ]] || fail "an allowed command rang the bell"

# View > Display Region Boundaries is refused while busy.
choose "$WIN" 102 15 s
wait_until bells_are 1 || fail "a command refused while busy rang the bell $(bells) times, not once"
screenshot "$WIN" refused
colours=$(convert "$ARTEFACTS/refused.png" -crop 600x30+5+80 +repage -format %k info:)
[[ $colours == 1 ]] || fail "a prompt was shown while the worksheet was busy"

# Once the prompt is there the same command runs.  It shows nothing with a
# single region: hiding the status bar afterwards shows that the worksheet
# has handled it (its bell, had it rung one, would have come first).
touch "$WORK/gate"
wait_prompt "$WIN"
choose "$WIN" 102 15 s
statusbar_hidden() { [[ $(statusbar_state "$WIN") == "0 "* ]]; }
choose "$WIN" 155 15 s
wait_until statusbar_hidden || fail "Show Status Bar did not hide the bar again"
settle
screenshot "$WIN" after-prompt
[[ $(bells) == 1 ]] || fail "the command was refused after the prompt"
echo "busy_test: ok"

#!/usr/bin/env bash
# While the worksheet is busy (here: before the kernel's first prompt) the
# menu refuses its commands with the bell, except those allowed while the
# kernel computes (the option toggles among them); afterwards they run.
source "$(dirname "$0")/xvfb_lib.sh"
start_xvfb
"$BUILD/tests/xprobe" bells >"$WORK/bells" &
BACKGROUND_PIDS+=($!)
for i in $(seq 50); do grep -q ready "$WORK/bells" && break; sleep 0.1; done
bells() { grep -c '^bell$' "$WORK/bells" || true; }

start_xnyra <<'SCRIPT'
wait 10
parse
wait 30
SCRIPT
WIN=$(find_window "Orvek Release 1")
settle
read -r _ _ _ _ form_h _ <<<"$(window_tree "$WIN" | head -n 1)"

# Options > Show Status Bar is allowed while busy.
choose "$WIN" 155 15 s
[[ $(statusbar_state "$WIN") == "1 $form_h" ]] || fail "Show Status Bar was refused while busy"
[[ $(bells) == 0 ]] || fail "an allowed command rang the bell"

# View > Display Region Boundaries is refused while busy.
choose "$WIN" 102 15 s
[[ $(bells) == 1 ]] || fail "a command refused while busy rang the bell $(bells) times, not once"
screenshot "$WIN" refused
colours=$(convert "$ARTEFACTS/refused.png" -crop 600x30+5+80 +repage -format %k info:)
[[ $colours == 1 ]] || fail "the first prompt came before the refusal was checked"

# Once the prompt is there the same command runs.
wait_prompt "$WIN"
choose "$WIN" 102 15 s
[[ $(bells) == 1 ]] || fail "the command was refused after the prompt"
screenshot "$WIN" after-prompt
echo "busy_test: ok"

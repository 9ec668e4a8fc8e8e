#!/usr/bin/env bash
# The default key bindings of the canvas.  Each row types a statement, moves
# or edits with the keys under test, types the marker Z where the cursor then
# is, and executes the statement: the kernel receives the text as it ended.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# keys before the test (typed text is "ab+cd"), keys under test, text sent
rows=(
  "|Left|ab+cZd"
  "|ctrl+b|ab+cZd"
  "Home|ctrl+f|aZb+cd"
  "Home|Right|aZb+cd"
  "|ctrl+a|Zab+cd"
  "Home|ctrl+e|ab+cdZ"
  "Home|End|ab+cdZ"
  "|Home|Zab+cd"
  "|BackSpace|ab+cZ"
  "|ctrl+h|ab+cZ"
  "Home|ctrl+d|Zb+cd"
  "Home|Delete|Zb+cd"
  "Home Right|ctrl+k|aZ"
  "|ctrl+u|Z"
  "Left|shift+Left shift+Left|abZd"
  "Home|shift+Right shift+Right|Z+cd"
  "Left|shift+ctrl+Left|Zd"
)
for _ in "${rows[@]}" last; do echo parse; done >"$WORK/keys-script"
start_session <"$WORK/keys-script"
wait_for_prompt

n=0
for row in "${rows[@]}"; do
  IFS='|' read -r before keys want <<<"$row"
  n=$((n + 1))
  xdotool type --delay 20 'ab+cd'
  [ -n "$before" ] && xdotool key --delay 20 $before
  xdotool key --delay 20 $keys
  xdotool type --delay 20 Z
  xdotool key End   # the statement's end: the terminator goes there
  xdotool type --delay 20 ';'
  xdotool key Return
  wait_until eval '[ "$(grep -c "^reply" "$TRANSCRIPT")" -ge $n ]' || fail "row $n ($keys): nothing was sent"
  got=$(grep '^reply' "$TRANSCRIPT" | sed -n "${n}p")
  [ "$got" = "reply $want" ] || fail "keys '$keys' after '$before': sent '${got#reply }', want '$want'"
  settle
done
echo "keys_test: ok"

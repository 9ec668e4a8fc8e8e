#!/usr/bin/env bash
# The canvasTranslations resource: a user binding for a key the defaults
# bind replaces the default; keys the user does not bind keep theirs.  The
# actions without a default binding work when bound (insert-text with its
# parameter, nothing without one).  Rows as in keys_test.sh.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# text typed | setup keys | keys under test | text sent
rows=(
  "ab+cd|Home|ctrl+k|qZab+cd"       # Ctrl+K now inserts "q"
  "ab+cd||ctrl+j|Z"                 # Ctrl+J selects to the region's start
  "ab+cd|Home|ctrl+e|ab+cdZ"        # Ctrl+E keeps its default
  "ab+cd|Left|ctrl+l|ab+cZd"        # insert-text() inserts nothing
)
for _ in "${rows[@]}" last; do echo parse; done >"$WORK/script-rows"
start_session 'Orvek.canvasTranslations: Ctrl<Key>k: insert-text(q)\n\
  Ctrl<Key>j: cursor-to-region-start(select)\n\
  Ctrl<Key>l: insert-text()' <"$WORK/script-rows"
wait_for_prompt

n=0
for row in "${rows[@]}"; do
  IFS='|' read -r typed before keys want <<<"$row"
  n=$((n + 1))
  xdotool type --delay 20 "$typed"
  [ -n "$before" ] && xdotool key --delay 20 $before
  xdotool key --delay 20 $keys
  xdotool type --delay 20 Z
  xdotool key End
  xdotool type --delay 20 ';'
  xdotool key Return
  wait_until eval "[ \"\$(grep -c '^reply' \"\$TRANSCRIPT\")\" -ge $n ]" || fail "row $n ($keys): nothing was sent"
  got=$(grep '^reply' "$TRANSCRIPT" | sed -n "${n}p")
  [ "$got" = "reply $want" ] || fail "row $n: keys '$keys' after '$typed' and '$before': sent '${got#reply }', want '$want'"
  settle
done
echo "translations_test: ok"

#!/usr/bin/env bash
# The default key and button bindings of the canvas inside one input region.
# Each row types a text, moves or edits with the setup keys and then with the
# keys under test, types the marker Z where the cursor then is, and executes
# the statement: the kernel receives the text as it ended (the one-line form
# of what was parsed: newlines and redundant parentheses do not show).
# Bindings that move between regions are in region_keys_test.sh.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# text typed | setup keys | keys under test | text sent
# Keys are xdotool key names; click:left and click:right press button 1 on
# the region's line, on its prompt or far right of its text; shift+click:
# and click3: are Shift with button 1 and button 3 there.
rows=(
  "ab+cd||Left|ab+cZd"
  "ab+cd||ctrl+b|ab+cZd"
  "ab+cd|Home|ctrl+f|aZb+cd"
  "ab+cd|Home|Right|aZb+cd"
  "ab+cd||ctrl+a|Zab+cd"
  "ab+cd|Home|ctrl+e|ab+cdZ"
  "ab+cd|Home|End|ab+cdZ"
  "ab+cd||Home|Zab+cd"
  "ab+cd||ctrl+Left|Zab+cd"
  "ab+cd|Home|ctrl+Right|ab+cdZ"
  "ab+cd||BackSpace|ab+cZ"
  "ab+cd||ctrl+h|ab+cZ"
  "ab+cd|Home|ctrl+d|Zb+cd"
  "ab+cd|Home|Delete|Zb+cd"
  "ab+cd|Home Right|ctrl+k|aZ"
  "ab+cd||ctrl+u|Z"
  "ab+cd|Left|ctrl+w|ab+cZd"                       # other Control keys insert nothing
  # Selections: the marker replaces the selected bytes.
  "ab+cd|Left|shift+Left shift+Left|abZd"
  "ab+cd||shift+Left shift+Left|ab+Z"              # started at the end of the text
  "ab+cd|Home|shift+Right shift+Right|Z+cd"
  "ab+cd|Left|shift+ctrl+Left|Zd"
  "ab+cd|Home Right|shift+ctrl+Right|aZ"
  "ab+cd|Home Right Right shift+Right shift+Right|Delete Right|abdZ"  # Delete takes the selection
  # Two display lines: "ab+", a newline, "cd"; the cursor at the end.
  "ab+|shift+Return c d|Up|abZ+cd"
  "ab+|shift+Return c d|ctrl+p|abZ+cd"
  "ab+|shift+Return c d Up Left|Down|ab+cZd"
  "ab+|shift+Return c d Up Left|ctrl+n|ab+cZd"
  "ab+|shift+Return c d|ctrl+a|ab+Zcd"             # the display line's start
  "ab+|shift+Return c d|Home|Zab+cd"               # the region's start
  "ab|shift+Return plus c d Up Home|ctrl+e|abZ+cd"  # before the newline
  "ab+|shift+Return c d|shift+Up|abZ"
  "ab+|shift+Return c d Up Left|shift+Down|aZd"
  "ab+cd|Left Left|shift+Return Up|Zab+cd"         # a newline: Up stays in the region
  "ab+cd|Left Left|ctrl+m Up|Zab+cd"
  # Matching brackets: the partner across a nested pair, or the nearest bracket.
  "f((a)+b)|Home Right|ctrl+5|f(a+bZ)"
  "f((a)+b)|Left|ctrl+5|fZ(a+b)"
  "f((a)+b)|Left Left Left|ctrl+5|f(aZ+b)"
  # Buttons.
  "ab+cd|Home|click:right|ab+cdZ"
  "ab+cd||click:left|Zab+cd"
  "ab+cd||click:left shift+click:right|Z"
  "ab+cd||click:right shift+click:left|Z"
  "ab+cd||click:left click3:right|Z"
)
for _ in "${rows[@]}" last; do echo parse; done >"$WORK/keys-script"
start_session <"$WORK/keys-script"
wait_for_prompt

# The canvas y of the middle of the cursor's line: the cursor is the longest
# vertical run of ink (as high as the line, taller than any glyph); the
# lowest such run, as the cursor is in the newest region.
line_y() {
  shot "$WORK/line.png"
  # Transposed, each row of the image is a column of the canvas.
  convert "$WORK/line.png" -transpose -depth 8 ppm:- | "$BUILD/tests/xprobe" dark-rows sum | awk '
    $4 > best || ($4 == best && $5 > bottom) { best = $4; bottom = $5 }
    END { print bottom - int(best / 2) }'
}

# Presses the keys and buttons of a row, one token after the other.
press() {
  local token y button
  for token in $1; do
    case $token in
      click:* | shift+click:* | click3:*)
        y=$(line_y)
        local where=${token#*:} x=2
        [ "$where" = right ] && x=$(( $(canvas_geometry | cut -dx -f1) - 20 ))
        button=1
        [[ $token == click3:* ]] && button=3
        if [[ $token == shift+* ]]; then
          xdotool keydown shift
          click_at "$x" "$y" "$button"
          xdotool keyup shift
        else
          click_at "$x" "$y" "$button"
        fi
        ;;
      *) xdotool key --delay 20 "$token" ;;
    esac
  done
}
click_at() {
  local geo
  geo=$(canvas_geometry)
  xdotool mousemove $(( $(echo "$geo" | cut -d+ -f2) + $1 )) $(( $(echo "$geo" | cut -d+ -f3) + $2 )) click "$3"
  settle
}

n=0
for row in "${rows[@]}"; do
  IFS='|' read -r typed before keys want <<<"$row"
  n=$((n + 1))
  xdotool type --delay 20 "$typed"
  press "$before"
  press "$keys"
  xdotool type --delay 20 Z
  xdotool key End   # the statement's end: the terminator goes there
  xdotool type --delay 20 ';'
  xdotool key Return
  wait_until eval '[ "$(grep -c "^reply" "$TRANSCRIPT")" -ge $n ]' || fail "row $n ($keys): nothing was sent"
  got=$(grep '^reply' "$TRANSCRIPT" | sed -n "${n}p")
  [ "$got" = "reply $want" ] || fail "row $n: keys '$keys' after '$typed' and '$before': sent '${got#reply }', want '$want'"
  settle
done
echo "keys_test: ok"

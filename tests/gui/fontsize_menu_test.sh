#!/usr/bin/env bash
# Options > Output Fontsize and the View > Reformat items: a new size applies
# to what is shown only once it is reformatted (the cursor region, or the
# whole worksheet); the submenu can be opened only while the output mode is
# Hi-res Print.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
parse
send print(a^2+b/c)
parse
wait 30
SCRIPT
wait_for_prompt
type_statement 'a;'
wait_for_bands 3   # the input, the typeset result, the next prompt
settle
base=$(posted_menus)

# Rows of the canvas holding black ink (prompts and the typeset result; the
# input's text is red), with the cursor on the last prompt's line.
ink_rows() {
  xdotool key ctrl+Down
  settle
  shot "$WORK/ink.png"
  convert "$WORK/ink.png" -separate -evaluate-sequence Max -threshold 39% -negate \
    -scale "1x$(identify -format %h "$WORK/ink.png")!" -depth 16 txt:- |
    awk -F'[ ,:()]+' 'NR > 1 && $3 > 0 { n++ } END { print n + 0 }'
}
# Types the mnemonics $2... into menu $1; the last one chooses an item.
pick() {
  local menu=$1
  shift
  post_menu "$menu"
  xdotool key --delay 100 "$@"
  wait_until menus_are "$base" || fail "the items $* of menu $menu did not close the menu"
  settle
}
# Whether the Options menu's Output Fontsize submenu opens by its mnemonic.
fontsize_opens() {
  local opened=1
  post_menu o
  xdotool key f
  wait_until menus_above $((base + 1)) || opened=0
  # Escape closes one menu at a time; none may reach the canvas.
  while menus_above "$base"; do
    local before
    before=$(posted_menus)
    xdotool key Escape
    wait_until eval '[ "$(posted_menus)" -lt '"$before"' ]' || fail "Escape did not close a menu"
  done
  settle
  return $((1 - opened))
}

medium=$(ink_rows)
pick o f s   # Small
[ "$(ink_rows)" = "$medium" ] || fail "choosing Small changed what is shown before a reformat"
xdotool key Up   # the cursor into the result
settle
pick v r     # Reformat Cursor Region
small=$(ink_rows)
[ "$small" -lt "$medium" ] || fail "Reformat Cursor Region at Small left the result $small rows high (Medium: $medium)"
pick o f m   # Medium
pick v e     # Reformat Worksheet (the cursor is on the last prompt)
wait_until eval '[ "$(ink_rows)" = "$medium" ]' || fail "Reformat Worksheet at Medium gave $(ink_rows) rows, not $medium"

fontsize_opens || fail "the Output Fontsize submenu did not open in Hi-res Print"
pick o o l   # Line Print
fontsize_opens && fail "the Output Fontsize submenu opened in Line Print"
pick o o h   # Hi-res Print
fontsize_opens || fail "the Output Fontsize submenu did not open again after Hi-res Print"
echo "fontsize_menu_test: ok"

#!/usr/bin/env bash
# Options > Change Fonts: the font selector opens from its menu items;
# Cancel changes nothing; a font typed into it and applied with OK shows in
# the cursor region, is written into the saved worksheet and comes back when
# the worksheet is opened again and saved once more; OK after the worksheet
# was emptied under the selector keeps the program running.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
{
  echo parse
  for _ in $(seq 20); do echo parse; done
  echo 'wait 30'
} >"$WORK/font-script"
start_session <"$WORK/font-script"
wait_for_prompt
type_statement 'a;'
wait_for '^reply a'
xdotool key Up
settle

FONT='-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1'
diffpix() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
saved() { [ -f "$1" ] && tr -d '\n' <"$1" | sed 's/\\+//g'; }
menu() { menu_by_keys "$@"; }
# Options > Change Fonts > the item with mnemonic $1.
font_menu() {
  local before
  xdotool mousemove 600 600
  before=$(posted_menus)
  xdotool mousemove --window "$WID" 155 15 click 1
  wait_until menus_above "$before" || fail "the Options menu did not open"
  xdotool key c
  wait_until menus_above $((before + 1)) || fail "the Change Fonts menu did not open"
  xdotool key "$1"
  wait_until menus_are "$before" || fail "the menus did not close"
}
# Opens the cursor region's font selector and types $1 into its name field
# (Return applies it); the selector stays up, its window in $dialog.
region_font() {
  font_menu c
  dialog=$(find_window 'Current Region Font Selection')
  xdotool windowfocus --sync "$dialog"
  xdotool mousemove --window "$dialog" 200 12 click 1
  xdotool key End
  xdotool key --repeat 120 --delay 1 BackSpace
  xdotool type --delay 5 -- "$1"
  xdotool key Return
  settle
}
answer_dialog() {
  local dialog
  dialog=$(find_window "$1")
  xdotool windowfocus --sync "$dialog"
  xdotool key End
  xdotool key --repeat 200 --delay 1 BackSpace
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_until gone "$1" || fail "$1 stayed up"
}

shot "$WORK/before.png"
# The default input font's selector, cancelled.
font_menu i
screenshot "$(find_window 'Input Font Selection')" input-font
press_button 'Input Font Selection' 2
settle
shot "$WORK/cancelled.png"
[ "$(diffpix "$WORK/before.png" "$WORK/cancelled.png")" -lt 50 ] || fail "Cancel changed the canvas"

# The cursor region's font: typed, applied, OK.
region_font "$FONT"
screenshot "$dialog" region-font
press_button 'Current Region Font Selection' 1
settle
shot "$ARTEFACTS/changed.png"
[ "$(diffpix "$WORK/before.png" "$ARTEFACTS/changed.png")" -gt 20 ] || fail "the region does not show the new font"

# A name that loads no font leaves the selector without one: OK then keeps
# the region's font (no font of an empty name, no substitute, no error).
region_font 'no-such-font-here'
press_button 'Current Region Font Selection' 1
settle
[ "$(shown 'Error Dialog')" = 0 ] || fail "OK without a font reported an error"
shot "$WORK/kept.png"
[ "$(diffpix "$ARTEFACTS/changed.png" "$WORK/kept.png")" -lt 50 ] || fail "OK without a font changed the region"

menu f a
answer_dialog 'Save Session' "$WORK/fonts"
wait_until eval 'saved "$WORK/fonts.qs" | grep -q -- "$FONT"'  || fail "the saved worksheet has no record of the font"
saved "$WORK/fonts.qs" | grep -q '{FONT [0-9]* ""' && fail "a font of an empty name was saved"

menu f o
answer_dialog 'Load Session' "$WORK/fonts.qs"
settle
shot "$ARTEFACTS/loaded.png"
menu f a
answer_dialog 'Save Session' "$WORK/again"
wait_until eval 'saved "$WORK/again.qs" | grep -q -- "$FONT"'  || fail "the font did not survive a load"

# The worksheet emptied while the selector is up (a Control-click on
# Interrupt ends the busy state, File > New then runs): OK gives the new font
# to no region, and the worksheet carries on with its next prompt.
xdotool key ctrl+Down
settle
region_font "$FONT"
# Without a window manager the selector covers the main window's bars.
xdotool windowmove "$dialog" 350 250
settle
xdotool mousemove --window "$WID" 148 52 keydown ctrl click 1 keyup ctrl
settle
menu f n
xdotool windowfocus --sync "$(find_window 'Orvek Query')" key Return
wait_until gone 'Orvek Query' || fail "the New query stayed up"
settle
press_button 'Current Region Font Selection' 1
kill -0 "$XNYRA_PID" 2>/dev/null || fail "OK after New ended the program"
wait_for_prompt
echo "fontselect_test: ok"

#!/usr/bin/env bash
# The Help menu: the browser and the keyword search open over the index file
# the helpIndexFile resource names, and close; choosing a topic in the
# browser sends its help statement to the kernel; an index with errors
# reports them in the error dialog; the file dialog's Help button shows the
# help text of the command that opened it.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

INDEX=$WORK/orvek.hlp
printf 'Library\\library\\The library\n\tsin\\sin\\The sine\\trig\n\tcos\\cos\\The cosine\nSyntax\\syntax\\How statements look\n' >"$INDEX"
{
  echo parse
  for _ in $(seq 10); do echo parse; done
  echo 'wait 30'
} >"$WORK/help-script"
start_session "Orvek.helpIndexFile: $INDEX" 'Orvek.saveHelp: Saving a worksheet' \
  'Orvek.openHelp: Loading a worksheet' <"$WORK/help-script"
wait_for_prompt

# The Help menu sits at the right end of the bar.
help_x() { read -r w _ < <(window_size "$WID"); echo $((w - 25)); }

menu_item "$(help_x)" b
browser=$(find_window 'Orvek Help Browser')
screenshot "$browser" browser
read -r bw bh < <(window_size "$browser")
# Double click on the first topic of the first list asks for its help.
xdotool mousemove --window "$browser" 30 66 click --repeat 2 --delay 80 1
wait_for 'library'
# Close is the second of the two buttons at the foot.
xdotool mousemove --window "$browser" $((bw * 3 / 4)) $((bh - 15)) click 1
wait_until gone 'Orvek Help Browser' || fail "Close left the browser up"

menu_item "$(help_x)" s
search=$(find_window 'Orvek Keyword Search')
xdotool windowfocus --sync "$search"
xdotool type --delay 10 'SINE'
xdotool key Return
settle
screenshot "$search" keysearch
read -r sw sh < <(window_size "$search")
xdotool mousemove --window "$search" $((sw * 5 / 6)) $((sh - 15)) click 1
wait_until gone 'Orvek Keyword Search' || fail "Close left the keyword search up"

# File > Save As, then File > Open: Help (the last of the bottom row's four
# buttons) opens one help window each time, the second for the new command.
help_windows() { shown 'Orvek Help'; }
file_help() {
  local dialog width height
  menu_by_keys f "$1"
  dialog=$(find_window "$2")
  read -r width height < <(window_size "$dialog")
  xdotool mousemove --sync --window "$dialog" $((width * 7 / 8)) $((height - 24)) click 1
  wait_until test_help_windows "$3" || fail "Help in \"$2\" gave $(help_windows) help windows"
  xdotool mousemove --sync --window "$dialog" $((width * 5 / 8)) $((height - 24)) click 1
  wait_until gone "$2" || fail "Cancel left \"$2\" up"
}
test_help_windows() { [[ $(help_windows) == "$1" ]]; }
file_help a 'Save Session' 1
file_help o 'Load Session' 2
settle
[[ $(help_windows) == 2 ]] || fail "a help callback of the earlier command stayed attached"
end_session

# An index with errors: its messages in the error dialog, one after another.
printf '\tsin\\sin\\The sine\nLibrary\\library\n' >"$INDEX"
start_session "Orvek.helpIndexFile: $INDEX" <"$WORK/help-script"
wait_for_prompt
menu_item "$(help_x)" b
find_window 'Error Dialog' >/dev/null

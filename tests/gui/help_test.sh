#!/usr/bin/env bash
# The Help menu: the browser and the keyword search open over the index file
# the helpIndexFile resource names, and close; choosing a topic in the
# browser sends its help statement to the kernel; an index with errors
# reports them in the error dialog.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

INDEX=$WORK/orvek.hlp
printf 'Library\\library\\The library\n\tsin\\sin\\The sine\\trig\n\tcos\\cos\\The cosine\nSyntax\\syntax\\How statements look\n' >"$INDEX"
{
  echo parse
  for _ in $(seq 10); do echo parse; done
  echo 'wait 30'
} >"$WORK/help-script"
start_session "Orvek.helpIndexFile: $INDEX" <"$WORK/help-script"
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
end_session

# An index with errors: its messages in the error dialog, one after another.
printf '\tsin\\sin\\The sine\nLibrary\\library\n' >"$INDEX"
start_session "Orvek.helpIndexFile: $INDEX" <"$WORK/help-script"
wait_for_prompt
menu_item "$(help_x)" b
find_window 'Error Dialog' >/dev/null

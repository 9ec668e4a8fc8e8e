#!/usr/bin/env bash
# File > Print ... and File > Export as LaTeX ... to a FIFO that nobody reads:
# the open is refused at once with the file error dialog, and the worksheet
# goes on answering (an open that waited for a reader held the program).
source "$(dirname "$0")/session_lib.sh"
start_xvfb

cd "$WORK"
mkfifo "$WORK/session.ps" "$WORK/sheet.tex"
printf 'parse\nsend print(f(x))\nparse\nparse\nwait 30\n' >"$WORK/fifo-script"
start_session "$BOUNDARY" <"$WORK/fifo-script"
wait_for_regions 1
type_statement 'b:=2;'
wait_for '^reply b := 2'
wait_for_regions 3

# Waits for the file error dialog naming the operation and closes it.
refused() {
  local dialog
  dialog=$(find_window 'File Error Dialog')
  wait_viewable "$dialog"
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_until gone 'File Error Dialog' || fail "the file error dialog of $1 stayed up"
  settle
}

# The default print file is session.ps in the working folder: the FIFO.
menu_item 20 p
press_button 'Page Setup Dialog' 1
refused Print
[ -p "$WORK/session.ps" ] || fail "Print replaced the FIFO"

menu_item 20 l
dialog=$(find_window 'LaTeX Setup')
xdotool windowfocus --sync "$dialog"
xdotool key End
xdotool key --repeat 120 --delay 1 BackSpace
xdotool type --delay 10 "$WORK/sheet.tex"
press_button 'LaTeX Setup' 1
refused 'LaTeX export'
[ -p "$WORK/sheet.tex" ] || fail "LaTeX export replaced the FIFO"

# The worksheet still takes statements.
type_statement 'c;'
wait_for '^reply c$'
echo "fifo_outputs_test: ok"

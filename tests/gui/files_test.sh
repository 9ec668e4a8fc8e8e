#!/usr/bin/env bash
# The session commands from their menu items: Save As through the file
# dialog (with the kernel's state, into a folder whose name holds a back
# quote), Cancel changing nothing, Open of the saved file, Export and Import
# of plain text, Include, Execute Worksheet and New.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

DIR="$WORK/we\`ird"
mkdir -p "$DIR"
{
  printf 'parse\nsend print(a+1)\n'
  for _ in $(seq 24); do echo parse; done
  echo 'wait 30'
} >"$WORK/files-script"
start_session "$BOUNDARY" 'Orvek*saveoption.set: true' 'Orvek*loadoption.set: true' \
  'Orvek*importoption.set: true' <"$WORK/files-script"
wait_for_regions 1

type_statement 'a:=1;'
wait_for '^reply a := 1'
wait_for_regions 3


replies() { grep -c '^reply' "$TRANSCRIPT"; }
# The saved text of a worksheet file: strings may break at any line end.
saved() { tr -d '\n' <"$1" | sed 's/\\+//g'; }
has_input() { saved "$DIR/ws.qs" | grep -q "$1"; }
# Whether worksheet file $1 is written to its end record.
saved_whole() { [ -s "$1" ] && saved "$1" | grep -q '{END}$'; }

# Types a path into the file dialog titled $1 and presses its OK button
# (Return in the selection field).
answer_dialog() {
  local dialog
  dialog=$(find_window "$1")
  xdotool windowfocus --sync "$dialog"
  settle
  # The selection field holds the folder: erased, then the path typed.
  xdotool key End
  xdotool key --repeat 200 --delay 1 BackSpace
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_until gone "$1" || fail "the dialog $1 stayed up"
  settle
}

# File > Save As: the dialog, the file, the title, and the state statement
# with the back quote of the folder's name doubled.
menu_item 20 a
screenshot "$(find_window 'Save Session')" save-dialog
answer_dialog 'Save Session' "$DIR/ws"
wait_until test -s "$DIR/ws.qs" || fail "Save As wrote no file"
head -c 40 "$DIR/ws.qs" | grep -q '^{VERSION 1 0 "X11/Motif" "1.0"}' || fail "not a worksheet file"
wait_for "^reply save $WORK/we\`ird/ws.q$"
find_window 'Orvek -- ws.qs' >/dev/null

# File > Open and Cancel: nothing changes.
before=$(replies)
menu_item 20 o
dialog=$(find_window 'Load Session')
read -r width height < <(window_size "$dialog")
# The buttons Load, Filter, Cancel, Help share the bottom row.
xdotool mousemove --sync --window "$dialog" $((width * 5 / 8)) $((height - 24)) click 1
wait_until gone 'Load Session' || fail "Cancel left the dialog up"
[ "$(replies)" = "$before" ] || fail "Cancel sent something to the kernel"
find_window 'Orvek -- ws.qs' >/dev/null

# Save (the worksheet has a name: no dialog) after a change, then Open it
# again with the kernel's state: its .q file exists now.
type_statement 'b:=2;'
wait_for '^reply b := 2'
menu_item 20 s
wait_until has_input 'b:=2;' || fail "Save did not write the new input"
[ "$(shown 'Save Session')" = 0 ] || fail "Save asked for a name"
: >"$DIR/ws.q"
menu_item 20 o
answer_dialog 'Load Session' "$DIR/ws.qs"
wait_for '^reply restart'
wait_for "^reply read $WORK/we\`ird/ws.q$"
wait_for_regions 4
shot "$ARTEFACTS/loaded.png"

# Export as Text, then Import it: the inputs come back after the cursor.
menu_item 20 x
answer_dialog 'Export Session as Text' "$WORK/plain.txt"
# (the output as its character picture, centred in the window's width)
wait_until test -s "$WORK/plain.txt" || fail "Export as Text wrote no file"
[ "$(grep -v '^ *$' "$WORK/plain.txt" | sed 's/^ *a + 1$/a + 1/' | tr '\n' /)" = "> a:=1;/a + 1/> b:=2;/> /" ] ||
  fail "export wrote: $(cat "$WORK/plain.txt")"
# Exporting onto it again asks first; the default answer keeps the file.
echo kept >"$WORK/plain2.txt"
menu_item 20 x
answer_dialog 'Export Session as Text' "$WORK/plain2.txt"
xdotool windowfocus --sync "$(find_window 'Orvek Query')" key Return
wait_until gone 'Orvek Query' || fail "the query stayed up"
settle
[ "$(cat "$WORK/plain2.txt")" = kept ] || fail "export replaced a file without asking"
{
  cat "$WORK/plain.txt"
  printf '# a note\n%s\n' "$(printf -- '-%.0s' $(seq 80))"
} >"$WORK/import.txt"
menu_item 20 i
answer_dialog 'Import Text Session' "$WORK/import.txt"
# 9 regions; the separator's rule and its own boundary read as two more.
wait_for_regions 11
shot "$ARTEFACTS/imported.png"

# View > Execute Worksheet: every input goes to the kernel again, in order
# (the empty one sends only a line end).
before=$(replies)
menu_item 102 x
for _ in $(seq 100); do
  [ "$(replies)" -ge $((before + 4)) ] && break
  sleep 0.1
done
[ "$(grep '^reply' "$TRANSCRIPT" | tail -n 4 | tr '\n' /)" = "reply a := 1/reply a := 1/reply b := 2/reply b := 2/" ] ||
  fail "Execute Worksheet sent: $(grep '^reply' "$TRANSCRIPT" | tail -n 4)"

# Include: the file's text goes into the cursor region; Save (no dialog:
# the worksheet has its name) keeps it.
printf 'included text' >"$WORK/include.txt"
settle  # the execution's last prompt: the worksheet is no longer busy
menu_item 20 c
answer_dialog 'Read File Into Region' "$WORK/include.txt"
wait_until gone 'Read File Into Region' || fail "the include dialog stayed up"
settle
shot "$ARTEFACTS/included.png"
menu_item 20 s
wait_until has_input 'included text' || fail "the included text is not in the worksheet"

# File > New asks, then empties the worksheet and restarts the kernel.
menu_item 20 n
query=$(find_window "Orvek Query")
screenshot "$query" new-query
xdotool windowfocus --sync "$query" key Return
wait_until gone 'Orvek Query' || fail "the query stayed up"
settle
screenshot "$WID" after-new
for _ in $(seq 100); do
  [ "$(grep -c '^reply restart' "$TRANSCRIPT")" = 2 ] && break
  sleep 0.1
done
[ "$(grep -c '^reply restart' "$TRANSCRIPT")" = 2 ] || fail "New did not restart the kernel"
find_window 'Orvek Release 1' >/dev/null
wait_for_regions 1
end_session

# A worksheet loaded and saved again by a fresh process gives the same
# bytes: the one saved above (inputs, an output, a comment, a separator),
# and the same with a picture added.
load_and_save() {
  printf 'parse\nparse\nparse\nwait 30\n' >"$WORK/again-script"
  start_session "$BOUNDARY" <"$WORK/again-script"
  wait_for_regions 1
  menu_item 20 o
  answer_dialog 'Load Session' "$1"
  wait_for '^reply restart'
  menu_item 20 a
  answer_dialog 'Save Session' "$2"
  wait_until saved_whole "$2" || fail "no whole file saved from $1"
  end_session
}
load_and_save "$DIR/ws.qs" "$WORK/again.qs"
cmp "$DIR/ws.qs" "$WORK/again.qs" || fail "the worksheet changed in a load and save: $(diff "$DIR/ws.qs" "$WORK/again.qs")"
saved "$WORK/again.qs" | grep -q '{COM_R' && saved "$WORK/again.qs" | grep -q '{SEP_R' || fail "comment or separator missing"
perl -0pe 's/\}(\s*)\{END\}\s*$/{GRH_R 99 0{RASTER 10 2 1 2 0102FF80}}}{END}\n/' "$DIR/ws.qs" >"$WORK/picture.qs"
load_and_save "$WORK/picture.qs" "$WORK/picture1.qs"
load_and_save "$WORK/picture1.qs" "$WORK/picture2.qs"
saved "$WORK/picture1.qs" | grep -q '{GRH_R [0-9]* 0{RASTER 10 2 1 2 0102FF80}}' ||
  fail "the picture was not saved: $(cat "$WORK/picture1.qs")"
cmp "$WORK/picture1.qs" "$WORK/picture2.qs" || fail "a worksheet with a picture changed in a load and save"
echo "files_test: ok"

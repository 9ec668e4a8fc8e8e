#!/usr/bin/env bash
# Selection transfer with other clients: a selected text is PRIMARY (all of
# it) and cut buffer 0 (its first 512 bytes); Copy puts it on the clipboard;
# text that xclip offers on PRIMARY and on the clipboard is pasted at the
# cursor; a PRIMARY owner that never answers ends the paste with a message;
# with no owner at all the middle button pastes cut buffer 0.  An ended
# selection is still delivered as PRIMARY; File > New gives it up.  PRIMARY
# is given as STRING only.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session 'Orvek*selectionTimeout: 1500' <<'SCRIPT'
parse
parse
SCRIPT
wait_for_prompt

# 2,000 bytes: a+a+...+a (999 names and 998 signs) and two more names.
text=$(printf 'a+%.0s' $(seq 999))bb
[ ${#text} = 2000 ] || fail "fixture is ${#text} bytes"

# Pasted from PRIMARY with the middle button, while xclip owns it.
printf '%s' "$text" | xclip -quiet -selection primary -t STRING &
BACKGROUND_PIDS+=($!)
owned_by_other() { xclip -o -selection primary -t STRING 2>/dev/null | grep -q bb; }
wait_until owned_by_other || fail "xclip does not own PRIMARY"
canvas_click() {
  local geo; geo=$(canvas_geometry)
  xdotool mousemove $(( $(echo "$geo" | cut -d+ -f2) + 200 )) $(( $(echo "$geo" | cut -d+ -f3) + 6 )) click $1
}
canvas_click 2
settle
shot "$ARTEFACTS/pasted.png"

# The whole text, by a double click.
canvas_click "--repeat 2 1"
settle
shot "$ARTEFACTS/selected.png"
primary_is_text() { [ "$(xclip -o -selection primary -t STRING 2>/dev/null)" = "$text" ]; }
wait_until primary_is_text || fail "PRIMARY holds $(xclip -o -selection primary -t STRING 2>/dev/null | wc -c) bytes, not the 2,000 selected"
cut0=$(xprop -root -notype CUT_BUFFER0 | sed 's/^CUT_BUFFER0 = "//; s/"$//')
[ "$cut0" = "${text:0:512}" ] || fail "cut buffer 0 holds ${#cut0} bytes, not the first 512"
# The selection's bytes are Latin-1 text: PRIMARY gives them as STRING and
# refuses the other targets (TARGETS is no text; a client asking another
# text form falls back to STRING rather than take Latin-1 bytes for it, as
# xclip does for its default UTF8_STRING).
refuses_targets() {
  local target
  for target in "$@"; do
    xclip -o -selection primary -t "$target" >/dev/null 2>&1 && { echo "$target"; return 1; }
  done
  return 0
}
refused=$(refuses_targets TARGETS TEXT COMPOUND_TEXT) ||
  fail "PRIMARY answers the target $refused with its text"
[ "$(xclip -o -selection primary 2>/dev/null)" = "$text" ] ||
  fail "xclip's default request does not fall back to the STRING text"

# Edit menu items: the menu's title clicked, then the item's mnemonic.
edit_item() { choose "$WID" 60 15 "$1"; }
edit_item c
clipboard_is_text() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$text" ]; }
wait_until clipboard_is_text || fail "the clipboard holds '$(xclip -o -selection clipboard 2>/dev/null | head -c 40)...'"

# Text that xclip puts on the clipboard, pasted at the end of the region.
printf '+c;' | xclip -quiet -selection clipboard -t STRING &
BACKGROUND_PIDS+=($!)
canvas_click 1  # ends the selection (an insertion would replace it)
# The ended selection is kept: PRIMARY still delivers it.
wait_until primary_is_text || fail "after the selection ended PRIMARY holds $(xclip -o -selection primary -t STRING 2>/dev/null | wc -c) bytes"
refused=$(refuses_targets TARGETS TEXT) ||
  fail "the ended selection answers the target $refused"
xdotool key ctrl+Down
settle
edit_item p
xdotool key Return
wait_for "^reply ${text}+c\$"

# A PRIMARY owner that never answers: the paste gives up with a message.
"$BUILD/tests/xprobe" silent-owner >"$WORK/silent.log" &
SILENT_PID=$!
BACKGROUND_PIDS+=($!)
wait_for '^ready' "$WORK/silent.log"
canvas_click 2
find_window "Error Dialog" >/dev/null

# With nobody owning PRIMARY the middle button pastes cut buffer 0.
end_session
kill "$SILENT_PID"
wait_until eval '! xclip -o -selection primary -t STRING >/dev/null 2>&1' || fail "PRIMARY is still owned"
xprop -root -format CUT_BUFFER0 8s -set CUT_BUFFER0 'c+d;'
start_session <<'SCRIPT'
parse
parse
SCRIPT
wait_for_prompt
canvas_click 2
xdotool key Return
wait_for '^reply c+d$'

# File > New gives PRIMARY up with the worksheet it clears, the text of an
# ended selection too.
canvas_click "--repeat 2 1"
settle
canvas_click 1
owned() { xclip -o -selection primary -t STRING >/dev/null 2>&1; }
wait_until owned || fail "the ended selection is not PRIMARY"
menu_item 20 n
query=$(find_window "Orvek Query")
xdotool windowfocus --sync "$query" key Return
wait_until eval '! owned' || fail "PRIMARY is still owned after New"
echo "selection_test: ok"

#!/usr/bin/env bash
# A one-bit image that another client offers on the clipboard (PIXMAP) is
# pasted by Edit > Paste as a picture region: 16 by 8 pixels, the left half
# black; the text offered beside it is not pasted.  A pixmap of depth 8
# pastes nothing at all: neither the text offered beside it nor the regions
# the worksheet copied before.  An owner whose PIXMAP answer is no pixmap
# (xclip answers every target with its text) has its text pasted.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# The black pixels below the prompt's line: count and bounding box.
picture_ink() {
  convert "$1" -depth 8 ppm:- | "$BUILD/tests/xprobe" dark-rows | awk '
    NR - 1 > 16 && $1 > 0 {
      if (!n || $2 < x0) x0 = $2
      if ($3 > x1) x1 = $3
      if (!n) y0 = NR - 1
      y1 = NR - 1
      n += $1
    }
    END { print n + 0, (n ? x1 - x0 + 1 "x" y1 - y0 + 1 : "none") }'
}
# Starts the client offering a pixmap of depth $1; its log is $WORK/offer-$1.log.
offer() {
  "$BUILD/tests/xprobe" offer-pixmap "$1" >"$WORK/offer-$1.log" &
  BACKGROUND_PIDS+=($!)
  OFFER_PID=$!
  wait_for '^ready' "$WORK/offer-$1.log"
}

start_session <<'SCRIPT'
parse
parse
SCRIPT
wait_for_prompt
offer 1
shot "$WORK/before.png"
[ "$(picture_ink "$WORK/before.png")" = "0 none" ] || fail "ink below the prompt before the paste"
choose "$WID" 60 15 p
pasted() { shot "$WORK/pasted.png" && [ "$(picture_ink "$WORK/pasted.png")" = "64 8x8" ]; }
wait_until pasted || fail "the pasted picture shows $(picture_ink "$WORK/pasted.png"), not 64 black pixels in 8x8"
cp "$WORK/pasted.png" "$ARTEFACTS/pasted.png"
grep -q '^request STRING$' "$WORK/offer-1.log" && fail "the text was asked for beside the picture"
kill "$OFFER_PID"
end_session

# Depth 8.  The worksheet keeps a copy of its input region first (Copy of
# the whole region), so a paste that went on past the refused pixmap would
# show it.
start_session <<'SCRIPT'
parse
parse
SCRIPT
wait_for_prompt
xdotool type --delay 20 ab
xdotool key ctrl+g
settle
choose "$WID" 60 15 c
click_canvas 500 300   # ends the selection; the cursor at the end of "ab"
settle
offer 8
choose "$WID" 60 15 p
wait_for '^request PIXMAP$' "$WORK/offer-8.log"
settle
shot "$WORK/deep.png"
cp "$WORK/deep.png" "$ARTEFACTS/deep.png"
[ "$(picture_ink "$WORK/deep.png")" = "0 none" ] ||
  fail "a depth-8 pixmap pasted something: $(picture_ink "$WORK/deep.png") black pixels below the prompt"
grep -q '^request STRING$' "$WORK/offer-8.log" && fail "the text was asked for after the pixmap was refused"
xdotool type --delay 20 ';'
xdotool key Return
wait_for '^reply'
[ "$(grep '^reply' "$TRANSCRIPT")" = "reply ab" ] || fail "the input became '$(grep '^reply' "$TRANSCRIPT")'"
end_session

# An owner that answers every target with its text, PIXMAP too (xclip
# does): its four bytes or its fifteen are no pixmap, and the text is pasted.
for text in 'b+c;' 'diff(sin(x),x);'; do
  start_session <<'SCRIPT'
parse
parse
SCRIPT
  wait_for_prompt
  printf '%s' "$text" | xclip -selection clipboard -i 2>/dev/null
  choose "$WID" 60 15 p
  xdotool key Return
  wait_for '^reply'
  [ "$(sed -n 's/^reply //p' "$TRANSCRIPT" | tr -d ' ')" = "${text%;}" ] ||
    fail "Paste of '$text' from xclip sent: $(grep '^reply' "$TRANSCRIPT")"
  grep -q 'X11 Error' "$WORK/xnyra.log" && fail "Paste of '$text' from xclip: $(cat "$WORK/xnyra.log")"
  end_session
done
echo "pixmap_paste_test: ok"

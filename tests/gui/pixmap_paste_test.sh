#!/usr/bin/env bash
# A one-bit image that another client offers on the clipboard (PIXMAP) is
# pasted by Edit > Paste as a picture region: 16 by 8 pixels, the left half
# black.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
parse
SCRIPT
wait_for_prompt
"$BUILD/tests/xprobe" offer-bitmap >"$WORK/offer.log" &
BACKGROUND_PIDS+=($!)
wait_for '^ready' "$WORK/offer.log"
# The black pixels below the prompt's line: count and bounding box.
picture_ink() {
  convert "$1" -depth 8 txt:- | awk -F'[ ,:()]+' '
    NR > 1 && $2 > 16 && $3 < 100 && $4 < 100 && $5 < 100 {
      n++
      if (n == 1 || $1 < x0) x0 = $1
      if ($1 > x1) x1 = $1
      if (n == 1 || $2 < y0) y0 = $2
      if ($2 > y1) y1 = $2
    }
    END { print n + 0, (n ? x1 - x0 + 1 "x" y1 - y0 + 1 : "none") }'
}
[ "$(picture_ink "$(shot "$WORK/before.png"; echo "$WORK/before.png")")" = "0 none" ] ||
  fail "ink below the prompt before the paste"
choose "$WID" 60 15 p
pasted() { shot "$WORK/pasted.png" && [ "$(picture_ink "$WORK/pasted.png")" = "64 8x8" ]; }
wait_until pasted || fail "the pasted picture shows $(picture_ink "$WORK/pasted.png"), not 64 black pixels in 8x8"
cp "$WORK/pasted.png" "$ARTEFACTS/pasted.png"
echo "pixmap_paste_test: ok"

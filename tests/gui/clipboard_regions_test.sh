#!/usr/bin/env bash
# Cut, Copy and Paste of whole regions.  Each case starts a worksheet holding
# the executed inputs "x1;" and "x2;" and the empty prompt region.  Copied
# regions reach other clients as their text; pasted inside the program they
# come back as regions of their own; Cut removes them at once and moves the
# cursor out of a removed region to the region before it, or to the first.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# The canvas's rows that hold black pixels, as "y count" (a pixel is black
# when no channel reaches 100); the dashed boundaries are the tops of the
# regions below the first (the first region's top row can keep the line of
# a region that took its place).
black_rows() {
  shot "$WORK/rows.png"
  convert "$WORK/rows.png" -separate -evaluate-sequence Max -threshold 39% -negate \
    -scale "1x$(identify -format %h "$WORK/rows.png")!" -depth 16 txt:- |
    awk -F'[ ,:()]+' -v w="$(identify -format %w "$WORK/rows.png")" '
      NR > 1 { n = int($3 * w / 65535 + 0.5); if (n > 0) print $2, n }'
}
regions() { echo $(( $(black_rows | awk '$1 > 0 && $2 >= 150' | wc -l) + 1 )); }
regions_are() { [ "$(regions)" = "$1" ]; }
has_ink() { [ -n "$(black_rows)" ]; }

replies() { grep -c '^reply' "$TRANSCRIPT" || true; }
# The n-th text the kernel received.
reply() {
  wait_until eval "[ \"\$(replies)\" -ge $1 ]" || fail "the kernel received no statement $1"
  grep '^reply' "$TRANSCRIPT" | sed -n "$1{s/^reply //;p}"
}

worksheet() {
  start_session "$BOUNDARY" <<'SCRIPT'
parse
parse
parse
parse
SCRIPT
  wait_until has_ink || fail "no prompt appeared"
  type_statement 'x1;'
  wait_for '^reply x1$'
  type_statement 'x2;'
  wait_for '^reply x2$'
  wait_until regions_are 3 || fail "the third prompt did not appear"
  settle
}
edit() { choose "$WID" 60 15 "$1"; }
clipboard_is() { xclip -o -selection clipboard >"$WORK/clip" 2>/dev/null && cmp -s "$WORK/clip" "$1"; }

# Copy of all the regions (a separator added after the prompt, the
# selection made from it to the session's start): other clients get their
# text; Paste inserts copies of the same types after the cursor region, as
# a second Copy of everything shows, and the copy of "x2;" is an input
# region holding it.
worksheet
edit l   # Insert Separator Line
settle
xdotool key shift+ctrl+Up
settle
edit c
dashes=$(printf -- '-%.0s' $(seq 80))
printf '> x1;\n> x2;\n> \n%s\n' "$dashes" >"$WORK/four"
wait_until clipboard_is "$WORK/four" ||
  fail "the clipboard holds '$(od -c "$WORK/clip" | head -3)', not the regions' text"
click_canvas 100 300   # below the regions: ends the selection, the cursor on the last
settle
edit p
xdotool key shift+ctrl+Up
settle
edit c
cat "$WORK/four" "$WORK/four" >"$WORK/eight"
wait_until clipboard_is "$WORK/eight" ||
  fail "after Paste the worksheet holds '$(od -c "$WORK/clip" | head -5)', not the regions twice"
click_canvas 100 300
settle
xdotool key Up Up   # from the copy of the separator into the copy of x2;
xdotool type --delay 20 Z
xdotool key Return
[ "$(reply 3)" = Zx2 ] || fail "the pasted copy of x2; sent '$(reply 3)'"
end_session

# Cut of the region the cursor is in: it goes at once, the cursor moves to
# the region before it, and Paste brings it back after the cursor region.
worksheet
xdotool key shift+Tab ctrl+g
settle
edit t
wait_until regions_are 2 || fail "Cut left $(regions) regions, not 2"
printf '> x2;\n' >"$WORK/one"
wait_until clipboard_is "$WORK/one" || fail "the clipboard holds '$(cat "$WORK/clip")', not the cut region's text"
xdotool type --delay 20 Z
xdotool key Return
[ "$(reply 3)" = Zx1 ] || fail "after Cut the cursor was not at the start of x1;: sent '$(reply 3)'"
wait_until regions_are 3 || fail "no prompt after x1; was executed again"
xdotool key shift+Tab   # back into Zx1;
edit p
wait_until regions_are 4 || fail "Paste after Cut made $(regions) regions, not 4"
xdotool type --delay 20 Y
xdotool key Return
[ "$(reply 4)" = Yx2 ] || fail "the pasted region sent '$(reply 4)', not Yx2"
end_session

# Cut of the first region with the cursor in it: the cursor goes to the
# region that is first now.
worksheet
xdotool key ctrl+Up ctrl+g
settle
edit t
wait_until regions_are 2 || fail "Cut left $(regions) regions, not 2"
xdotool type --delay 20 Z
xdotool key Return
[ "$(reply 3)" = Zx2 ] || fail "after Cut of the first region the cursor was not at the new first: sent '$(reply 3)'"
echo "clipboard_regions_test: ok"

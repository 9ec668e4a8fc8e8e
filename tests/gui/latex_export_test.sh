#!/usr/bin/env bash
# File > Export as LaTeX: the LaTeX Setup dialog opens from the menu, Cancel
# writes nothing, OK writes the worksheet (input, a typeset rational, a long
# integer) as a document that latex compiles with the shipped style file.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session <<'SCRIPT'
parse
send print(a)
# print(123456789012345678901234567890/98765432109876543210), the kernel's
# rational, as words
raw 00000000 00180003 000a0004 7072696e 74000000 00000000 002a0002 00060003 00040009 00001ed2 00000d80 00002334 0000162e 000004d2 00001ed2 00000d80 0000000c 00040006 00000c8a 00001de6 0000044a 00001538 00002694
send print(123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890)
parse
wait 30
SCRIPT

wait_for_prompt
type_statement 'a; # 100% {x_1}^2'
wait_for '^reply $'

menu() {
  xdotool mousemove 600 600
  choose "$WID" "$1" 15 "$2"
}
# Clicks button $2 of the three (OK, Cancel, Help) at the dialog's foot.
press() {
  local dialog width height
  dialog=$(find_window "$1")
  read -r width height < <(window_size "$dialog")
  xdotool mousemove --window "$dialog" $((width * (2 * $2 - 1) / 6)) $((height - 15)) click 1
  wait_until gone "$1" || fail "$1 stayed up"
}
# Replaces the text of the focused field.
retype() {
  xdotool key End
  xdotool key --repeat 120 --delay 1 BackSpace
  xdotool type --delay 10 "$1"
}

OUT="$WORK/out/sheet.tex"
mkdir -p "$WORK/out"

# Cancel: no file.
menu 20 l
dialog=$(find_window 'LaTeX Setup')
screenshot "$dialog" latex-setup
xdotool windowfocus --sync "$dialog"
retype "$OUT"
press 'LaTeX Setup' 2
settle
[ -e "$OUT" ] && fail "Cancel wrote the file"

# OK with a width of 7 inches.
menu 20 l
dialog=$(find_window 'LaTeX Setup')
xdotool windowfocus --sync "$dialog"
retype "$OUT"
xdotool key Tab
retype 7
press 'LaTeX Setup' 1
wait_until test -s "$OUT" || fail "OK wrote no file"
wait_until grep -q 'End of Orvek Session Output' "$OUT" || fail "the document has no end"
cp "$OUT" "$ARTEFACTS/sheet.tex" 2>/dev/null || true
head -1 "$OUT" | grep -q '^%% Created by Orvek ' || fail "no header line"
sed -n 2,3p "$OUT" | tr '\n' '|' | grep -qF '\documentstyle[orvekqs]{article}|\begin{document}|' ||
  fail "no document frame"
grep -qF '\begin{orvekinput}' "$OUT" || fail "no input environment"
grep -qF 'a; \char"23 100\char"25 \char"7Bx\char"5F{}1\char"7D\char"5E{}2' "$OUT" ||
  fail "input line not escaped: $(grep -A1 orvekinput "$OUT" | head -2)"
grep -qF '\begin{orveklatex}' "$OUT" || fail "no typeset output"
# (the writer may start a new line anywhere between pieces)
tr -d '\n' <"$OUT" | grep -qF '\frac {123456789012345678901234567890}{98765432109876543210}' ||
  fail "the rational is not a fraction"
grep -qF '\begin{eqnarray*}' "$OUT" || fail "the long integer is not broken"
awk 'length > 200 { exit 1 }' "$OUT" || fail "a line far beyond 65 columns"

cp "$GUI_TESTS/../../typeset/orvekqs.sty" "$WORK/out/"
(cd "$WORK/out" && latex -interaction=nonstopmode -halt-on-error sheet.tex >/dev/null 2>&1) ||
  fail "latex failed: $(grep -A3 '^!' "$WORK/out/sheet.log" | head -8)"
[ -s "$WORK/out/sheet.dvi" ] || fail "latex wrote no dvi"


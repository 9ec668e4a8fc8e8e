#!/usr/bin/env bash
# File > Export as LaTeX: the LaTeX Setup dialog opens from the menu, Cancel
# writes nothing, OK writes the worksheet (input, a typeset rational, a long
# integer) as a document that latex compiles with the shipped style file; the
# Latin-1 letters of the input line come out as themselves.
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_session < <(typeset_results_script)

wait_for_prompt
type_statement 'a; # 100% {x_1}^2 café crème'
wait_for '^reply $'

# Replaces the text of the focused field.
retype() {
  xdotool key End
  xdotool key --repeat 120 --delay 1 BackSpace
  xdotool type --delay 10 "$1"
}

OUT="$WORK/out/sheet.tex"
mkdir -p "$WORK/out"

# Cancel: no file.
menu_item 20 l
dialog=$(find_window 'LaTeX Setup')
screenshot "$dialog" latex-setup
xdotool windowfocus --sync "$dialog"
retype "$OUT"
press_button 'LaTeX Setup' 2
settle
[ -e "$OUT" ] && fail "Cancel wrote the file"

# OK with a width of 7 inches.
menu_item 20 l
dialog=$(find_window 'LaTeX Setup')
xdotool windowfocus --sync "$dialog"
retype "$OUT"
xdotool key Tab
retype 7
press_button 'LaTeX Setup' 1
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
# The Latin-1 letters are accent commands over their letters, which the
# document sets (Ghostscript reads each accent beside its letter).
grep -qF "2 caf{\\'e} cr{\\\`e}me" "$OUT" || fail "the letters are not accent commands: $(grep -F 'a; ' "$OUT")"
(cd "$WORK/out" && pdflatex -interaction=nonstopmode -halt-on-error sheet.tex >/dev/null 2>&1) ||
  fail "pdflatex failed: $(grep -A3 '^!' "$WORK/out/sheet.log" | head -8)"
set_text=$(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- "$WORK/out/sheet.pdf" 2>&1)
grep -qF "caf´e cr\`eme" <<<"$set_text" || fail "the letters are not set: $set_text"

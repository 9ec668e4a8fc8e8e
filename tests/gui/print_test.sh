#!/usr/bin/env bash
# File > Print ... shows the page setup dialog (Cancel prints nothing) and
# writes the worksheet as PostScript (to session.ps in the working folder,
# with the default page setup): Ghostscript renders it, its
# page count is the one %%Pages declares, and it shows the prompt, the input typed and
# the typeset result, Latin-1 letters as themselves.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

cd "$WORK"
printf 'parse\nsend print(f(x))\nparse\nwait 30\n' >"$WORK/print-script"
start_session "$BOUNDARY" <"$WORK/print-script"
wait_for_regions 1
type_statement 'b:=2; # café crème'
wait_for '^reply b := 2'
wait_for_regions 3

# The page setup dialog comes first: Cancel prints nothing.
menu_item 20 p
screenshot "$(find_window 'Page Setup Dialog')" page-setup
press_button 'Page Setup Dialog' 2
settle
[ -e "$WORK/session.ps" ] && fail "Cancel in the page setup printed"

menu_item 20 p
press_button 'Page Setup Dialog' 1
wait_until test -s "$WORK/session.ps" || fail "Print wrote no session.ps"
wait_until grep -q '^%% END of Orvek Session Output' "$WORK/session.ps" || fail "session.ps unfinished"

ps=$WORK/session.ps
head -1 "$ps" | grep -qx '%!PS-Adobe-2.0' || fail "not a PostScript session file"
declared=$(sed -n 's/^%%Pages: \([0-9][0-9]*\)$/\1/p' "$ps")
[ -n "$declared" ] || fail "no page count"
boxes=$(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox "$ps" 2>&1) || fail "Ghostscript failed: $boxes"
grep -q Error <<<"$boxes" && fail "Ghostscript error: $boxes"
rendered=$(grep -c '^%%BoundingBox:' <<<"$boxes")
[ "$rendered" -eq "$declared" ] || fail "Ghostscript counts $rendered pages, %%Pages says $declared"
text=$(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- "$ps" 2>&1)
grep -q '> *b:=2;' <<<"$text" || fail "the input and its prompt are not printed: $text"
grep -q 'f( *x *)' <<<"$text" || fail "the result is not printed: $text"
grep -qF '# café crème' <<<"$text" || fail "the Latin-1 letters are not printed as themselves: $text"
gs -q -dNOPAUSE -dBATCH -dSAFER -r60 -sDEVICE=png16m -sOutputFile="$BUILD/tests/artifacts/print-session.png" "$ps" >/dev/null 2>&1 || true
echo "print test passed ($declared page(s))"

#!/usr/bin/env bash
# The default bindings that move between regions or act on whole regions.
# Each row starts a fresh worksheet holding the executed inputs "x1;" and
# "x2;" and the empty prompt region with the cursor, presses the keys, checks
# how many regions are left, types the marker where the cursor then is and
# presses Return: the kernel receives the text of the region the cursor is
# in.  Then, on a typeset result, Ctrl+T and Ctrl+Z write its LaTeX and EPS.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# keys | typed at the cursor | text sent | regions left after the keys
# (ctrl+click:N is Control with button 1 on region N)
rows=(
  "shift+Tab|Z|Zx2|3"
  "shift+Tab shift+Tab|Z|Zx1|3"
  "shift+Tab shift+Tab Tab|Z|Zx2|3"
  "Tab|Z;|Z|3"                                   # no input region below: stays
  "ctrl+Up|Z|Zx1|3"
  "shift+Tab shift+Tab ctrl+Down|Z;|Z|3"
  "Prior|Z|Zx1|3"
  "shift+Tab shift+Tab Next|Z;|Z|3"
  "Up|Z|Zx2|3"                                   # leaving the region upwards
  "ctrl+p|Z|Zx2|3"
  "shift+Tab shift+Tab Down|Z|xZ2|3"             # at the column of the byte after
  "shift+Tab shift+Tab ctrl+n|Z|xZ2|3"
  "shift+Tab shift+Tab ctrl+Delete|Z|Zx2|2"      # the next region gets the cursor
  # Whole regions selected from the keyboard and deleted by Delete; the
  # cursor goes to the region before the deleted ones, else the first.
  "ctrl+g Delete|Z|Zx2|2"
  "shift+ctrl+Up Delete|Z;|Z|1"
  "shift+Tab shift+ctrl+Down Delete|Z|Zx1|1"
  "shift+Prior Delete|Z;|Z|1"
  "shift+Tab shift+Tab shift+Next Delete|Z;|Z|1"
  "shift+Up Delete|Z|Zx1|1"
  "shift+Tab shift+Tab shift+Down Delete|Z;|Z|1"
  "ctrl+click:1 ctrl+click:2 Delete|Z;|Z|1"
  "ctrl+click:1 ctrl+click:1 Delete|Z;|Z|3"      # toggled off again: nothing selected
)

# The canvas's rows that hold black pixels (no channel reaching 100), as
# "y count".
black_rows() { ink_rows | awk '$2 > 0 { print NR - 1, $2 }'; }
# The tops of the regions below the first: the dashed boundary rows (the
# first region has none, also when another one took its place).
boundaries() { black_rows | awk '$2 >= 150 { print $1 }'; }
regions_are() { [ "$(( $(boundaries | wc -l) + 1 ))" = "$1" ]; }
has_ink() { [ -n "$(black_rows)" ]; }
# The canvas y of the middle of region N.
region_middle() {
  boundaries | awk -v n="$1" '{ top[NR + 1] = $1 } END { top[1] = 0; print int((top[n] + top[n + 1]) / 2) }'
}

press() {
  local token geo y
  for token in $1; do
    case $token in
      ctrl+click:*)
        y=$(region_middle "${token#ctrl+click:}")
        geo=$(canvas_geometry)
        xdotool keydown ctrl
        xdotool mousemove $(( $(echo "$geo" | cut -d+ -f2) + 100 )) $(( $(echo "$geo" | cut -d+ -f3) + y )) click 1
        xdotool keyup ctrl
        settle
        ;;
      *) xdotool key --delay 20 "$token" ;;
    esac
  done
}

# A fresh worksheet with region boundaries shown, holding the executed "x1;",
# "x2;" and the prompt with the cursor; $1 names the case in failures.
three_regions() {
  start_session "$BOUNDARY" <<'SCRIPT'
parse
parse
parse
SCRIPT
  wait_until has_ink || fail "$1: no prompt appeared"
  type_statement 'x1;'
  wait_for '^reply x1$'
  type_statement 'x2;'
  wait_for '^reply x2$'
  wait_until regions_are 3 || fail "$1: the third prompt did not appear"
  settle
}

n=0
for row in "${rows[@]}"; do
  IFS='|' read -r keys typed want left <<<"$row"
  n=$((n + 1))
  three_regions "row $n"
  press "$keys"
  settle
  regions_are "$left" || fail "row $n: keys '$keys' left $(( $(boundaries | wc -l) + 1 )) regions, not $left"
  xdotool type --delay 20 "$typed"
  xdotool key Return
  wait_until eval '[ "$(grep -c "^reply" "$TRANSCRIPT")" -ge 3 ]' || fail "row $n ($keys): nothing was sent"
  got=$(grep '^reply' "$TRANSCRIPT" | sed -n 3p)
  [ "$got" = "reply $want" ] || fail "row $n: keys '$keys': sent '${got#reply }', want '$want'"
  end_session
done

# Deleting the first region, by Ctrl+Delete and by Edit > Delete Cursor
# Region, leaves the canvas as a full redraw (Display Region Boundaries off
# and on again) draws it: the region that moved to the top shows no boundary.
for how in ctrl+Delete menu; do
  three_regions "delete by $how"
  xdotool key --delay 20 shift+Tab shift+Tab
  settle
  if [ "$how" = menu ]; then choose "$WID" 60 15 r; else xdotool key ctrl+Delete; fi
  wait_until regions_are 2 || fail "delete by $how left $(( $(boundaries | wc -l) + 1 )) regions, not 2"
  settle
  shot "$ARTEFACTS/deleted-$how.png"
  choose "$WID" 102 15 s
  choose "$WID" 102 15 s
  shot "$ARTEFACTS/redrawn-$how.png"
  differ=$(differing_pixels "deleted-$how" "$ARTEFACTS/redrawn-$how.png")
  [ "$differ" = 0 ] || fail "delete by $how: $differ pixels differ from a full redraw (deleted-$how.png, redrawn-$how.png)"
  end_session
done

# A typeset result: Ctrl+T writes it as the LaTeX document test.tex, Ctrl+Z
# as the EPS file orvek.eps, both in the working directory.
mkdir "$WORK/cwd"
cd "$WORK/cwd"
start_session <<'SCRIPT'
parse
send print(a^2+b)
parse
SCRIPT
wait_for_prompt
type_statement 'a;'
wait_for_bands 2
xdotool key Up   # into the output region
settle
xdotool key ctrl+t
wait_until test -s test.tex || fail "Ctrl+T wrote no test.tex"
wait_until grep -q 'end{document}' test.tex || fail "test.tex was not finished"
grep -q 'begin{document}' test.tex || fail "test.tex is no document: $(head -c 200 test.tex)"
grep -qF '{a}^{2} + {b}' test.tex || fail "test.tex does not hold the result: $(cat test.tex)"
xdotool key ctrl+z
wait_until test -s orvek.eps || fail "Ctrl+Z wrote no orvek.eps"
wait_until grep -q '%%EOF\|showpage' orvek.eps || fail "orvek.eps was not finished"
head -1 orvek.eps | grep -q '^%!PS-Adobe-[0-9.]* EPSF-' || fail "orvek.eps is no EPS file: $(head -1 orvek.eps)"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage orvek.eps </dev/null >"$WORK/gs.log" 2>&1 ||
  fail "Ghostscript refuses orvek.eps: $(cat "$WORK/gs.log")"
cp test.tex orvek.eps "$ARTEFACTS/"
echo "region_keys_test: ok"

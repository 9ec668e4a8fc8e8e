#!/usr/bin/env bash
# An installation: `cmake --install` at a prefix of its own, and the installed
# programs run with neither the build tree's search path nor the prefix on
# PATH.  The worksheet program finds its resource file (the canvas takes the
# width it sets), its plot drivers (each of the seven draws a curve into its
# file; the outside tools read the Unix plot, pic and LN03 ones back) and its
# font metrics (a printed worksheet names the fonts it was measured with);
# qlist lists a compiled file, and LaTeX reads the installed style file.
source "$(dirname "$0")/../gui/session_lib.sh"
SRC=$(cd "$GUI_TESTS/../.." && pwd)
start_xvfb

prefix=$WORK/opt.1/usr
cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1 || fail "cmake --install failed"
for file in bin/xnyra bin/qlist share/X11/app-defaults/Orvek share/xnyra/orvekqs.sty \
    share/xnyra/afm/Times-Roman share/xnyra/afm/Symbol share/xnyra/afm/Helvetica; do
    [[ -r $prefix/$file ]] || fail "the installation has no readable $file"
done
devices="unix pic ln03 regis vt100 ctek i300"
for device in $devices x11; do
    [[ -x $prefix/bin/oplot$device ]] || fail "the installation has no oplot$device"
done

# qlist, from the installation, on a generated fixture.
python3 "$SRC/tools/qgen.py" x1 "$WORK/x1.q" || fail "qgen failed"
env -i PATH=/usr/bin:/bin "$prefix/bin/qlist" "$WORK/x1.q" >"$WORK/x1.txt" 2>"$WORK/qlist.log" ||
    fail "the installed qlist failed"
cmp -s "$WORK/x1.txt" "$SRC/tests/qlist/expected/x1.txt" || fail "the installed qlist listed: $(cat "$WORK/x1.txt")"

# LaTeX finds the installed style file through TEXINPUTS, as the README says.
mkdir "$WORK/tex"
printf '%s\n' '\documentstyle[orvekqs]{article}' '\begin{document}' '\orveksepline' '\end{document}' \
    >"$WORK/tex/doc.tex"
(cd "$WORK/tex" && TEXINPUTS="$prefix/share/xnyra:" latex -interaction=nonstopmode -halt-on-error doc.tex \
    >latex.log 2>&1) || fail "LaTeX did not take the installed style file: $(tail -5 "$WORK/tex/latex.log")"

# The worksheet: one plot per device, a typeset result, then a statement typed.
mkdir "$WORK/run"
{
    for device in $devices; do
        echo "send setuserinterface(plotdevice, $device)"
        echo "send setuserinterface(plotoutput, \`$WORK/run/curve.$device\`)"
        echo "send PLOT(CURVES([[0,0],[1,1],[2,0.5],[3,-1]]), TITLE(\`A curve\`))"
    done
    echo "send print(x^2+1)"
    echo "parse"
    echo "wait 30"
} >"$WORK/script"
cd "$WORK/run"
set -m
env -u XFILESEARCHPATH -u XENVIRONMENT -u XAPPLRESDIR -u XUSERFILESEARCHPATH PATH=/usr/bin:/bin \
    "$prefix/bin/xnyra" -k "$BUILD/bin/okernel --timeout 60 --script $WORK/script --log $WORK/transcript" \
    >"$WORK/xnyra.log" 2>&1 &
XNYRA_PID=$!
set +m
BACKGROUND_PIDS+=("$XNYRA_PID")
WID=$(find_window "Orvek Release 1")
wait_prompt "$WID"

# The resource file sets the canvas 640 pixels wide.
width=$(canvas_geometry | cut -dx -f1)
[[ $width == 640 ]] || fail "the canvas is $width pixels wide: the resource file was not read"

grep -q 'not found' "$WORK/xnyra.log" && fail "a plot driver was not found: $(cat "$WORK/xnyra.log")"
for device in $devices; do
    wait_until test -s "curve.$device" || fail "oplot$device drew nothing"
done
plot -T svg curve.unix >curve.svg 2>plot.err || fail "plotutils refused the Unix plot file: $(cat plot.err)"
grep -q '>A curve<' curve.svg || fail "the Unix plot has no title"
groff -p -Tps curve.pic >curve.ps 2>groff.err && [[ ! -s groff.err ]] ||
    fail "groff pic refused the pic file: $(cat groff.err)"
tek2plot -T svg curve.ln03 >ln03.svg 2>/dev/null || fail "tek2plot refused the LN03 file"
grep -q '<line\|<polyline\|<path' ln03.svg || fail "tek2plot draws nothing of the LN03 file"

# Printed as PostScript (File > Print ..., then OK): the session file names
# the fonts whose metrics measured it.
menu_item 20 p
press_button 'Page Setup Dialog' 1
wait_until grep -q '^%% END of Orvek Session Output' session.ps || fail "Print wrote no session.ps"
fonts=$(sed -n 's/^%%DocumentFonts://p' session.ps)
[[ $fonts == *Helvetica* && $fonts == *Times-Roman* ]] || fail "the session was measured with no metrics: \"$fonts\""
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- session.ps >session.txt 2>&1 ||
    fail "Ghostscript failed on the session: $(cat session.txt)"
echo "install test passed"

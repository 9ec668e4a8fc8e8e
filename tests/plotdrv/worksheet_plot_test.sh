#!/usr/bin/env bash
# Plots from the worksheet: the stand-in kernel sends PLOT and PLOT3D requests
# to the windowless worksheet program with the plot device set to unix and the
# plot output set to a file; oplotunix draws each into its file, and GNU
# plotutils reads every file back.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build/bin:$PATH"
cat >"$work/script" <<SCRIPT
send setuserinterface(plotdevice, unix)
send setuserinterface(plotoutput, \`$work/curve.plot\`)
send PLOT(CURVES([[0,0],[1,1],[2,0.5],[3,-1]]), AXESSTYLE(BOX), TITLE(\`A curve\`))
send setuserinterface(plotoutput, \`$work/grid.plot\`)
send PLOT3D(GRID(-1..1, -1..1, [[0,1,0],[1,2,1],[0,1,0]]), STYLE(LINE), AXESSTYLE(FRAME))
send setuserinterface(plotoutput, \`$work/hidden.plot\`)
send PLOT3D(GRID(-1..1, -1..1, [[0,1,0],[1,2,1],[0,1,0]]))
send setuserinterface(plotoutput, \`$work/points.plot\`)
send PLOT(POINTS([-1,-2.5],[3,2]), SYMBOL(BOX))
send lprint(still, serving)
flush
wait 0.3
stop
SCRIPT
"$build/bin/okernel" --timeout 2 --script "$work/script" --log "$work/log" -- "$build/tests/kernel_host" \
  >"$work/out" 2>"$work/err"
for _ in $(seq 50); do grep -q exiting "$work/err" && break; sleep 0.1; done
fail=0
if [[ $(cat "$work/out") != 'still   serving' ]]; then
  echo "worksheet output:"; cat "$work/out"; fail=1
fi
for name in curve grid hidden points; do
  file=$work/$name.plot
  # Each file opens with the device's space command, 0 0 to 4097 4097.
  if [[ $(head -c 9 "$file" | od -An -tx1 | tr -d ' \n') != 730000000001100110 ]]; then
    echo "$name: no plot(5) space command at the start"; fail=1; continue
  fi
  if ! plot -T svg "$file" >"$work/$name.svg" 2>"$work/$name.err"; then
    echo "$name: plotutils refused the file:"; cat "$work/$name.err"; fail=1; continue
  fi
  grep -q '<line\|<polyline\|<polygon' "$work/$name.svg" || { echo "$name: nothing drawn"; fail=1; }
done
grep -q '>A curve<' "$work/curve.svg" || { echo "curve: no title"; fail=1; }
exit $fail

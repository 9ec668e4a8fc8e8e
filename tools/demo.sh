#!/usr/bin/env bash
# A demonstration without a display: the stand-in kernel starts the worksheet
# program in the attach form and plays a short conversation with it; the
# worksheet's typed input comes from a here-document.  The kernel's
# transcript follows the worksheet's own output.
set -euo pipefail
build=${1:-build}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/script" <<'SCRIPT'
text Demonstration of the kernel link\n
status 2048 1.5
send setuserinterface(screenwidth, 60)
parse
parse
wait 0.2
stop
SCRIPT

printf 'x := 3;\nsin(x)^2 + cos(x)^2;\n' |
  "$bin/okernel" --timeout 3 --script "$work/script" --log "$work/transcript" -- "$bin/xnyra"
echo
echo "--- kernel transcript ---"
cat "$work/transcript"

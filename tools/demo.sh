#!/usr/bin/env bash
# A demonstration of the kernel link: the stand-in kernel starts the worksheet
# program in the attach form and plays a short conversation with it, then the
# kernel's transcript is printed.  Without a display a private X server is
# started for the time of the run.
set -euo pipefail
build=${1:-build}
bin=$build/bin
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  display=:$((50 + $$ % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=$display
fi
export XFILESEARCHPATH="$build/app-defaults/%N"

cat >"$work/script" <<'SCRIPT'
text Demonstration of the kernel link\n
status 2048 1.5
send getuserinterface(screenwidth)
send setuserinterface(prettyprint, 1)
send lprint(x^2 + 1, [a, b])
send printf(`%d items\n`, 3)
send (x + 1)^2/(y - 1)
wait 1
stop
SCRIPT

"$bin/okernel" --timeout 5 --script "$work/script" --log "$work/transcript" -- "$bin/xnyra"
echo "--- kernel transcript ---"
cat "$work/transcript"

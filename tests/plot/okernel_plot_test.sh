#!/usr/bin/env bash
# Plots written as statements to the stand-in kernel, served by the windowless
# worksheet program: negative coordinates reach the driver as numbers, the
# default device's driver answers (without a display, with its error reply), a missing driver and a bad plot are
# reported, and a driver that ends early fails only its own request.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build/tests/plotdrivers:$build/bin:$PATH"
unset DISPLAY
cat >"$work/script" <<SCRIPT
send setuserinterface(plotdevice, x11)
send PLOT(POINTS([-1,-2.5],[3,2]))
send setuserinterface(plotdevice, record)
send setuserinterface(plotoutput, \`$work/plot.out\`)
send PLOT3D(POINTS([-1,-2.5,-0.5],[3,2,1]))
send setuserinterface(plotoutput, terminal)
send setuserinterface(plotdevice, nosuch)
send PLOT(POINTS([1,2]))
send PLOT(POINTS([1,2]), STYLE(HIDDEN))
send setuserinterface(plotdevice, early)
send PLOT(POINTS([1,2]))
send lprint(still, serving)
flush
wait 0.3
stop
SCRIPT
"$build/bin/okernel" --timeout 1 --script "$work/script" --log "$work/log" -- "$build/tests/kernel_host" \
  >"$work/out" 2>"$work/err"
# The worksheet flushes its output as it ends, after the stand-in kernel.
for _ in $(seq 50); do grep -q exiting "$work/err" && break; sleep 0.1; done
fail=0
# The pipe failure is printed by the top level (which of the two failures
# depends on when the driver ends); its request gets no reply.
expected_out='Error in nyra-plot: Error in device driver: plot terminated
Error in nyra-plot: plot driver not found
Error in nyra-plot: invalid STYLE for 2D plotting 
(write failed|buffer_read: read failed)
(
)?still   serving'
if ! [[ $(cat "$work/out") =~ ^${expected_out}$ ]]; then
  echo "worksheet output:"; cat "$work/out"; fail=1
fi
if [[ $(grep -c '^noreply$' "$work/log") != 1 || $(grep -c '^reply ' "$work/log") != 11 ]]; then
  echo "transcript:"; cat "$work/log"; fail=1
fi
grep -q '^Error in nyra-open_device: Plot driver (oplotnosuch) not found in PATH$' "$work/err" ||
  { echo "standard error:"; cat "$work/err"; fail=1; }
box=$(sed -n 's/.* box \(.*\)$/\1/p' "$work/plot.out")
[[ $box == "-1.0800000000000001 3.0815999999999999 -2.5899999999999999 2.0918000000000001" ]] ||
  { echo "driver record: $(cat "$work/plot.out")"; fail=1; }
exit $fail

#!/usr/bin/env bash
# Kernel text messages flooding the worksheet: N one-line text messages sent
# before the first prompt, and N sent after it, each flood timed from the
# reply before it to the reply of a request after it (so all of it was taken
# in).  The real program runs on a private X server.  Prints seconds and
# microseconds per line for each N, and the ratio of the time per line at the
# largest N to that at the smallest (1.0 is linear).
#
#   bash bench/bench_textflood.sh BUILD_DIR [N...]   (default 1000 5000 10000 20000)
#
# With LIMIT set (seconds), exits 1 when the run at 10,000 lines (or the
# largest N, when smaller) takes longer, or the ratio exceeds RATIO_LIMIT.
source "$(cd "$(dirname "$0")/.." && pwd)/tests/gui/xvfb_lib.sh" "$1"
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 5000 10000 20000)

now() { date +%s.%N; }

# Waits until the transcript holds at least $1 reply lines; prints the time.
await_replies() {
    local want=$1 deadline=$(( $(date +%s) + 300 ))
    local got
    while :; do
        got=$(grep -c '^reply' "$WORK/transcript" 2>/dev/null || true)
        (( ${got:-0} < want )) || break
        (( $(date +%s) < deadline )) || fail "no reply $want"
        sleep 0.005
    done
    now
}

# One run: N lines before the first prompt, then a prompt answered by typing,
# then N lines after it.  Prints "before after" in seconds, each measured from
# the reply that precedes the flood.
run() {
    local n=$1 i
    {
        echo "status 1 1"
        for ((i = 0; i < n; i++)) do echo "text line $i of the flood before the first prompt\\n"; done
        echo "status 2 2"
        echo "parse"
        for ((i = 0; i < n; i++)) do echo "text line $i of the flood after the first prompt\\n"; done
        echo "status 3 3"
        echo "stop"
    } >"$WORK/script"
    rm -f "$WORK/transcript"
    XFILESEARCHPATH="$BUILD/app-defaults/%N" "$BUILD/bin/okernel" --timeout 300 \
        --script "$WORK/script" --log "$WORK/transcript" -- "$BUILD/bin/xnyra" \
        >"$WORK/run.log" 2>&1 &
    local pid=$!
    local t0 t1 t2 t3
    t0=$(await_replies 1)
    t1=$(await_replies 2)
    local wid
    wid=$(find_window "Orvek Release 1")
    # The parse request puts up the first prompt: type a statement into it.
    sleep 1
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool type --delay 20 "1;"
    xdotool key Return
    t2=$(await_replies 3)
    t3=$(await_replies 4)
    wait "$pid" 2>/dev/null || true
    calc "$t1 - $t0, $t3 - $t2"
}

calc() { awk "BEGIN { print $* }"; }

start_xvfb
printf '%8s %10s %10s %10s %10s\n' lines "before s" "us/line" "after s" "us/line"
first_per="" last_per="" check_time=0
for n in "${sizes[@]}"; do
    read -r before after < <(run "$n")
    pb=$(calc "$before * 1000000 / $n")
    pa=$(calc "$after * 1000000 / $n")
    printf '%8d %10.3f %10.1f %10.3f %10.1f\n' "$n" "$before" "$pb" "$after" "$pa"
    worst=$(calc "($pb > $pa) ? $pb : $pa")
    [[ -n $first_per ]] || first_per=$worst
    last_per=$worst
    if (( n <= 10000 )); then check_time=$(calc "($before > $after) ? $before : $after"); fi
done
ratio=$(calc "$last_per / $first_per")
printf 'time per line at %d lines / at %d lines: %.2f (1.0 is linear)\n' "${sizes[-1]}" "${sizes[0]}" "$ratio"
if [[ -n ${LIMIT:-} ]]; then
    printf 'limit: %s s for the largest run up to 10,000 lines, which took %.3f s\n' "$LIMIT" "$check_time"
    [[ $(calc "$check_time <= $LIMIT") == 1 ]] || { echo "over the time limit"; exit 1; }
    [[ $(calc "$ratio <= ${RATIO_LIMIT:-3}") == 1 ]] || { echo "not linear"; exit 1; }
fi

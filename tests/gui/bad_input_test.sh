#!/usr/bin/env bash
# The worksheet program fed bad input by a hostile kernel and a careless
# user, one case a row, each against the real program: saves on a full disk
# (a file-size limit with SIGXFSZ ignored, /dev/full), kernel descriptors that
# cannot be read, a malformed and a stalled message, FIFOs without a partner,
# and attach descriptors that were never open.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

D=$WORK/files
mkdir -p "$D"
OLD=$(head -c 10000 /dev/zero | tr '\0' o)
BIG=$(head -c 6000 /dev/zero | tr '\0' 7)
SIZE_LIMIT='trap "" XFSZ; ulimit -f 4; exec "$0" "$@"'  # 4 KiB per file
ROWS=()

row() { ROWS+=("$(printf '%-44s %s' "$1" "$2")"); }

# Runs okernel playing the script on standard input with the worksheet
# program attached to it, optionally under a wrapper command, and waits until
# okernel has played it all.
attached() {
    cat >"$WORK/script"
    rm -f "$WORK/transcript"
    XFILESEARCHPATH="$BUILD/app-defaults/%N" timeout 60 "$BUILD/bin/okernel" --timeout 2 \
        --script "$WORK/script" --log "$WORK/transcript" -- "$@" "$BUILD/bin/xnyra" \
        >"$WORK/attached.log" 2>&1 || true
}

has() { grep -qxF -- "$1" "$WORK/transcript" || fail "the transcript lacks: $1"; }

# The reply of the status request that ends a script, after everything else.
last_reply_served() {
    [[ $(grep -E '^(reply|noreply)' "$WORK/transcript" | tail -n 1) == "reply " ]] ||
        fail "the request after the failure was not served"
}

same_old() {
    [[ $(cat "$1") == "$OLD" ]] || fail "$1 was changed"
    [[ $(ls -A "$(dirname "$1")" | wc -l) == 1 ]] || fail "files left beside $1: $(ls -A "$(dirname "$1")")"
}

fresh_folder() {
    rm -rf "$D"
    mkdir -p "$D"
    printf '%s' "$OLD" >"$D/$1"
}

# ---- saves onto a full disk keep the old file and say why

# Saves onto $1 past the file-size limit; the error begins with $2; row $3.
save_past_limit() {
    fresh_folder "$1"
    attached bash -c "$SIZE_LIMIT" <<SCRIPT
save $D/$1 x $BIG;
status 1 1
SCRIPT
    has "$2 $D/$1: File too large"
    same_old "$D/$1"
    last_reply_served
    row "$3" "old file kept, error names it"
}
save_past_limit old.txt "text could not save into" "text save past the file-size limit"
save_past_limit old.q "text could not write to" ".q save past the file-size limit"

attached <<SCRIPT
save /dev/full x 12;
status 1 1
SCRIPT
has "text could not save into /dev/full: No space left on device"
row "text save to /dev/full" "failure reported, not success"

# The kernel's text goes to the writeto file; the failure is found when the
# line is flushed: the error shows in the worksheet, and what is printed
# afterwards goes there too.
start_session <<'SCRIPT'
send writeto(`/dev/full`);
text lost\n
flush
text after\n
parse
SCRIPT
wait_for_bands 3
settle
shot "$ARTEFACTS/writeto-full.png"
got=$(bands "$ARTEFACTS/writeto-full.png" | awk '{print $1}' | tr '\n' ' ')
[[ $got == "black black black " ]] || fail "not the error, the next line and the prompt: $got"
end_session
row "writeto /dev/full" "error in the worksheet, later lines shown"

# ---- the kernel's descriptor cannot be read: the notice once, no spin

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

unreadable_kernel() {
    local open=$1 out=$WORK/kernel-out
    : >"$out"
    sleep 60 &
    local kernel=$!
    BACKGROUND_PIDS+=("$kernel")
    set -m
    XFILESEARCHPATH="$BUILD/app-defaults/%N" bash -c "exec $open; exec \"\$0\" 5 5 $kernel" \
        "$BUILD/bin/xnyra" >"$WORK/xnyra.log" 2>&1 &
    XNYRA_PID=$!
    set +m
    BACKGROUND_PIDS+=("$XNYRA_PID")
    find_window "Error Dialog" >/dev/null
    local before after
    before=$(cpu_ticks "$XNYRA_PID")
    sleep 3
    after=$(cpu_ticks "$XNYRA_PID")
    (( after - before < 30 )) || fail "$((after - before)) CPU ticks in 3 s"
    [[ $(count_windows "Error Dialog") == 1 ]] || fail "$(count_windows "Error Dialog") notices, not one"
    [[ ! -s $out ]] || fail "$(stat -c %s "$out") bytes written to the kernel"
    kill -- "-$XNYRA_PID" 2>/dev/null || true
    wait "$XNYRA_PID" 2>/dev/null || true
    unset XNYRA_PID
    kill "$kernel" 2>/dev/null || true
    TICKS=$((after - before))
}

unreadable_kernel "5>>$WORK/kernel-out"
row "kernel descriptor open write-only" "notice once, $TICKS CPU ticks in 3 s"
unreadable_kernel "5<$D"
row "kernel descriptor a directory" "notice once, $TICKS CPU ticks in 3 s"

# ---- a malformed message: its rest is dropped, the next request served

attached <<'SCRIPT'
raw 0 00160002 40000000
status 1 1
SCRIPT
has "text bad DAG stream: node of type 11 with length 2"
last_reply_served
row "malformed DAG with a word left over" "error, then next request served"

# ---- FIFOs without a partner are refused or read as empty, at once

rm -rf "$D" && mkdir -p "$D" && mkfifo "$D/fifo" "$D/fifo.q"
start=$(date +%s%N)
attached <<SCRIPT
send writeto(\`$D/fifo\`);
send read \`$D/fifo.q\`;
send readline(\`$D/fifo\`);
status 1 1
SCRIPT
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
has "text cannot open file $D/fifo to write or append to"
[[ $(grep -c '^reply' "$WORK/transcript") == 3 ]] || fail "not every request after the FIFOs was answered"
has "reply 0"
# The refused writeto costs okernel's two-second wait for a reply, and the
# end of the script two more; an open that waited would hold until the guard's
# minute is up.
(( elapsed < 15000 )) || fail "the FIFOs took $elapsed ms"
row "writeto, read .q, readline of FIFOs" "refused or empty at once ($elapsed ms)"

# ---- the attach form with descriptors that were never open

status=0
XFILESEARCHPATH="$BUILD/app-defaults/%N" bash -c 'exec 3>&-; exec "$0" 3 3 $$' "$BUILD/bin/xnyra" \
    >"$WORK/attach.log" 2>&1 || status=$?
[[ $status == 1 ]] || fail "xnyra 3 3 PID with 3 closed: exit status $status"
grep -q '^   or: .* read write kpid$' "$WORK/attach.log" || fail "no usage lines: $(cat "$WORK/attach.log")"
row "attach form, descriptor 3 never open" "refused with the usage, status 1"

# ---- a message that stops half-way: the window still works

start_session <<'SCRIPT'
raw 0 00040003 00000001
wait 30
SCRIPT
settle
xdotool windowunmap --sync "$WID"
xdotool windowmap --sync "$WID"
settle
screenshot "$WID" stalled
[[ $(convert "$ARTEFACTS/stalled.png" -format %k info:) -gt 2 ]] || fail "the window was not redrawn"
click_interrupt
wait_until grep -q SIGINT "$SIGNALS" 2>/dev/null || fail "Interrupt did not reach the kernel"
choose "$WID" 20 15 e
QUERY=$(find_window "Orvek Query")
xdotool windowfocus --sync "$QUERY" key Return
for _ in $(seq 50); do kill -0 "$XNYRA_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$XNYRA_PID" 2>/dev/null && fail "Exit did not end the program"
row "DAG message stalled half-way" "redrawn, Interrupt and Exit work"

printf '%s\n' "${ROWS[@]}"
echo "bad_input_test: ok"

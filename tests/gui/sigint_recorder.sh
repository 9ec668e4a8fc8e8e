#!/usr/bin/env bash
# A kernel wrapper for the window tests: runs the kernel command given after
# the log path and appends "SIGINT" to the log for every SIGINT it receives.
log=$1
shift
trap 'echo SIGINT >>"$log"' INT
"$@" &
kernel=$!
while kill -0 "$kernel" 2>/dev/null; do wait "$kernel"; done

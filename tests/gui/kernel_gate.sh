#!/usr/bin/env bash
# A kernel wrapper for the window tests: starts the kernel command given after
# the gate path only once the test has created that file, so the worksheet
# stays busy before its first prompt for exactly as long as the test needs.
gate=$1
shift
while [ ! -e "$gate" ]; do sleep 0.05; done
exec "$@"

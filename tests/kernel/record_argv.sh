#!/usr/bin/env bash
# Stands in for a kernel: writes each argument on a line of $ARGV_RECORD.
printf '%s\n' "$@" >"$ARGV_RECORD"

#!/usr/bin/env bash
# qlist links the engine's base and print layers only: no symbol that the
# link layer defines is in the program, while the printers are.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nm -g --defined-only "$build/core/link/libnyralink.a" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$work/link"
[ -s "$work/link" ] || fail "no symbols read from libnyralink.a"
nm "$build/bin/qlist" | awk 'NF == 3 {print $3}' | sort -u >"$work/qlist"
leaked=$(comm -12 "$work/qlist" "$work/link")
[ -z "$leaked" ] || fail "qlist holds link-layer symbols: $(echo "$leaked" | c++filt | head -5)"
grep -qx '_Z9lineprintPKji' "$work/qlist" || fail "qlist has no one-line printer"
grep -q 'PrtStat' "$work/qlist" || fail "qlist has no statement printer"
echo "qlist links the base and print layers only"

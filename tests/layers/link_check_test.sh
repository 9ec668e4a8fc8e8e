#!/usr/bin/env bash
# The two small programs link without the link layer: no symbol that
# libnyralink.a defines is in them, and each does its job.
set -euo pipefail
build=$1
bin=$build/tests
fail() { echo "FAIL: $*"; exit 1; }

# Strong definitions of the link layer (weak ones are inline functions and
# template code that any layer may emit as well).
nm -g --defined-only "$build/core/link/libnyralink.a" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$bin/linkdefs.txt"
[ -s "$bin/linkdefs.txt" ] || fail "no symbols read from libnyralink.a"

for program in stream_only lineprint_only; do
  nm "$bin/$program" | awk 'NF == 3 {print $3}' | sort -u >"$bin/$program.syms"
  leaked=$(comm -12 "$bin/$program.syms" "$bin/linkdefs.txt")
  [ -z "$leaked" ] || fail "$program holds link-layer symbols: $(echo "$leaked" | c++filt | head -5)"
done
# Each holds what it was made for, so an empty comparison proves something.
grep -qx '_Z3getj' "$bin/stream_only.syms" || fail "stream_only has no word-stream reader"
grep -qx '_Z9lineprintPKji' "$bin/lineprint_only.syms" || fail "lineprint_only has no one-line printer"
if grep -qx '_Z9lineprintPKji' "$bin/stream_only.syms"; then fail "stream_only holds the printer"; fi

# -12345678: INTNEG with the base-10000 words 5678 and 1234.
dag='\x00\x02\x00\x03\x00\x00\x16\x2e\x00\x00\x04\xd2'
[ "$(printf "$dag" | "$bin/stream_only" | od -An -tx1 | tr -d ' \n')" = 000200030000162e000004d2 ] ||
  fail "stream_only did not copy the DAG unchanged"
[ "$(printf "$dag" | "$bin/lineprint_only")" = "-12345678" ] || fail "lineprint_only printed the wrong text"
# A malformed stream (type 63) unwinds with the system's error.
if printf '\x00\x7e\x00\x02\x00\x00\x00\x01' | "$bin/stream_only" >/dev/null 2>"$bin/stream_only.err"; then
  fail "stream_only accepted a bad stream"
fi
grep -q 'bad DAG stream' "$bin/stream_only.err" || fail "no stream error: $(cat "$bin/stream_only.err")"
echo "link check passed"

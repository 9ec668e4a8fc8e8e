#!/usr/bin/env bash
# The box dump of a table of statements on the test device matches the
# hand-checked dump: parentheses by precedence, powers and subscripts,
# floats, names with digits and tildes, strings, an empty list and a
# 100-digit integer split with its continuation reserve.  A second table
# in the kernel's shapes: products and fractions, roots, sums, a series,
# the special functions (and the calls that decline to the plain form) and
# matrices with their fall-backs, vectors, tables and arrays.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/boxdump" --test-device --width 400 <"$here/boxdump_statements.txt" >"$out"
diff -u "$here/expected/boxdump_statements.txt" "$out"
"$build/bin/boxdump" --test-device --kernel-form --width 400 <"$here/boxdump_math.txt" >"$out"
diff -u "$here/expected/boxdump_math.txt" "$out"
# Statements that cannot be typeset say so; bad options are refused.
"$build/bin/boxdump" --test-device 'for i to 2 do od' | grep -q '^no layout (shown in characters)$'
if "$build/bin/boxdump" --bogus 2>/dev/null; then echo "bad option accepted"; exit 1; fi
echo ok

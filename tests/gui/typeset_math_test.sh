#!/usr/bin/env bash
# The mathematics typeset in output regions, shown as the kernel sends its
# results: fractions and roots, sums and a series, integrals, sums and
# products with limits, a derivative, a limit, matrices (a grid, comma rows,
# one row per line), a vector, a table and an array.  Each group of results
# is kept as a screenshot; every result shows as ink below its input.
source "$(dirname "$0")/session_lib.sh"
start_xvfb

# Shows the results of one kernel script and keeps the screenshot.
group() {
  local name=$1 bands_wanted=$2
  start_session <"$WORK/results"
  wait_for_prompt
  type_statement 'a;'
  wait_for '^reply $'
  wait_for_bands "$bands_wanted"
  settle
  shot "$ARTEFACTS/math-$name.png"
  bands "$ARTEFACTS/math-$name.png" >"$ARTEFACTS/math-$name.txt"
  grep -q 'reply\|words' "$TRANSCRIPT" || fail "$name: no reply"
  end_session
}

script() {
  { echo parse; for e in "$@"; do echo "result print($e)"; done; echo parse; echo 'wait 30'; } >"$WORK/results"
}

script 'x^(-1)*y^(-2)' 'x^(1/2)' 'x^(1/3)' 'y^(12/35)' 'exp(1/2)'
group fractions 6
script '-x+y-2*z' 'SERIES(x, 1, 0, -1, 2, 1/2, 4, O(1), 6)' 'int(f(x), x)' 'int(f(x), x = 0 .. 1)' \
  'int(int(f(x, y), x), y)'
group sums 6
script 'sum(a[k], k = 1 .. n)' 'product(k, k = 1 .. n)' 'diff(diff(f(x, y), x), y)' \
  'limit(f(x), x = 0, right)' 'MATRIX([[1, 2, 3], [4, 5, 6], [7, 8, 9]])'
group limits 6
script 'MATRIX([[aaaaaaaaaaaaaaaaaaaaaaaaaaaa, b], [c, dddddddddddddddddddddddddddd]])' 'MATRIX([[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, b], [c, d]])' \
  'VECTOR([1, 2, 3])' 'TABLE([1 = a, 2 = b])' 'ARRAY([1 .. 2], [1 = a, 2 = b])'
group matrices 13
echo "typeset_math_test: ok"

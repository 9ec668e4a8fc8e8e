#!/usr/bin/env bash
# A lower layer cannot name a higher one: a file of the base layer that
# includes a header of the print or link layer does not build, nor a file of
# the print layer that includes one of the link layer; the same files naming
# their own layer's headers build.
set -uo pipefail
build=$1
fail() { echo "FAIL: $*"; exit 1; }
log=$build/tests/direction.log

probe() {  # probe <target> ok|fails <header>
  if cmake --build "$build" --target "layer_probe_$1" >"$log" 2>&1; then
    [ "$2" = ok ] || fail "$1 built: a lower layer can name $3"
  else
    [ "$2" = fails ] || { tail -20 "$log"; fail "$1 did not build"; }
    # The compiler's words for a header it cannot find (GCC, then clang).
    grep -qE "$3: No such file or directory|'$3' file not found" "$log" ||
      { tail -20 "$log"; fail "$1 failed for another reason"; }
  fi
}
probe base_dag ok dag.h
probe base_format fails format.h
probe base_kernel fails kernel.h
probe print_format ok format.h
probe print_kernel fails kernel.h
echo "layer direction holds"

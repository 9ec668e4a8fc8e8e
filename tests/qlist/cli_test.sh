#!/usr/bin/env bash
# The qlist program from its command line: listings of the generator's
# fixtures (and their byte-reversed twins) against the expected texts,
# standard input, ".t" files, archive members, and every message with its
# exit status.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
qlist=$build/bin/qlist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect <what> <expected status> <expected stdout file> <expected stderr text> -- command...
expect() {
  local what=$1 status=$2 out=$3 err=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$status" ] || fail "$what: status $got, expected $status"
  cmp -s "$work/out" "$out" || { fail "$what: standard output differs"; diff "$out" "$work/out" | head -20; }
  printf '%b' "$err" >"$work/err.expected"
  cmp -s "$work/err" "$work/err.expected" || { fail "$what: standard error differs"; diff "$work/err.expected" "$work/err" | head; }
}

mkdir -p "$work/gen" "$work/rev"
python3 "$src/tools/qgen.py" --all "$work/gen" || exit 1
python3 "$src/tools/qgen.py" --all "$work/rev" --reversed || exit 1
: >"$work/empty"
cd "$work" || exit 1

# Each fixture lists exactly as expected, and so does its reversed twin.
for expected in "$src"/tests/qlist/expected/*.txt; do
  name=$(basename "$expected" .txt)
  [ "$name" = copyright-p ] && continue
  expect "$name" 0 "$expected" "" -- "$qlist" "gen/$name.q"
  expect "$name reversed" 0 "$expected" "" -- "$qlist" "rev/$name.q"
done
expect "-p lists library procedures" 0 "$src/tests/qlist/expected/copyright-p.txt" "" -- "$qlist" -p gen/copyright.q

# The 20-byte file.
[ "$(wc -c <gen/x1.q)" = 20 ] || fail "x1.q is not 20 bytes"
printf 'x := 1;\n' >x1.expected
expect "standard input" 0 x1.expected "" -- sh -c "'$qlist' <gen/x1.q"

# Two files in order on standard output.
cat "$src/tests/qlist/expected/x1.txt" "$src/tests/qlist/expected/numbers.txt" >two.expected
expect "two files" 0 two.expected "" -- "$qlist" gen/x1.q gen/numbers.q

# Each file lists what it holds, whatever was listed before it: x saved
# without a value lists as unassigned also after a file that gave x one, and
# a file that assigns a start-up name leaves the next file its start-up value.
printf '\x04\x34\x20\xc9\x00\x0a\x00\x03x\0\0\0\0\0\0\0\0' >nox.q
printf 'x := 1;\nx := '"'x'"';\n' >leak.expected
expect "value of an earlier file" 0 leak.expected "" -- "$qlist" gen/x1.q nox.q
printf '\x04\x34\x20\xc9\x00\x0a\x00\x04NULL\0\0\0\0\x00\x04\x00\x02\0\0\0\x07' >null7.q
printf '\x04\x34\x20\xc9\x00\x0a\x00\x04NULL\0\0\0\0\0\0\0\0' >nonull.q
printf 'NULL := 7;\nNULL := NULL;\n' >null.expected
expect "start-up value after a file" 0 null.expected "" -- "$qlist" null7.q nonull.q

# -t: one .t file per input, nothing on standard output.
cp gen/x1.q a.q
cp gen/numbers.q b.q
expect "-t" 0 empty "" -- "$qlist" -t a.q b.q
cmp -s a.t "$src/tests/qlist/expected/x1.txt" || fail "-t: a.t"
cmp -s b.t "$src/tests/qlist/expected/numbers.txt" || fail "-t: b.t"
rm -f a.t b.t
expect "last -t wins" 0 empty "" -- "$qlist" -t a.q -t b.q
[ ! -e a.t ] && [ -e b.t ] || fail "listing did not start at the last -t"
rm -f b.t
# An option after -t's argument is an option still, not a file to list.
cp gen/copyright.q c.q
expect "-p after -t's argument" 0 empty "" -- "$qlist" -t a.q -p c.q
cmp -s a.t "$src/tests/qlist/expected/x1.txt" || fail "-t a.q -p c.q: a.t"
cmp -s c.t "$src/tests/qlist/expected/copyright-p.txt" || fail "-t a.q -p c.q: c.t"
rm -f a.t c.t
expect "-t attached" 0 empty "" -- "$qlist" -ta.q
[ -e a.t ] || fail "-ta.q wrote no a.t"

usage="$qlist: usage: [-p] [-t file.q ... | file.q ...]\n"
expect "-t alone" 1 empty "$usage" -- "$qlist" -t
expect "unknown option" 1 empty "$usage" -- "$qlist" -x gen/x1.q
expect "wrong suffix" 1 empty "$qlist: filename x.txt missing .q suffix.\n$usage" -- "$qlist" x.txt gen/x1.q
expect "suffix checked in turn" 1 x1.expected "$qlist: filename x.txt missing .q suffix.\n$usage" -- "$qlist" gen/x1.q x.txt
# Options come before the files: an option word after a file is a file
# argument like any other, listed in its turn.
expect "-p after a file" 1 x1.expected "$qlist: filename -p missing .q suffix.\n$usage" -- "$qlist" gen/x1.q -p
expect "-t after a file" 1 x1.expected "$qlist: filename -t missing .q suffix.\n$usage" -- "$qlist" gen/x1.q -t b.q
[ ! -e b.t ] || fail "a -t after a file made b.t"

# A wrong first word: the message, the next file still listed, status 1.
printf '\x04\x35\xd2\x61\x00\x0a\x00\x03x\0\0\0\0\x04\x00\x02\0\0\0\x01' >old.q
expect "outdated file" 1 x1.expected "$qlist: old.q is an incorrect or outdated .q file\n" -- "$qlist" old.q gen/x1.q
expect "outdated standard input" 1 empty "$qlist: stdin is an incorrect or outdated .q file\n" -- sh -c "'$qlist' <old.q"
: >none.q
expect "empty file" 1 empty "$qlist: none.q is an incorrect or outdated .q file\n" -- "$qlist" none.q
expect "-t of an outdated file" 1 empty "$qlist: old.q is an incorrect or outdated .q file\n" -- "$qlist" -t old.q
[ ! -e old.t ] || fail "an outdated file made a .t file"

# Fatal errors.
serious="Serious error, probable cause:"
expect "missing file" 1 empty "$serious could not open nofile.q for reading\n" -- "$qlist" nofile.q
head -c 15 gen/x1.q >cut.q
expect "truncated file" 1 empty "$serious the .q file ends inside an expression\n" -- "$qlist" cut.q
# The listing file cannot be made: a directory stands in its place.
cp gen/x1.q r.q && mkdir r.t
expect "unwritable .t" 1 empty "$serious could not save into r.t\n" -- "$qlist" -t r.q
# Writing it fails (a full device): no success is reported.
if [ -w /dev/full ]; then
  cp gen/x1.q full.q && ln -s /dev/full full.t
  expect "listing that cannot be written" 1 empty "$serious could not save into full.t\n" -- "$qlist" -t full.q
fi
printf 'ok := 1;\n' >ok.expected
expect "call reaching the formatter" 1 ok.expected \
  "ERROR: printing special functions shouldn't happen\n - special code not present\n" -- "$qlist" gen/callbody.q

# A long file argument (far beyond any fixed buffer).
long=$(printf 'd%.0s' $(seq 1 200))
mkdir -p "$long" && cp gen/x1.q "$long/$long.q"
expect "long path" 0 x1.expected "" -- "$qlist" "$long/$long.q"

# Archive members, with an index written here from the file layout: a
# member followed by another lists only itself.
mkdir -p orvek/lib
python3 - orvek/lib gen/x1.q gen/numbers.q <<'EOF'
import struct, sys
lib, first, second = sys.argv[1:]
members = [("int.q", open(first, "rb").read()), ("sub/n.q", open(second, "rb").read())]
blocks = 3
index = bytearray(4096 * blocks)
data = bytearray()
for name, body in members:
    h = 0
    for b in name.encode():
        h = (h * 131 + b) & 0xFFFFFFFF
    block = h % blocks
    while True:
        slot = next((i for i in range(64) if index[block * 4096 + i * 64] == 0), None)
        if slot is not None:
            break
        block = (block + 1) % blocks
    at = block * 4096 + slot * 64
    entry = name.encode() + b"\0" + struct.pack(">II", len(data), len(body))
    index[at:at + len(entry)] = entry
    data += body
open(lib + "/orvek.ind", "wb").write(index)
open(lib + "/orvek.lib", "wb").write(data)
EOF
expect "archive member" 0 x1.expected "" -- env ORVEK="$work/orvek" "$qlist" "$work/orvek/lib/int.q"
expect "second member" 0 "$src/tests/qlist/expected/numbers.txt" "" -- \
  env ORVEK="$work/orvek" "$qlist" "$work/orvek/lib/sub/n.q"
expect "member outside the library" 1 empty "$serious could not open $work/other/int.q for reading\n" -- \
  env ORVEK="$work/orvek" "$qlist" "$work/other/int.q"

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "all qlist command-line checks passed"

#!/usr/bin/env python3
"""Makes the lister's .q fixture files from the file layout alone.

A .q file is a stream of 32-bit big-endian words: the magic word 0x043420C9,
then each saved name written inline with its value.  A node is its header
(length in bits 0-16, type code in bits 17-22) and its fields: raw words for
integers, LOCAL and PARAM; for a NAME its characters, NUL-padded to whole
words, then the value (or the word 0); for a SERIES its point, then pairs of
a coefficient and a raw exponent word; 0 or an item for each field of HASH
and HASHTAB; an item for each field of every other type.  An item is a node
written inline the first time and, afterwards, the stream position of its
header (positions start at 10,000,000 with the magic word).  A saved name is
written inline again each time it is saved.

A file of the other byte order has every word reversed except the character
words of names, whose bytes keep their order.

Usage: qgen.py FIXTURE OUTPUT [--reversed]
       qgen.py --all DIRECTORY [--reversed]    (every fixture as DIRECTORY/NAME.q)
       qgen.py --list
"""

import struct
import sys

MAGIC = 0x043420C9
FIRST = 10_000_000

CODES = {
    "INTNEG": 1, "INTPOS": 2, "RATIONAL": 3, "FLOAT": 4, "NAME": 5, "TABLEREF": 6,
    "CATENATE": 7, "POWER": 8, "PROD": 9, "SERIES": 10, "SUM": 11, "FUNCTION": 12,
    "UNEVAL": 13, "EQUATION": 14, "INEQUAT": 15, "LESSEQ": 16, "LESSTHAN": 17, "AND": 18,
    "NOT": 19, "OR": 20, "EXPSEQ": 21, "LIST": 22, "LOCAL": 23, "PARAM": 24, "PROC": 25,
    "RANGE": 26, "SET": 27, "TABLE": 28, "ASSIGN": 29, "FOR": 30, "IF": 31, "READ": 32,
    "SAVE": 33, "STATSEQ": 34, "STOP": 35, "HASH": 36, "HASHTAB": 37,
}


class Node:
    """A node: its type and its fields (Nodes, ints for raw words, None for 0)."""

    def __init__(self, kind, *fields):
        self.kind = kind
        self.fields = list(fields)


class Name(Node):
    def __init__(self, text, value=None):
        super().__init__("NAME")
        self.text = text
        self.value = value


def integer(v):
    kind = "INTNEG" if v < 0 else "INTPOS"
    mag = abs(v)
    digits = [mag % 10000]
    mag //= 10000
    while mag:
        digits.append(mag % 10000)
        mag //= 10000
    return Node(kind, *digits)


def seq(*items):
    return Node("EXPSEQ", *items)


class Writer:
    def __init__(self, reversed_order=False):
        self.words = []       # (value, is_text)
        self.position = {}    # id(node) -> position of its header
        self.reversed = reversed_order

    def word(self, value, text=False):
        self.words.append((value & 0xFFFFFFFF, text))

    def item(self, node):
        if id(node) in self.position:
            self.word(self.position[id(node)])
        else:
            self.inline(node, top=False)

    def inline(self, node, top):
        self.position[id(node)] = FIRST + len(self.words)
        code = CODES[node.kind]
        if isinstance(node, Name):
            raw = node.text.encode("latin-1")
            nwords = len(raw) // 4 + 1
            self.word((code << 17) | (nwords + 2))
            padded = raw + b"\0" * (nwords * 4 - len(raw))
            for k in range(nwords):
                self.word(struct.unpack(">I", padded[4 * k:4 * k + 4])[0], text=True)
            if top and node.value is not None:
                self.item(node.value)
            else:
                self.word(0)
            return
        self.word((code << 17) | (len(node.fields) + 1))
        for i, f in enumerate(node.fields, start=1):
            raw_word = node.kind in ("INTNEG", "INTPOS", "LOCAL", "PARAM") or \
                (node.kind == "SERIES" and i >= 3 and i % 2 == 1)
            if raw_word:
                self.word(f)
            elif f is None:
                self.word(0)
            else:
                self.item(f)

    def save(self, names):
        self.word(MAGIC)
        for n in names:
            self.inline(n, top=True)
        out = bytearray()
        for value, text in self.words:
            order = ">" if (text or not self.reversed) else "<"
            out += struct.pack(order + "I", value)
        return bytes(out)


# ---------------------------------------------------------------- fixtures
# Each returns the list of saved names.  The C++ writer's test builds the
# same values and expects the same bytes.

def fx_x1():
    return [Name("x", integer(1))]


def fx_shared():
    y = Name("y")
    f = Name("f")
    call = Node("FUNCTION", f, seq(y, y))
    return [Name("g", call)]


def fx_numbers():
    big = integer(-123456789012)
    return [Name("a", integer(2147483647)), Name("b", big),
            Name("c", Node("RATIONAL", integer(-3), integer(4))),
            Name("d", Node("FLOAT", integer(125), integer(-3))),
            Name("e", seq(big, big))]


def fx_twonames():
    # The second name refers back to a node written for the first.
    x = Name("x")
    s = Node("SUM", x, integer(1), integer(2), integer(3))
    return [Name("p", s), Name("q", Node("POWER", s, integer(2)))]


def fx_proc():
    # f := proc(n) option remember; n^2 end, with f(1) = 1 and f(2) = 4
    # remembered: the entries' keys are the argument sequences.
    n = Name("n")
    k1, k2 = seq(integer(1)), seq(integer(2))
    chain1 = Node("HASH", k1, integer(1), None, None, None, None)
    chain2 = Node("HASH", k2, integer(4), None, None, None, None)
    table = Node("HASHTAB", chain1, chain2, None, None)
    body = Node("POWER", Node("PARAM", 1), integer(2))
    proc = Node("PROC", seq(n), seq(), seq(Name("remember")), table, body, seq(), seq())
    return [Name("f", proc)]


def fx_series():
    x = Name("x")
    return [Name("s", Node("SERIES", x, integer(1), 0, integer(-1), 2,
                           Node("FUNCTION", Name("O"), seq(integer(1))), 4))]


def fx_unassigned():
    return [Name("u")]


def fx_quoting():
    # Outside procedure text: names with "/" or a leading digit are quoted.
    return [Name("evalf/hypergeom", integer(1)), Name("2x", Name("a/b")),
            Name("global", Name("a b/c")), Name("_y", Name("x_1")),
            Name("empty", seq())]


def fx_layout():
    # g := proc(description, n) local global, s; s := 0;
    #   for global to n do s := s + global od;
    #   if s < 0 then ERROR(s) elif s = 0 then `end` else s fi end
    true = Name("true")
    s_ = Node("LOCAL", 2)
    g_ = Node("LOCAL", 1)
    n_ = Node("PARAM", 2)
    loop = Node("FOR", g_, integer(1), integer(1), n_, true,
                Node("ASSIGN", s_, Node("SUM", s_, integer(1), g_, integer(1))))
    cond = Node("IF", Node("LESSTHAN", s_, integer(0)),
                Node("FUNCTION", Name("ERROR"), seq(s_)),
                Node("EQUATION", s_, integer(0)), Name("end"), s_)
    body = Node("STATSEQ", Node("ASSIGN", s_, integer(0)), loop, cond)
    proc = Node("PROC", seq(Name("description"), Name("n")), seq(Name("global"), Name("s")),
                seq(), seq(), body, seq(), seq(Name("glob")))
    return [Name("g", proc)]


def fx_copyright():
    # A library procedure: listed only with -p; inside a user's procedure it
    # shows in short form, and in full with -p.
    proc = Node("PROC", seq(Name("x")), seq(), seq(Name("Copyright 1991 the authors")), seq(),
                Node("PARAM", 1), seq(), seq())
    user = Node("PROC", seq(), seq(), seq(), seq(),
                Node("STATSEQ", Node("ASSIGN", Name("h"), proc), Name("h")), seq(), seq())
    return [Name("lib", proc), Name("user", user), Name("after", integer(2))]


def fx_longline():
    terms = []
    for k in range(1, 31):
        terms += [Name("alpha%d" % k), integer(k)]
    digits = int("9" * 120)
    return [Name("long", Node("SUM", *terms)), Name("big", integer(digits))]


def fx_floats():
    # 5 * 10^0, -25 * 10^-1 in a product, 125 * 10^100000003 on one line and
    # 125 * 10^100000000 in procedure text.
    huge = Node("INTPOS", 3, 0, 1)
    proc = Node("PROC", seq(), seq(), seq(), seq(), Node("FLOAT", integer(125), Node("INTPOS", 0, 0, 1)),
                seq(), seq())
    return [Name("f1", Node("FLOAT", integer(5), integer(0))),
            Name("f2", Node("PROD", Name("x"), integer(1), Node("FLOAT", integer(-25), integer(-1)), integer(1))),
            Name("f3", Node("FLOAT", integer(125), huge)),
            Name("fp", proc)]


def fx_kinds():
    # Numbers of every kind: integers of one to three digit words and of
    # both signs, rationals, floats in each of their one-line forms.
    def flt(m, e):
        return Node("FLOAT", integer(m), integer(e))
    return [Name("i0", integer(0)), Name("i1", integer(-7)), Name("i2", integer(100000000)),
            Name("i3", integer(-99999999)), Name("r1", Node("RATIONAL", integer(22), integer(7))),
            Name("r2", Node("RATIONAL", integer(-1), integer(100000000))),
            Name("g1", flt(125, -1)), Name("g2", flt(12, 3)), Name("g3", flt(5, -9)),
            Name("g4", flt(-5, -1)), Name("g5", flt(123456789, -4)),
            Name("g6", Node("POWER", flt(-2, 0), integer(2))),
            Name("g7", Node("SUM", Name("x"), integer(1), flt(-15, -1), integer(1)))]


def fx_callbody():
    # An arrow procedure whose body is a call: its text reaches the
    # formatter, which the lister cannot list.
    proc = Node("PROC", seq(Name("x")), seq(), seq(Name("operator"), Name("arrow")), seq(),
                Node("FUNCTION", Name("h"), seq(Node("PARAM", 1))), seq(), seq())
    return [Name("ok", integer(1)), Name("a", proc)]


def fx_arrow():
    proc = Node("PROC", seq(Name("x")), seq(), seq(Name("operator"), Name("arrow")), seq(),
                Node("POWER", Node("PARAM", 1), integer(2)), seq(), seq())
    return [Name("sq", proc)]


FIXTURES = {
    "quoting": fx_quoting, "layout": fx_layout, "copyright": fx_copyright,
    "longline": fx_longline, "floats": fx_floats, "kinds": fx_kinds, "callbody": fx_callbody, "arrow": fx_arrow,
    "x1": fx_x1, "shared": fx_shared, "numbers": fx_numbers, "twonames": fx_twonames,
    "proc": fx_proc, "series": fx_series, "unassigned": fx_unassigned,
}


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(FIXTURES))
        return 0
    if len(argv) not in (3, 4) or (argv[1] not in FIXTURES and argv[1] != "--all") or \
            (len(argv) == 4 and argv[3] != "--reversed"):
        sys.stderr.write(__doc__.split("\n\n")[-1] + "\n")
        return 2
    reversed_order = len(argv) == 4
    if argv[1] == "--all":
        targets = [(name, "%s/%s.q" % (argv[2], name)) for name in FIXTURES]
    else:
        targets = [(argv[1], argv[2])]
    for name, path in targets:
        with open(path, "wb") as out:
            out.write(Writer(reversed_order).save(FIXTURES[name]()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

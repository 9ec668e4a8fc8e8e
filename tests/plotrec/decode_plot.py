#!/usr/bin/env python3
"""Reads a plot pipe stream (init record, then plot record) written as
framed blocks, and prints every field, one per line.

This decoder is written from the record tables alone and shares nothing with
the program's own reader; the test compares its dump with what the fixture
holds.  The first line lists the block lengths.

    decode_plot.py STREAM-FILE
"""
import struct
import sys


def deframe(raw):
    blocks, body, pos = [], bytearray(), 0
    while pos < len(raw):
        if len(raw) - pos < 4:
            raise ValueError("truncated block length")
        (length,) = struct.unpack_from(">i", raw, pos)
        if not 1 <= length <= 1024:
            raise ValueError("block length %d" % length)
        pos += 4
        if len(raw) - pos < length:
            raise ValueError("truncated block body")
        body += raw[pos:pos + length]
        blocks.append(length)
        pos += length
    return blocks, bytes(body)


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values

    def int(self):
        return self.take(">i")[0]

    def byte(self):
        return self.take(">b")[0]

    def double(self):
        return self.take(">d")[0]

    def doubles(self, n):
        return list(self.take(">%dd" % n)) if n else []

    def text(self):
        n = self.int()
        return self.take("%ds" % n)[0].decode("latin-1")

    def raw(self, n):
        return list(self.take("%dB" % n)) if n else []


def num(x):
    return repr(float(x))


def nums(xs):
    return " ".join(num(x) for x in xs)


def vertex(r):
    if r.byte() == 0:
        return "undefined"
    return nums(r.doubles(3))


def ticks(r):
    if r.byte() == 0:
        return "DEFAULT"
    kind, count = r.byte(), r.int()
    out = "kind %d count %d" % (kind, count)
    if kind in (1, 2):
        out += " at " + nums(r.doubles(count))
    if kind == 2:
        out += " labels " + "|".join(r.text() for _ in range(count))
    return out


def colour(r):
    kind, count = r.byte(), r.int()
    return "kind %d values [%s]" % (kind, nums(r.doubles(count)))


def main(path):
    with open(path, "rb") as f:
        blocks, data = deframe(f.read())
    out = ["blocks " + " ".join(str(b) for b in blocks)]
    r = Reader(data)

    out.append("device " + r.text())
    for which in ("preplot", "postplot"):
        n = r.int()
        out.append("%s %d [%s]" % (which, n, " ".join(str(b) for b in r.raw(n))))
    out.append("options " + r.text())
    out.append("dimension %d" % r.int())
    out.append("output " + r.text())
    out.append("height %d" % r.int())
    out.append("width %d" % r.int())

    out.append("box " + nums(r.doubles(6)))
    if r.byte():
        out.append("view " + nums(r.doubles(6)))
    else:
        out.append("view none")
    out.append("style %d" % r.byte())
    out.append("title " + r.text())
    out.append("orientation " + nums(r.doubles(3)))
    out.append("perspective %d scaling %d" % (r.byte(), r.byte()))
    out.append("axesstyle %d" % r.byte())
    for axis in "xyz":
        label = r.text()
        out.append("%slabel %s ticks %s" % (axis, label, ticks(r)))
    out.append("colour " + colour(r))
    out.append("contours " + ticks(r))
    if r.byte():
        out.append("ambient " + nums(r.doubles(3)))
    else:
        out.append("ambient none")
    while r.byte():
        out.append("light " + nums(r.doubles(5)))
    out.append("lightmodel %d" % r.byte())
    out.append("contourplane " + num(r.double()))
    out.append("gridstyle %d" % r.byte())
    out.append("symbol %d" % r.byte())
    out.append("thickness %d" % r.int())
    out.append("linestyle %d" % r.int())
    out.append("fonts default %d title %d labels %d ticks %d" % r.take(">4i"))
    for _ in range(r.int()):
        family, style, size = r.text(), r.text(), r.int()
        out.append("font %s/%s/%d" % (family, style, size))
    frames = r.int()
    out.append("frames %d" % frames)
    for frame in range(frames):
        while r.byte():
            kind = r.byte()
            out.append("object type %d in frame %d" % (kind, frame))
            out.append(" box " + nums(r.doubles(6)))
            out.append(" style %d gridstyle %d symbol %d" % (r.byte(), r.byte(), r.byte()))
            out.append(" thickness %d linestyle %d font %d" % r.take(">3i"))
            if r.byte():
                out.append(" contourplane " + num(r.double()))
            if r.byte():
                out.append(" colour " + colour(r))
            out.append(" name " + r.text())
            if kind == 0:
                nx, ny = r.int(), r.int()
                out.append(" grid %d x %d" % (nx, ny))
                out.append(" defined " + "".join(str(b) for b in r.raw(nx * ny)))
                out.append(" values " + nums(r.doubles(nx * ny)))
            elif kind == 1:
                nx, ny = r.int(), r.int()
                out.append(" mesh %d x %d" % (nx, ny))
                for _ in range(nx * ny):
                    out.append("  v " + vertex(r))
            elif kind == 2:
                n = r.int()
                out.append(" points %d" % n)
                for _ in range(n):
                    out.append("  v " + vertex(r))
            elif kind in (3, 6):
                n = r.int()
                out.append(" vertices %d" % n)
                for _ in range(n):
                    out.append("  v " + vertex(r))
                pieces = r.int()
                out.append(" pieces %d" % pieces)
                for _ in range(pieces):
                    c = r.int()
                    out.append("  piece " + " ".join(str(i) for i in r.take(">%di" % c)))
            elif kind == 4:
                align = r.int()
                text = r.text()
                out.append(" text %s align %d at %s" % (text, align, vertex(r)))
            elif kind == 7:
                nx, ny, nz = r.int(), r.int(), r.int()
                out.append(" isosurface %d x %d x %d" % (nx, ny, nz))
                for _ in range(nx * ny * nz):
                    out.append("  v " + vertex(r))
                out.append(" values " + nums(r.doubles(nx * ny * nz)))
    if r.pos != len(data):
        out.append("trailing %d bytes" % (len(data) - r.pos))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])

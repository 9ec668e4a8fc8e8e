"""Compares the AFM reader (through the afmdump tool) with fontTools' afmLib
on every AFM file given: character widths, codes and bounding boxes, widths
and left bearings by code, the font bounding box and the kerning pairs."""
import subprocess
import sys

from fontTools import afmLib


def ours(dump, path):
    out = subprocess.run([dump, path], capture_output=True, text=True, check=True).stdout
    chars, widths, kern, info = {}, {}, {}, {}
    pairs = None
    for line in out.splitlines():
        f = line.split()
        if f[0] == "C":
            chars[f[2]] = (int(f[1]), int(f[3]), tuple(int(v) for v in f[4:8]))
        elif f[0] == "W":
            widths[int(f[1])] = (int(f[2]), int(f[3]))
        elif f[0] == "K":
            kern[(f[1], f[2])] = int(f[3])
        elif f[0] == "KPX":
            pairs = int(f[1])
        else:
            info[f[0]] = " ".join(f[1:])
    return info, chars, widths, kern, pairs


def main():
    dump, files = sys.argv[1], sys.argv[2:]
    bad = 0
    for path in files:
        ref = afmLib.AFM(path)
        info, chars, widths, kern, pairs = ours(dump, path)
        problems = []
        if info.get("result") != "0 0":
            problems.append("result " + info.get("result", "?"))
        if info.get("FontName") != ref.FontName:
            problems.append("FontName")
        if tuple(int(v) for v in info["FontBBox"].split()) != tuple(ref.FontBBox):
            problems.append("FontBBox")
        if chars != dict(ref._chars):
            problems.append("character metrics")
        by_code = {c: (w, box[0]) for c, w, box in ref._chars.values() if 0 <= c < 256}
        by_code = {c: v for c, v in by_code.items() if v != (0, 0)}
        if widths != by_code:
            problems.append("widths by code")
        if kern != dict(ref._kerning):
            problems.append("kerning pairs")
        if pairs != len(kern):
            problems.append("kerning count")
        print(f"{path}: {len(chars)} characters, {len(by_code)} coded, {pairs} kerning pairs"
              + (": DIFFERS in " + ", ".join(problems) if problems else ""))
        bad += bool(problems)
    print(f"{len(files) - bad} of {len(files)} files agree")
    return 1 if bad or not files else 0


if __name__ == "__main__":
    sys.exit(main())

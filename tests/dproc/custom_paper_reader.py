#!/usr/bin/env python3
"""Reads a "CustomPaperData" value on its own: a 16-bit count, then ten 68-byte records (UTF-16LE name of 20
characters, width, length and the imageable area in thousandths of a millimetre, paper code, unit). Prints the
count, then one line per used record: name|width|length|left|top|right|bottom|code|unit.

usage: custom_paper_reader.py FILE
"""
import struct
import sys

HEAD = struct.Struct("<h")
RECORD = struct.Struct("<40s6i2h")
assert RECORD.size == 68


def main(path):
    blob = open(path, "rb").read()
    if len(blob) != HEAD.size + 10 * RECORD.size:
        print("bad size %d" % len(blob))
        return 1
    (count,) = HEAD.unpack_from(blob, 0)
    if not 0 <= count <= 10:
        print("bad count %d" % count)
        return 1
    print("count %d" % count)
    for i in range(count):
        name, w, l, left, top, right, bottom, code, unit = RECORD.unpack_from(blob, HEAD.size + i * RECORD.size)
        name = name.decode("utf-16-le").split("\0", 1)[0]
        print("|".join(str(v) for v in (name, w, l, left, top, right, bottom, code, unit)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

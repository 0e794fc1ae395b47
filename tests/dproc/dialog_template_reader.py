#!/usr/bin/env python3
"""Reads a standard (non-extended) in-memory dialog template and prints its header, one line per item (whether it
starts on a DWORD boundary, id, class, style, text) and where the last item ends."""
import struct
import sys

ATOMS = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x83: "ListBox", 0x84: "ScrollBar", 0x85: "ComboBox"}


def read_sz_or_ord(data, at):
    (first,) = struct.unpack_from("<H", data, at)
    if first == 0xFFFF:
        (ordinal,) = struct.unpack_from("<H", data, at + 2)
        return ordinal, at + 4
    chars = []
    while True:
        (c,) = struct.unpack_from("<H", data, at)
        at += 2
        if c == 0:
            break
        chars.append(chr(c))
    return "".join(chars), at


def main():
    data = open(sys.argv[1], "rb").read()
    style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    at = 18
    menu, at = read_sz_or_ord(data, at)
    cls, at = read_sz_or_ord(data, at)
    title, at = read_sz_or_ord(data, at)
    (points,) = struct.unpack_from("<H", data, at)
    face, at = read_sz_or_ord(data, at + 2)
    print("header %d %08X %d %d %s %d %s" % (count, style, cx, cy, title, points, face))
    for _ in range(count):
        at = (at + 3) & ~3
        start = at
        istyle, iex, ix, iy, icx, icy, iid = struct.unpack_from("<IIhhhhH", data, at)
        at += 18
        icls, at = read_sz_or_ord(data, at)
        text, at = read_sz_or_ord(data, at)
        (extra,) = struct.unpack_from("<H", data, at)
        at += 2 + extra
        print("item %s %d %s %08X %s" % ("A" if start % 4 == 0 else "U", iid, ATOMS.get(icls, icls), istyle, text))
    print("end %d %d" % (at, len(data)))

if __name__ == "__main__":
    main()

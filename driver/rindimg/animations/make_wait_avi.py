#!/usr/bin/env python3
"""Writes wait11141.avi, the wait window's animation: twelve dots on a ring, one dark dot going round with a
fading tail (32 x 32, 8 bits with a palette, uncompressed, 12 frames of 100 ms). The first pixel's colour is
the background that a transparent animation control leaves undrawn.
usage: make_wait_avi.py OUT.avi"""
import math, struct, sys

W = H = 32
FRAMES = 12
# Palette: 0 background (white), 1..12 greys from dark to light.
palette = [(255, 255, 255)] + [(40 + 16 * i, 60 + 15 * i, 120 + 10 * i) for i in range(12)]
palette += [(0, 0, 0)] * (256 - len(palette))


def frame(n):
    px = bytearray(W * H)
    for d in range(12):
        angle = 2 * math.pi * d / 12
        cx, cy = 16 + 11 * math.sin(angle), 16 - 11 * math.cos(angle)
        shade = 1 + (n - d) % 12
        for y in range(H):
            for x in range(W):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 6.5:
                    px[(H - 1 - y) * W + x] = shade  # bottom-up rows
    return bytes(px)


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def lst(kind, data):
    return chunk(b"LIST", kind + data)


frames = [frame(n) for n in range(FRAMES)]
avih = struct.pack("<14I", 100000, 0, 0, 0x10, FRAMES, 0, 1, W * H, W, H, 0, 0, 0, 0)
strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIII", 0, 0, 0, 0, 1, 10, 0, FRAMES, W * H, 0, 0, 0) + \
    struct.pack("<hhhh", 0, 0, W, H)
strf = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, W * H, 0, 0, 256, 0) + \
    b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
movi = lst(b"movi", b"".join(chunk(b"00db", f) for f in frames))
body = b"AVI " + hdrl + movi
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)

"""Reads TrueType files with fontTools for the GDI tests: glyph contours, raw tables, names, metrics."""
import sys

from fontTools.ttLib import TTFont


def glyph(path, char):
    font = TTFont(path)
    name = font.getBestCmap()[ord(char)]
    g = font["glyf"][name]
    coords, ends, flags = g.getCoordinates(font["glyf"])
    start = 0
    print("glyph", font.getGlyphID(name))
    for end in ends:
        for i in range(start, end + 1):
            x, y = coords[i]
            print(x, y, flags[i] & 1)
        print("end")
        start = end + 1


def table(path, tag):
    font = TTFont(path)
    sys.stdout.write(font.reader[tag].hex())


def names(paths):
    for p in paths:
        try:
            font = TTFont(p, fontNumber=0, lazy=True)
        except Exception:
            continue
        name = font["name"].getName(1, 3, 1, 0x409) or font["name"].getName(1, 3, 1) or font["name"].getName(1, 1, 0)
        if name is not None:
            print(name.toUnicode())


def metrics(path):
    font = TTFont(path)
    os2 = font["OS/2"]
    print(font["head"].unitsPerEm, os2.usWinAscent, os2.usWinDescent, font["hmtx"][font.getBestCmap()[ord("A")]][0])


def rename(src, dst, family):
    """Writes a copy of the font whose family (name ID 1 and 16) is `family`."""
    font = TTFont(src)
    for rec in font["name"].names:
        if rec.nameID in (1, 16):
            rec.string = family
    font.save(dst)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "glyph":
        glyph(sys.argv[2], sys.argv[3])
    elif mode == "table":
        table(sys.argv[2], sys.argv[3])
    elif mode == "names":
        names(sys.argv[2:])
    elif mode == "metrics":
        metrics(sys.argv[2])
    elif mode == "rename":
        rename(sys.argv[2], sys.argv[3], sys.argv[4])

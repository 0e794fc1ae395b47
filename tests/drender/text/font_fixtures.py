"""Fonts for the soft-font tests, made with fontTools, and fontTools' reading of them as the checker.

make DIR    writes DIR/plain.ttf (simple glyphs, a composite of composites, an fpgm, no gdir) and
            DIR/set.ttc (three fonts named Alpha, Beta and Gamma)
tables FILE INDEX      the raw bytes of the soft-font tables, "tag hex" per line ("tag -" when absent)
glyphs FILE INDEX      "id name hex" of every glyph's description in "glyf"
cmap FILE INDEX        "code glyph-id" of the best Unicode map
components FILE INDEX  "glyph-id component-ids..." of every composite glyph
offsets FILE           the collection's font offsets
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
from fontTools.ttLib.ttCollection import TTCollection

SOFT_TABLES = ["cvt ", "fpgm", "gdir", "head", "maxp", "prep"]


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def simple(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    box(pen, x0, y0, x1, y1)
    return pen.glyph()


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0004
        g.components.append(c)
    return g


def build(family, extra_width=0):
    order = [".notdef", "space", "A", "B", "acute", "Aacute", "Adieresis", "nbsp"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B", 0xB4: "acute", 0xC1: "Aacute", 0xC4: "Adieresis",
                          0x3042: "B"})
    empty = TTGlyphPen(None).glyph()
    glyphs = {
        ".notdef": simple(50, 0, 450, 700),
        "space": empty,
        "A": simple(20, 0, 600 + extra_width, 700),
        "B": simple(60, 0, 560, 700),
        "acute": simple(200, 750, 400, 900),
        "Aacute": composite([("A", 0, 0), ("acute", 100, 0)]),
        # A composite whose component is itself a composite.
        "Adieresis": composite([("Aacute", 0, 0), ("B", 300, 0)]),
        "nbsp": empty,
    }
    fb.setupGlyf(glyphs)
    metrics = {name: (640 + extra_width, glyphs[name].xMin if hasattr(glyphs[name], "xMin") else 0)
               for name in order}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["fpgm"] = newTable("fpgm")
    from fontTools.ttLib.tables import ttProgram
    program = ttProgram.Program()
    program.fromBytecode(b"\xb0\x01\x2c")  # PUSHB 1, FDEF...
    fb.font["fpgm"].program = program
    fb.font["cvt "] = newTable("cvt ")
    import array
    fb.font["cvt "].values = array.array("h", [10, 20, 30])  # 6 bytes: padded to 8 in the soft font
    return fb.font


def make(folder):
    build("Plain").save(folder + "/plain.ttf")
    collection = TTCollection()
    collection.fonts = [build("Alpha"), build("Beta", 100), build("Gamma", 200)]
    collection.save(folder + "/set.ttc")


def open_font(path, index):
    return TTFont(path, fontNumber=int(index))


def main():
    what = sys.argv[1]
    if what == "make":
        make(sys.argv[2])
    elif what == "tables":
        font = open_font(sys.argv[2], sys.argv[3])
        for tag in SOFT_TABLES:
            print(tag.replace(" ", "_"), font.reader[tag].hex() if tag in font.reader else "-")
    elif what == "glyphs":
        font = open_font(sys.argv[2], sys.argv[3])
        loca = font["loca"]
        raw = font.reader["glyf"]
        for gid, name in enumerate(font.getGlyphOrder()):
            data = raw[loca[gid]:loca[gid + 1]]
            print(gid, name, data.hex() if data else "-")
    elif what == "cmap":
        font = open_font(sys.argv[2], sys.argv[3])
        for code, name in sorted(font.getBestCmap().items()):
            print(code, font.getGlyphID(name))
    elif what == "components":
        font = open_font(sys.argv[2], sys.argv[3])
        glyf = font["glyf"]
        for gid, name in enumerate(font.getGlyphOrder()):
            glyph = glyf[name]
            if glyph.isComposite():
                print(gid, *[font.getGlyphID(c.glyphName) for c in glyph.components])
    elif what == "offsets":
        import struct
        with open(sys.argv[2], "rb") as f:
            head = f.read(12)
            count = struct.unpack(">I", head[8:12])[0]
            print(*struct.unpack(">%dI" % count, f.read(4 * count)))


main()

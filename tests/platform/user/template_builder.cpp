/*
 * Produces extended dialog templates as raw little-endian bytes, either composed from a DialogSpec
 * or copied from an existing template with a new style and font. Both paths append to a Writer,
 * whose done() hands back the finished buffer. The style's DS_SETFONT bit and the font fields must
 * agree, since a reader uses that bit to decide whether the fields are there.
 */
#include "template_builder.h"

#include <cstring>
#include <stdexcept>

namespace qvtest {
namespace {

struct Writer {
  std::vector<BYTE> b;
  void u16(WORD v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
  }
  void u32(DWORD v) {
    u16(WORD(v));
    u16(WORD(v >> 16));
  }
  void str(const std::u16string &s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  void align4() {
    while (b.size() % 4) b.push_back(0);
  }
  // Rounds up to whole 4-byte units, so 26 bytes take 7 and the last two stay zero.
  TemplateBytes done() const {
    TemplateBytes out((b.size() + 3) / 4);
    std::memcpy(out.data(), b.data(), b.size());
    return out;
  }
};

// Returns the offset just past a variable-length field: a zero word takes 2 bytes, 0xFFFF plus an
// ordinal 4, and a string runs through its terminator.
size_t skip_sz(const BYTE *p, size_t at, size_t size) {
  auto word = [&](size_t i) { return WORD(p[i] | p[i + 1] << 8); };
  if (at + 2 > size) throw std::runtime_error("template ends early");
  WORD first = word(at);
  if (first == 0) return at + 2;
  if (first == 0xFFFF) return at + 4;
  while (at + 2 <= size && word(at) != 0) at += 2;
  return at + 2;
}

}  // namespace

TemplateBytes build_dialog_ex(const DialogSpec &d) {
  Writer w;
  w.u16(1);
  w.u16(0xFFFF);
  w.u32(0);  // help id
  w.u32(0);  // extended style
  w.u32(d.style);
  w.u16(WORD(d.items.size()));
  for (short v : {d.x, d.y, d.cx, d.cy}) w.u16(WORD(v));
  w.u16(0);  // no menu
  w.u16(0);  // the dialog class
  w.str(d.title);
  if (d.style & DS_SETFONT) {
    w.u16(d.point_size);
    w.u16(400);
    w.b.push_back(0);  // italic
    w.b.push_back(1);  // DEFAULT_CHARSET
    w.str(d.face);
  }
  for (const ItemSpec &it : d.items) {
    w.align4();
    w.u32(0);  // help id
    w.u32(0);  // extended style
    w.u32(it.style);
    for (short v : {it.x, it.y, it.cx, it.cy}) w.u16(WORD(v));
    w.u32(it.id);
    w.u16(0xFFFF);
    w.u16(it.class_atom);
    w.str(it.title);
    w.u16(0);  // no creation data
  }
  return w.done();
}

TemplateBytes rewrite_dialog_ex(const BYTE *p, size_t size, DWORD new_style, WORD point_size,
                                const std::u16string &face) {
  if (size < 26 || p[2] != 0xFF || p[3] != 0xFF) throw std::runtime_error("not a DLGTEMPLATEEX");
  DWORD old_style;
  std::memcpy(&old_style, p + 12, 4);
  size_t at = skip_sz(p, skip_sz(p, skip_sz(p, 26, size), size), size);  // menu, class, title
  size_t items = at;
  // The 6 bytes are point size, weight, italic and charset, ahead of the face name.
  if (old_style & DS_SETFONT) items = skip_sz(p, at + 6, size);
  Writer w;
  w.b.assign(p, p + at);
  std::memcpy(w.b.data() + 12, &new_style, 4);
  if (new_style & DS_SETFONT) {
    w.u16(point_size);
    w.u16(400);
    w.b.push_back(0);
    w.b.push_back(1);
    w.str(face);
  }
  w.align4();
  // Items start on a 4-byte boundary in both buffers, so their inner padding stays valid when
  // copied: old offset 46 becomes 48.
  size_t from = (items + 3) & ~size_t(3);
  w.b.insert(w.b.end(), p + from, p + size);
  return w.done();
}

}  // namespace qvtest

// Dialog templates as Windows lays them out. DLGTEMPLATE: style, extended style, item count, x, y, cx, cy,
// then menu, class and title (each 0x0000, 0xFFFF+ordinal or a string), point size and face if DS_SETFONT;
// items start on DWORD boundaries. DLGTEMPLATEEX begins with version 1 and signature 0xFFFF, adds help ids,
// weight, italic and charset, and widens item ids to a DWORD.
#include <cstring>

#include "user/dialog.h"

namespace qv::user {
namespace {

class Cursor {
 public:
  Cursor(const BYTE *base, size_t limit) : base_(base), limit_(limit) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  void align4() {
    size_t p = (pos_ + 3) & ~size_t(3);
    if (p > limit_) ok_ = false;
    else pos_ = p;
  }
  WORD u16() {
    if (!ok_ || limit_ - pos_ < 2) return fail();
    WORD v = WORD(base_[pos_] | base_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  DWORD u32() {
    DWORD lo = u16();
    return lo | DWORD(u16()) << 16;
  }
  BYTE u8() {
    if (!ok_ || limit_ - pos_ < 1) return BYTE(fail());
    return base_[pos_++];
  }
  std::u16string str() {
    std::u16string s;
    for (WORD c = u16(); ok_ && c; c = u16()) s.push_back(c);
    return s;
  }
  SzOrOrd sz_or_ord() {
    SzOrOrd f;
    WORD first = u16();
    if (!ok_ || first == 0) {
      f.raw = {0};
      return f;
    }
    f.present = true;
    if (first == 0xFFFF) {
      f.is_ordinal = true;
      f.ordinal = u16();
      f.raw = {0xFFFF, f.ordinal, 0};
      return f;
    }
    f.text.push_back(first);
    f.text += str();
    f.raw.assign(f.text.begin(), f.text.end());
    f.raw.push_back(0);
    return f;
  }
  std::span<const BYTE> bytes(size_t n) {
    if (!ok_ || limit_ - pos_ < n) {
      fail();
      return {};
    }
    std::span<const BYTE> s(base_ + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  WORD fail() {
    ok_ = false;
    return 0;
  }
  const BYTE *base_;
  size_t limit_;
  size_t pos_ = 0;
  bool ok_ = true;
};

ItemTemplate read_item(Cursor &c, bool ex) {
  ItemTemplate it;
  c.align4();
  if (ex) {
    it.help_id = c.u32();
    it.exstyle = c.u32();
    it.style = c.u32();
  } else {
    it.style = c.u32();
    it.exstyle = c.u32();
  }
  it.x = short(c.u16());
  it.y = short(c.u16());
  it.cx = short(c.u16());
  it.cy = short(c.u16());
  it.id = ex ? c.u32() : c.u16();
  it.cls = c.sz_or_ord();
  it.title = c.sz_or_ord();
  // Creation data: a WORD count of the bytes that follow. (In a DLGTEMPLATE the data handed to the control
  // begins with that WORD; in a DLGTEMPLATEEX it begins after it.)
  WORD n = c.u16();
  if (n) {
    auto data = c.bytes(ex ? n : size_t(n > 2 ? n - 2 : 0));
    it.creation_data = ex ? data : std::span<const BYTE>();
  }
  return it;
}

}  // namespace

std::optional<DialogTemplate> parse_dialog_template(const BYTE *data, size_t limit) {
  if (!data) return std::nullopt;
  Cursor c(data, limit);
  DialogTemplate t;
  WORD version = c.u16();
  WORD signature = c.u16();
  t.ex = version == 1 && signature == 0xFFFF;
  WORD count;
  if (t.ex) {
    t.help_id = c.u32();
    t.exstyle = c.u32();
    t.style = c.u32();
  } else {
    t.style = DWORD(version) | DWORD(signature) << 16;
    t.exstyle = c.u32();
  }
  count = c.u16();
  t.x = short(c.u16());
  t.y = short(c.u16());
  t.cx = short(c.u16());
  t.cy = short(c.u16());
  t.menu = c.sz_or_ord();
  t.cls = c.sz_or_ord();
  t.title = c.sz_or_ord();
  if (t.style & DS_SETFONT) {
    t.point_size = c.u16();
    if (t.ex) {
      t.weight = c.u16();
      t.italic = c.u8();
      t.charset = c.u8();
    }
    t.face = c.str();
  }
  for (WORD i = 0; i < count && c.ok(); ++i) t.items.push_back(read_item(c, t.ex));
  if (!c.ok()) return std::nullopt;
  return t;
}

// The dialog font's average character size at 96 DPI, from a fixed metric: "MS Shell Dlg" 8 pt (the system's
// dialog font) measures 6 x 13; other sizes scale from it. Without DS_SETFONT the system font's 8 x 16.
SIZE dialog_base_units(const DialogTemplate &t) {
  if (!(t.style & DS_SETFONT) || t.point_size == 0 || t.point_size == 0x7FFF) return {8, 16};
  LONG pt = t.point_size;
  return {(pt * 6 + 4) / 8, (pt * 13 + 4) / 8};
}

}  // namespace qv::user

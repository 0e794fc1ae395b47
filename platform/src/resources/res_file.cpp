// Reading .res images with a cursor that stops at the end of the data.
#include "resources/res_file.h"

#include <cstring>

#include "qv/text.h"

namespace qv::res {
namespace {

// Turns a .res image into a list of entries and turns caller arguments into ids that compare equal
// to the parsed ones. parse_res hops from entry to entry, and read_entry pulls the fields through
// a Cursor whose position stays within the data, so its size-minus-position checks cannot wrap.
// Entries hold spans into the image rather than copies, so the image must outlive them. Names are
// folded to upper case for a to z on both sides, which is what makes lookups ignore case.
class Cursor {
 public:
  explicit Cursor(std::span<const std::byte> data) : data_(data) {}
  size_t pos() const { return pos_; }
  bool seek(size_t p) {
    if (p > data_.size()) return false;
    pos_ = p;
    return true;
  }
  std::optional<WORD> u16() {
    if (data_.size() - pos_ < 2) return std::nullopt;
    WORD v = WORD(std::to_integer<unsigned>(data_[pos_]) | std::to_integer<unsigned>(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return v;
  }
  std::optional<DWORD> u32() {
    auto lo = u16();
    auto hi = u16();
    if (!lo || !hi) return std::nullopt;
    return DWORD(*lo) | DWORD(*hi) << 16;
  }
  std::optional<ResId> id_or_name() {
    auto first = u16();
    if (!first) return std::nullopt;
    ResId r;
    if (*first == 0xFFFF) {
      auto id = u16();
      if (!id) return std::nullopt;
      r.id = *id;
      return r;
    }
    for (auto c = first; *c != 0; c = u16()) {
      if (!c) return std::nullopt;
      r.name.push_back(fold_upper(*c));
    }
    if (r.name.empty()) r.id = 0;  // an empty string: the marker entry
    return r;
  }
  static WCHAR fold_upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; }

 private:
  std::span<const std::byte> data_;
  size_t pos_ = 0;
};

size_t align4(size_t v) { return (v + 3) & ~size_t(3); }

std::optional<Entry> read_entry(Cursor &c, std::span<const std::byte> image, size_t &next) {
  size_t start = c.pos();
  auto data_size = c.u32();
  auto header_size = c.u32();
  if (!data_size || !header_size || *header_size < 16) return std::nullopt;
  Entry e;
  auto type = c.id_or_name();
  auto name = c.id_or_name();
  if (!type || !name) return std::nullopt;
  e.type = *type;
  e.name = *name;
  // Padding is counted from the image start, which works because each entry itself starts on a
  // multiple of 4.
  if (!c.seek(align4(c.pos())) || !c.u32() || !c.u16()) return std::nullopt;  // data version, memory flags
  auto lang = c.u16();
  if (!lang) return std::nullopt;
  e.language = *lang;
  size_t data_start = start + *header_size;
  // The subtraction form of the test cannot overflow, however large the stored data size is.
  if (data_start < start || data_start > image.size() || image.size() - data_start < *data_size)
    return std::nullopt;
  e.data = image.subspan(data_start, *data_size);
  // For an entry at 0 with a 32-byte header and 5 data bytes, the data ends at 37 and the next
  // entry starts at 40.
  next = align4(data_start + *data_size);
  return e;
}

}  // namespace

std::optional<std::vector<Entry>> parse_res(std::span<const std::byte> image) {
  std::vector<Entry> out;
  Cursor c(image);
  size_t next = 0;
  while (next + 8 <= image.size()) {
    if (!c.seek(next)) return std::nullopt;
    auto e = read_entry(c, image, next);
    if (!e) return std::nullopt;
    bool marker = e->type.is_id() && e->type.id == 0;
    if (!marker) out.push_back(std::move(*e));
  }
  return out;
}

ResId id_from_arg(LPCWSTR arg) {
  ResId r;
  if (IS_INTRESOURCE(arg)) {
    r.id = WORD(reinterpret_cast<ULONG_PTR>(arg));
    return r;
  }
  std::u16string_view s = wview(arg);
  if (!s.empty() && s[0] == u'#') {
    unsigned v = 0;
    // Digits are read up to the first other character, so "#12x" gives 12.
    for (WCHAR ch : s.substr(1)) {
      if (ch < u'0' || ch > u'9') break;
      v = v * 10 + unsigned(ch - u'0');
    }
    r.id = WORD(v);
    return r;
  }
  for (WCHAR ch : s) r.name.push_back(ch >= u'a' && ch <= u'z' ? WCHAR(ch - 32) : ch);
  return r;
}

ResId id_from_arg_a(LPCSTR arg) {
  // An integer id is carried in the pointer value itself, so it survives the cast and must not be
  // read as text.
  if (IS_INTRESOURCE(arg)) return id_from_arg(reinterpret_cast<LPCWSTR>(arg));
  std::u16string w = to_utf16(arg);
  return id_from_arg(w.c_str());
}

}  // namespace qv::res

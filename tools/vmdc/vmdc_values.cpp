/*
 * Converts the words of a parsed source line into field bytes in an Image, and converts strings
 * between code points, bytes and UTF-16 units. StoreRecord gathers a line's words into named
 * fields, looks up each descriptor, and hands it to StoreField, which checks the value against the
 * field type before writing. Failures go through CompileContext::Error, whose false return doubles
 * as the result, so a caller learns of failure from the bool and the reason from the shared error
 * list. A false result does not undo writes already made to the image.
 */
#include "vmdc_values.h"

#include <cstdlib>

namespace qv::vmdc {

// Accepts an optional sign, then decimal or 0x hex digits, and nothing after them. A quoted atom
// is refused even if it holds digits, so quoting marks a text. The sign comes before the prefix:
// -0x10 gives -16.
std::optional<int64_t> ParseNumber(const Atom &a, int64_t lo, int64_t hi) {
  if (a.quoted || a.text.empty()) return std::nullopt;
  std::string s = ToUtf8(a.text);
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  int base = 10;
  // The size test demands a digit after the prefix. A bare "0x" stays in base 10 and fails at the
  // x.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = (s[i] >= '0' && s[i] <= '9') ? s[i] - '0'
            : (base == 16 && s[i] >= 'a' && s[i] <= 'f') ? s[i] - 'a' + 10
            : (base == 16 && s[i] >= 'A' && s[i] <= 'F') ? s[i] - 'A' + 10
                                                          : -1;
    if (d < 0) return std::nullopt;
    v = v * base + d;
    // Checked after each digit so that v cannot overflow: at most 2^40 goes into the next round,
    // and 2^40 * 16 + 15 fits easily in 64 bits. It also caps the magnitude whatever lo and hi
    // allow.
    if (v > (int64_t{1} << 40)) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::string> ToBytes(const std::u32string &s) {
  std::string out;
  for (char32_t c : s) {
    if (c == 0 || c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Code points from 0x10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// 0xD83D and 0xDE00. Smaller values, including a lone surrogate, pass through as one unit.
std::u16string ToUnits(const std::u32string &s) {
  std::u16string out;
  for (char32_t c : s) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u32string FromUnits(const std::u16string &u) {
  std::u32string out;
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    // Only a high unit directly followed by a low one is joined; an unpaired surrogate is kept as
    // its own value, so ToUnits gives back the same units.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::u32string FromBytes(const std::string &b) {
  std::u32string out;
  // The cast stops sign extension where char is signed: byte 0xE9 must become 0xE9, not
  // 0xFFFFFFE9.
  for (char c : b) out.push_back(static_cast<unsigned char>(c));
  return out;
}

namespace {

// Also refuses an empty atom list, which is what lets callers read atoms[0] afterwards.
bool One(CompileContext &ctx, const Field &src) {
  if (src.atoms.size() == 1) return true;
  return ctx.Error(src.line, "field " + src.name + " takes one value");
}

bool StoreNumber(CompileContext &ctx, Image &image, uint32_t at, const FieldDesc &f, const Atom &a, int line) {
  // The 16-bit and 32-bit ranges span both signed and unsigned spellings, so for I16 both -1 and
  // 65535 store 0xFFFF. Any type other than U8 and I16 is handled as 32 bits.
  int64_t lo = f.type == FieldType::U8 ? 0 : f.type == FieldType::I16 ? -32768 : INT32_MIN;
  int64_t hi = f.type == FieldType::U8 ? 255 : f.type == FieldType::I16 ? 65535 : UINT32_MAX;
  auto v = ParseNumber(a, lo, hi);
  if (!v) return ctx.Error(line, "field " + std::string(f.name) + " takes a number from " + std::to_string(lo) +
                                     " to " + std::to_string(hi) + ", not \"" + Narrow(a) + "\"");
  if (f.type == FieldType::U8) image.U8(at, static_cast<uint8_t>(*v));
  else if (f.type == FieldType::I16) image.U16(at, static_cast<uint16_t>(*v));
  else image.U32(at, static_cast<uint32_t>(*v));
  return true;
}

}  // namespace

bool StoreField(CompileContext &ctx, Image &image, uint32_t base, const FieldDesc &f, const Field &src) {
  uint32_t at = base + f.offset;
  switch (f.type) {
    case FieldType::AsciiRef: {
      if (!One(ctx, src)) return false;
      auto bytes = ToBytes(src.atoms[0].text);
      if (!bytes) return ctx.Error(src.line, "field " + src.name + " is ASCII: write other bytes as \\xHH");
      if (bytes->size() > ctx.maxChars)
        return ctx.Error(src.line, "field " + src.name + " is longer than " + std::to_string(ctx.maxChars) +
                                       " characters, which the readers refuse");
      image.AsciiRef(at, *bytes);
      return true;
    }
    case FieldType::WideRef: {
      if (!One(ctx, src)) return false;
      std::u16string units = ToUnits(src.atoms[0].text);
      // ToUnits lets a zero through, unlike ToBytes, so the NUL has to be caught here.
      if (units.find(u'\0') != std::u16string::npos) return ctx.Error(src.line, "a text cannot hold a NUL");
      // The limit counts UTF-16 units, so a character above U+FFFF uses two of them.
      if (units.size() > ctx.maxChars)
        return ctx.Error(src.line, "field " + src.name + " is longer than " + std::to_string(ctx.maxChars) +
                                       " characters, which the readers refuse");
      image.WideRef(at, units);
      return true;
    }
    case FieldType::Chars: {
      if (!One(ctx, src)) return false;
      auto bytes = ToBytes(src.atoms[0].text);
      if (!bytes) return ctx.Error(src.line, "field " + src.name + " is ASCII: write other bytes as \\xHH");
      // The text must be shorter than the field: with a count of 16, 15 bytes fit and 16 are
      // refused.
      if (bytes->size() >= f.count)
        return ctx.Error(src.line, "field " + src.name + " holds at most " + std::to_string(f.count - 1) +
                                       " characters");
      image.Bytes(at, *bytes);
      return true;
    }
    case FieldType::I32List: {
      if (src.atoms.size() > f.count)
        return ctx.Error(src.line, "field " + src.name + " takes at most " + std::to_string(f.count) + " numbers");
      // Each element is stored as a plain I32, 4 bytes apart. The offset is 0 because `at` already
      // includes the list's own. A short list leaves the remaining elements unwritten, and a bad
      // element stops the loop after the earlier ones were stored.
      FieldDesc one{f.name, FieldType::I32, 0};
      for (size_t i = 0; i < src.atoms.size(); ++i)
        if (!StoreNumber(ctx, image, at + 4 * static_cast<uint32_t>(i), one, src.atoms[i], src.line)) return false;
      return true;
    }
    default:
      if (!One(ctx, src)) return false;
      return StoreNumber(ctx, image, at, f, src.atoms[0], src.line);
  }
}

namespace {

// The record line as named fields: the key word, the positional words, then the named ones.
bool CollectFields(CompileContext &ctx, const RecordKind &kind, const Line &line, std::vector<Field> &out) {
  size_t w = 0;
  if (FindFieldDesc(kind, "key")) {
    out.push_back(Field{"key", {line.words[0]}, line.line});
    w = 1;
  }
  // p counts positional names while w counts words, so the two differ by one when the kind has a
  // key. With positional names a and b, the words K 5 6 become key=K, a=5, b=6.
  for (size_t p = 0; w < line.words.size(); ++w, ++p) {
    if (p >= kind.positional.size())
      return ctx.Error(line.line, "too many words: write further fields as name=value");
    out.push_back(Field{std::string(kind.positional[p]), {line.words[w]}, line.line});
  }
  for (const Field &f : line.fields) out.push_back(f);
  // Runs after all three sources are merged, so a named field that repeats the key or a positional
  // word is caught too.
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (out[i].name == out[j].name) return ctx.Error(out[i].line, "field " + out[i].name + " given twice");
  return true;
}

}  // namespace

bool StoreRecord(CompileContext &ctx, Image &image, uint32_t base, const RecordKind &kind, const Line &line) {
  std::vector<Field> fields;
  if (!CollectFields(ctx, kind, line, fields)) return false;
  bool ok = true;
  // A bad field does not end the loop, so one pass reports the errors of every field on the line.
  for (const Field &f : fields) {
    const FieldDesc *desc = FindFieldDesc(kind, f.name);
    if (!desc) {
      std::string names;
      for (const FieldDesc &d : kind.fields) names += (names.empty() ? "" : ", ") + std::string(d.name);
      ok = ctx.Error(f.line, "a " + std::string(kind.name) + " record has no field " + f.name + " (fields: " +
                                 names + ")");
      continue;
    }
    // StoreField stands left of && so that it still runs, and reports, once ok is false.
    ok = StoreField(ctx, image, base, *desc, f) && ok;
  }
  return ok;
}

// Follows the same word order as CollectFields but reports nothing: surplus words are ignored, and
// a positional word wins over a named field. A named field counts only if it has exactly one atom,
// so a list yields null. The pointer refers into `line` and is valid only while that line is alive
// and unchanged.
const Atom *RecordAtom(const RecordKind &kind, const Line &line, std::string_view name) {
  size_t w = 0;
  if (FindFieldDesc(kind, "key")) {
    if (name == "key") return line.words.empty() ? nullptr : &line.words[0];
    w = 1;
  }
  for (size_t p = 0; w < line.words.size() && p < kind.positional.size(); ++w, ++p)
    if (kind.positional[p] == name) return &line.words[w];
  const Field *f = FindField(line.fields, name);
  return f && f->atoms.size() == 1 ? &f->atoms[0] : nullptr;
}

}  // namespace qv::vmdc

// The dumper's front and its record decoder, built on the same kind table as the compiler. A dump is checked
// by compiling it again: when that does not give the input's bytes, the dump says so at the top.
#include "vmdc_dump.h"

#include <cstring>

namespace qv::vmdc {

// Reads a file through bounded accessors and turns it back into a source document. Decode picks
// the decoder for the file kind, compiles the result again and compares the bytes, and Dump prints
// it. Words and bytes past the end read as 0, so a decoder has to ask Has when it must tell a
// missing value from a zero. The reader also remembers the longest string it has met, which Decode
// can use only after decoding is done.
uint32_t DumpReader::U32(uint32_t at) const {
  DWORD v = 0;
  if (!file_ || VmdReadAt(file_, &v, 4, at) != 4) return 0;
  return v;
}

uint8_t DumpReader::U8(uint32_t at) const {
  BYTE v = 0;
  if (file_) VmdReadAt(file_, &v, 1, at);
  return v;
}

std::optional<std::string> DumpReader::Ascii(uint32_t at, uint32_t max) const {
  std::string s;
  // The bound is inclusive to leave room for the NUL: with max 3, "abc" is accepted and a fourth
  // character gives no result.
  for (uint32_t i = 0; i <= max; ++i) {
    char c = 0;
    // The 64-bit sum rejects a position that has wrapped round to the start of the file.
    if (!Has(at + i, 1) || uint64_t{at} + i > 0xFFFFFFFFu) return std::nullopt;
    VmdReadAt(file_, &c, 1, at + i);
    if (c == 0) {
      // Only strings that reach their NUL count towards the longest. The cast is needed because
      // reading is const for callers.
      const_cast<DumpReader *>(this)->longest = std::max<uint32_t>(longest, static_cast<uint32_t>(s.size()));
      return s;
    }
    s.push_back(c);
  }
  return std::nullopt;
}

std::optional<std::u16string> DumpReader::Wide(uint32_t at, uint32_t max) const {
  std::u16string s;
  for (uint32_t i = 0; i <= max; ++i) {
    uint64_t pos = uint64_t{at} + 2ull * i;
    if (pos > 0xFFFFFFFFu || !Has(static_cast<uint32_t>(pos), 2)) return std::nullopt;
    BYTE u[2] = {};
    VmdReadAt(file_, u, 2, static_cast<uint32_t>(pos));
    char16_t c = static_cast<char16_t>(u[0] | (u[1] << 8));
    if (c == 0) {
      // Counted in UTF-16 units, not bytes, so it compares directly with the lengths from Ascii.
      const_cast<DumpReader *>(this)->longest = std::max<uint32_t>(longest, static_cast<uint32_t>(s.size()));
      return s;
    }
    s.push_back(c);
  }
  return std::nullopt;
}

// A read past the end gives 0 and so ends the text like a NUL, leaving filled false.
std::string DumpReader::Chars(uint32_t at, uint32_t n, bool *filled) const {
  std::string s;
  if (filled) *filled = true;
  for (uint32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(U8(at + i));
    if (c == 0) {
      if (filled) *filled = false;
      break;
    }
    s.push_back(c);
  }
  return s;
}

// Bytes past the end count as zero here, so true does not prove that the range lies in the file.
bool DumpReader::Zero(uint32_t at, uint32_t n) const {
  for (uint32_t i = 0; i < n; ++i)
    if (U8(at + i) != 0) return false;
  return true;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

Atom Number(int64_t v) { return Atom{FromUtf8(std::to_string(v)), false}; }

void AddNote(std::string &note, const std::string &more) { note += (note.empty() ? "" : "; ") + more; }

namespace {

// Gives no atom for a zero or empty field, so a line shows only what is set. Something that cannot
// be read also gives none, but leaves a note.
std::optional<Atom> DecodeField(DumpReader &r, const FieldDesc &f, uint32_t at, std::string &note) {
  uint32_t v = r.U32(at);
  switch (f.type) {
    case FieldType::AsciiRef:
    case FieldType::WideRef: {
      if (v == 0) return std::nullopt;
      std::optional<std::u32string> s;
      if (f.type == FieldType::AsciiRef) {
        if (auto a = r.Ascii(v)) s = FromBytes(*a);
      } else if (auto w = r.Wide(v)) {
        s = FromUnits(*w);
      }
      if (!s) {
        AddNote(note, std::string(f.name) + " at " + Hex(v) + " is not a terminated string");
        return std::nullopt;
      }
      // Keys are written as bare words, other strings in quotes.
      return Atom{*s, f.name != "key"};
    }
    case FieldType::I32: return v ? std::optional<Atom>(Number(static_cast<int32_t>(v))) : std::nullopt;
    case FieldType::I16: {
      // The cast to 16 bits restores the sign: bytes FE FF give -2.
      auto s = static_cast<int16_t>(r.U8(at) | (r.U8(at + 1) << 8));
      return s ? std::optional<Atom>(Number(s)) : std::nullopt;
    }
    case FieldType::U8: return r.U8(at) ? std::optional<Atom>(Number(r.U8(at))) : std::nullopt;
    case FieldType::Chars: {
      bool filled = false;
      std::string s = r.Chars(at, f.count, &filled);
      // Source text can express neither a missing NUL nor bytes behind it, so both are noted.
      if (filled) AddNote(note, std::string(f.name) + " fills its field without a NUL");
      else if (!r.Zero(at + static_cast<uint32_t>(s.size()), f.count - static_cast<uint32_t>(s.size())))
        AddNote(note, std::string(f.name) + " has bytes after its NUL");
      if (s.empty()) return std::nullopt;
      return Atom{FromBytes(s), false};
    }
    // DecodeRecord handles lists itself, since they need more than one atom.
    case FieldType::I32List: break;
  }
  return std::nullopt;
}

}  // namespace

Line DecodeRecord(DumpReader &r, const RecordKind &kind, uint32_t at) {
  Line line;
  if (!r.Has(at, kind.size)) AddNote(line.note, "record at " + Hex(at) + " runs past the end of the file");
  // Marks each byte that some field accounts for; what is left over and not zero is noted at the
  // end.
  std::vector<bool> covered(kind.size, false);
  if (kind.shape == Shape::Items || kind.shape == Shape::Texts)
    for (int i = 12; i < 16; ++i) covered[i] = true;  // the next offset
  std::vector<std::pair<std::string_view, Atom>> given;
  for (const FieldDesc &f : kind.fields) {
    for (uint32_t i = 0; i < FieldBytes(f) && f.offset + i < kind.size; ++i) covered[f.offset + i] = true;
    if (f.type == FieldType::I32List) {
      Field list{std::string(f.name), {}, 0};
      // Zeros inside a list are kept for their position, and those at its end are cut: 5,0,7,0,0
      // becomes 5,0,7.
      for (uint32_t i = 0; i < f.count; ++i) list.atoms.push_back(Number(static_cast<int32_t>(r.U32(at + f.offset + 4 * i))));
      while (!list.atoms.empty() && list.atoms.back().text == U"0") list.atoms.pop_back();
      if (!list.atoms.empty()) line.fields.push_back(std::move(list));
      continue;
    }
    if (auto a = DecodeField(r, f, at + f.offset, line.note)) given.emplace_back(f.name, *a);
  }
  bool keyed = FindFieldDesc(kind, "key") != nullptr;
  // Removes the atom it returns, so whatever remains in given afterwards must be written as a
  // named field.
  auto take = [&](std::string_view name) -> std::optional<Atom> {
    for (auto it = given.begin(); it != given.end(); ++it)
      if (it->first == name) {
        Atom a = it->second;
        given.erase(it);
        return a;
      }
    return std::nullopt;
  };
  if (keyed) {
    auto key = take("key");
    // An empty quoted word holds the key's place, so that the words after it do not move forward.
    line.words.push_back(key ? *key : Atom{U"", true});
    if (!key) AddNote(line.note, "no key");
  }
  for (std::string_view p : kind.positional) {
    auto a = take(p);
    if (!a && !keyed) a = Number(0);  // a keyless record line needs its first word
    // Positional words cannot have gaps. If a keyed record has its second positional field but not
    // its first, the loop stops and the second is written by name.
    if (!a) break;
    line.words.push_back(*a);
  }
  std::vector<Field> named;
  for (auto &[name, atom] : given) named.push_back(Field{std::string(name), {atom}, 0});
  named.insert(named.end(), line.fields.begin(), line.fields.end());
  // Keep the kind's field order for the named ones.
  line.fields.clear();
  for (const FieldDesc &f : kind.fields)
    for (Field &n : named)
      if (n.name == f.name) line.fields.push_back(n);
  for (uint32_t i = 0; i < kind.size; ++i)
    if (!covered[i] && r.U8(at + i)) {
      AddNote(line.note, "bytes not explained at +" + std::to_string(i));
      // Only the first unexplained byte is reported.
      break;
    }
  return line;
}

Document Decode(std::span<const std::byte> bytes, FileKind kind) {
  DumpReader r(bytes);
  Document doc = kind == FileKind::Command      ? DecodeCommand(r)
                 : kind == FileKind::Constraint ? DecodeConstraint(r)
                                                : DecodeModel(r);
  // The first preamble line must already exist, so a decoder has to add its file line first. A
  // longest string of 291 gets maxlen=291, one of 290 gets nothing.
  if (r.longest > 290) doc.preamble[0].fields.push_back(Field{"maxlen", {Number(r.longest)}, 0});
  CompileResult again = CompileDocument(doc, "dump");
  if (!again.ok()) {
    doc.notes.push_back("this dump does not compile: " + again.errors[0].message);
  } else if (again.bytes.size() != bytes.size() ||
             !std::equal(again.bytes.begin(), again.bytes.end(), bytes.begin())) {
    // If one output is just the start of the other, this ends at the shorter length.
    size_t i = 0;
    while (i < again.bytes.size() && i < bytes.size() && again.bytes[i] == bytes[i]) ++i;
    doc.notes.push_back("compiling this dump gives other bytes: first difference at " + Hex(static_cast<uint32_t>(i)) +
                        " (" + std::to_string(bytes.size()) + " bytes in, " + std::to_string(again.bytes.size()) +
                        " out)");
  }
  return doc;
}

std::string Dump(std::span<const std::byte> bytes, FileKind kind) { return PrintDocument(Decode(bytes, kind)); }

}  // namespace qv::vmdc

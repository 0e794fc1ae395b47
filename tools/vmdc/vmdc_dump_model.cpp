// Dumps a model file: follows the section chain as the reader does, reads each section by the kind its entry
// names (or, without one, as linked items), and writes its records, default and numeric block.
#include <algorithm>

#include "vmdc_dump.h"

namespace qv::vmdc {

namespace {

// The head as default=KEY, default=@N, or a record of its own.
void DecodeHead(DumpReader &r, const RecordKind &kind, uint32_t head, const std::vector<uint32_t> &records,
                Section &s) {
  // Zero means the section names no default, so nothing is added.
  if (head == 0) return;
  // records and s.lines run in parallel, line i being the text of record i, so the position found
  // here gives both the key and the number for @N.
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] != head) continue;
    const Atom &key = s.lines[i].words.empty() ? Atom{} : s.lines[i].words[0];
    // A key can stand for the default only when no earlier line has the same one: with keys A, B,
    // A and the head at the third record, first becomes 0 and default=@2 is written.
    size_t first = i;
    for (size_t j = 0; j < i; ++j)
      if (!s.lines[j].words.empty() && s.lines[j].words[0].text == key.text) first = std::min(first, j);
    // A bare key that starts with '@' would read like a position, so it falls back to the number
    // as well.
    bool byKey = FindFieldDesc(kind, "key") && first == i && !(key.text.size() && key.text[0] == '@' && !key.quoted);
    s.attrs.push_back(Field{"default", {byKey ? Atom{key.text, key.quoted} : Word("@" + std::to_string(i))}, 0});
    return;
  }
  Line line = DecodeRecord(r, kind, head);
  line.directive = true;
  line.words.insert(line.words.begin(), Word("head"));
  s.lines.push_back(std::move(line));
}

// The item array's first offset leads to a descriptor with the count at +0 and the offset of the
// records at +8; the pairs lie there back to back.
void DecodePairs(DumpReader &r, const RecordKind &kind, uint32_t entry, Section &s) {
  uint32_t array = r.U32(entry + kEntry + 8);
  uint32_t descriptor = r.U32(array);
  auto count = static_cast<int32_t>(r.U32(descriptor));
  uint32_t base = r.U32(descriptor + 8);
  // base is tested before the subtraction, which would wrap for a base past the end. The product
  // is taken in 64 bits, since 0x04000000 pairs of 64 bytes come to 2^32, which is 0 in 32 bits.
  if (count < 0 || !r.Has(base, 0) || uint64_t{static_cast<uint32_t>(count)} * kind.size > r.size() - base) {
    s.notes.push_back("pair table of " + std::to_string(count) + " records at " + Hex(base) + " does not fit the file");
    count = 0;
  }
  for (int32_t i = 0; i < count; ++i) s.lines.push_back(DecodeRecord(r, kind, base + kind.size * static_cast<uint32_t>(i)));
}

// Each set as "@set NAME" and its pairs; counts that do not fit the file are noted and read as none.
void DecodePairSets(DumpReader &r, const RecordKind &kind, uint32_t entry, Section &s) {
  // A kind of shape Sets must have a pair_kind found in the table and the fields name, count and
  // pairs, as the lookups are used directly.
  const RecordKind &pair = *FindKind(kind.pair_kind);
  const FieldDesc &name = *FindFieldDesc(kind, "name");
  const uint32_t countAt = FindFieldDesc(kind, "count")->offset, pairsField = FindFieldDesc(kind, "pairs")->offset;
  auto count = static_cast<int32_t>(r.U32(entry + kEntry));
  uint32_t array = r.U32(entry + kEntry + 8);
  // The array offset matters only when there are sets to read, so an empty section passes whatever
  // it holds there.
  if (count < 0 || (count > 0 && (!r.Has(array, 0) || uint64_t{static_cast<uint32_t>(count)} * 4 > r.size() - array))) {
    s.notes.push_back("set array of " + std::to_string(count) + " offsets at " + Hex(array) + " does not fit the file");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint32_t rec = r.U32(array + 4 * static_cast<uint32_t>(i));
    Line head{true, {Word("set")}, {}, 0, ""};
    if (!r.Has(rec, kind.size)) {
      s.notes.push_back("set record at " + Hex(rec) + " runs past the end of the file");
      // A set record out of reach ends the section, while pairs that do not fit cost only their
      // own set and the loop goes on.
      break;
    }
    bool filled = false;
    head.words.push_back(Atom{FromBytes(r.Chars(rec, name.count, &filled)), false});
    if (filled) AddNote(head.note, "the name fills its field without a NUL");
    auto pairs = static_cast<int32_t>(r.U32(rec + countAt));
    uint32_t at = r.U32(rec + pairsField);
    if (pairs < 0 || (pairs > 0 && (!r.Has(at, 0) || uint64_t{static_cast<uint32_t>(pairs)} * pair.size > r.size() - at))) {
      AddNote(head.note, std::to_string(pairs) + " pairs at " + Hex(at) + " do not fit the file");
      pairs = 0;
    }
    s.lines.push_back(std::move(head));
    for (int32_t k = 0; k < pairs; ++k) s.lines.push_back(DecodeRecord(r, pair, at + pair.size * static_cast<uint32_t>(k)));
  }
}

// The offsets are gathered first and decoded afterwards, because DecodeHead needs the whole list
// to tell whether the default is one of them.
void DecodeListed(DumpReader &r, const RecordKind &kind, uint32_t entry, bool linked, Section &s) {
  VmdWalk walk = {};
  std::vector<uint32_t> offsets;
  if (linked ? VmdBeginLinked(r.file(), entry, &walk) : VmdBeginIndexed(r.file(), entry, &walk)) {
    std::set<uint32_t> seen;
    DWORD at = 0;
    while (VmdNextItem(&walk, &at)) {
      // Only links can run in a circle; an index array may name a record twice, and both places
      // are kept so that @N still counts array positions.
      if (linked && !seen.insert(at).second) {
        s.notes.push_back("item list loops back to " + Hex(at));
        break;
      }
      offsets.push_back(at);
    }
    // Skipped when the section already has a note, so a loop just reported is not followed by a
    // second message about the items it cut off.
    if (walk.nCount > 0 && offsets.size() < static_cast<size_t>(walk.nCount) && s.notes.empty())
      s.notes.push_back("the section names " + std::to_string(walk.nCount) + " items; " +
                        std::to_string(offsets.size()) + " could be read");
  }
  for (uint32_t at : offsets) s.lines.push_back(DecodeRecord(r, kind, at));
  DecodeHead(r, kind, r.U32(entry + kEntry + 4), offsets, s);
}

// The input rule behind a numeric block that ends at `end`: its kind, lengths, character-class blocks and
// checks as attributes; false (and nothing added) when the bytes do not make one exactly.
bool DecodeRule(DumpReader &r, uint32_t range, uint32_t end, Section &s) {
  std::vector<Field> fields;
  fields.push_back(Field{"rule", {Number(static_cast<int32_t>(r.U32(range + 24))), Number(static_cast<int32_t>(r.U32(range + 28))),
                                  Number(static_cast<int32_t>(r.U32(range + 32)))}, 0});
  uint32_t at = range + kRange;
  // Each block is a mode, a length and the data. Blocks 0 and 1 hold one byte per character, block
  // 2 holds 16-bit units and counts units, block 3 holds 16-bit numbers but counts bytes.
  for (int b = 0; b < 4; ++b) {
    if (!r.Has(at, 8)) return false;
    const uint32_t mode = r.U32(at), length = r.U32(at + 4);
    const uint64_t size = b == 2 ? uint64_t{length} * 2 : length;
    // The comparison with end is made in 64 bits and comes first, so the cast of size to 32 bits
    // loses nothing.
    if (at + 8 + size > end || !r.Has(at + 8, static_cast<uint32_t>(size))) return false;
    Field f{"chars" + std::to_string(b), {Number(mode)}, 0};
    if (b == 3) {
      if (size % 2) return false;
      for (uint32_t i = 0; i < size; i += 2) f.atoms.push_back(Number(r.U8(at + 8 + i) | r.U8(at + 9 + i) << 8));
    } else if (size) {
      std::u32string text;
      for (uint32_t i = 0; i < size; i += b == 2 ? 2 : 1) {
        const char32_t c = b == 2 ? char32_t(r.U8(at + 8 + i) | r.U8(at + 9 + i) << 8) : char32_t(r.U8(at + 8 + i));
        if (!c || (c >= 0xD800 && c <= 0xDFFF)) return false;
        text += c;
      }
      f.atoms.push_back(Text(text));
    }
    // A block with mode 0 and no data is left out, so a missing charsN stands for both being zero.
    if (mode || size) fields.push_back(f);
    at += 8 + static_cast<uint32_t>(size);
  }
  // Two rows of five values must remain, 2 * 5 * 4 = 40 bytes; with four empty blocks of 8 bytes
  // each, end is range + 48 + 32 + 40 = range + 120.
  if (at + kRuleCheckBytes != end) return false;
  for (const char *name : {"check", "check2"}) {
    Field f{name, {}, 0};
    bool any = false;
    for (int k = 0; k < 5; ++k, at += 4) {
      f.atoms.push_back(Number(static_cast<int32_t>(r.U32(at))));
      any = any || r.U32(at);
    }
    if (any) fields.push_back(f);
  }
  for (Field &f : fields) s.attrs.push_back(std::move(f));
  return true;
}

Section DecodeSection(DumpReader &r, uint32_t entry) {
  Section s;
  bool filled = false;
  s.name = ToUtf8(FromBytes(r.Chars(entry, 32, &filled)));
  if (filled) s.notes.push_back("the name fills its 32 bytes without a NUL");
  uint32_t code = r.U32(entry + 36), flags = r.U32(entry + 40), size = r.U32(entry + 44);
  const RecordKind *kind = FindKindByCode(code);
  // The tag counts only if its record size agrees with the table and no unknown flag is set;
  // otherwise the entry is treated as untagged.
  if (kind && (kind->size != size || (flags & ~kTagHasRange))) kind = nullptr;
  bool tagged = kind != nullptr;
  if (!kind) {
    kind = FindKind("items");
    s.notes.push_back("no layout tag in the entry: read as linked items");
    // Without a valid tag these bytes can hold anything, so they must not announce a numeric
    // block.
    flags = 0;
  }
  s.kind = std::string(kind->name);
  if (flags & kTagHasRange) {
    uint32_t range = entry + kEntry + kList;
    const uint32_t next = r.U32(entry + 48);
    // A rule is recognised by ending exactly where the next entry starts, so it is not tried when
    // next is 0; the block is then written as a plain range.
    const bool rule = next > range + kRange && DecodeRule(r, range, next, s);
    // Beside a rule, the values 0x80000000, 0x80000000, 0 are left out; without one the range is
    // written whatever it holds.
    if (!rule || r.U32(range + 36) != 0x80000000u || r.U32(range + 40) != 0x80000000u || r.U32(range + 44))
      s.attrs.push_back(Field{"range", {Number(static_cast<int32_t>(r.U32(range + 36))), Number(static_cast<int32_t>(r.U32(range + 40))),
                                        Number(static_cast<int32_t>(r.U32(range + 44)))}, 0});
    // With a rule, bytes 24 to 35 hold its three numbers, so only the first 24 are expected to be
    // zero.
    if (!r.Zero(range, rule ? 24 : 36)) s.notes.push_back("the numeric block's first 36 bytes are not zero");
  }
  // Only tagged sections of shape Records go through the index array; untagged ones, Items and
  // Texts follow the links.
  if (kind->shape == Shape::Pairs) DecodePairs(r, *kind, entry, s);
  else if (kind->shape == Shape::Sets) DecodePairSets(r, *kind, entry, s);
  else DecodeListed(r, *kind, entry, !tagged || kind->shape != Shape::Records, s);
  return s;
}

}  // namespace

Document DecodeModel(DumpReader &r) {
  Document doc;
  Line file{false, {Word("file"), Word("model")}, {}, 0, ""};
  if (r.U32(0)) file.fields.push_back(Field{"word0", {Word(Hex(r.U32(0)))}, 0});
  doc.preamble.push_back(file);
  if (!r.Has(0, 8)) {
    doc.notes.push_back("shorter than the 8-byte header: no sections");
    return doc;
  }
  uint32_t end = r.U32(4);
  std::set<uint32_t> seen;
  for (uint32_t at = kVmdFirstEntry, n = 0; n < VmdWalkLimit(r.file(), 52); ++n) {
    // Only the first entry can get here, since a later offset at or past end already leaves the
    // loop below.
    if (at >= end) {
      if (r.Has(at, 52)) doc.notes.push_back("entry at " + Hex(at) + " lies at or beyond the end offset " + Hex(end) + ": never found");
      break;
    }
    if (!r.Has(at, 52)) {
      doc.notes.push_back("entry at " + Hex(at) + " runs past the end of the file");
      break;
    }
    if (!seen.insert(at).second) {
      doc.notes.push_back("section chain loops back to " + Hex(at));
      break;
    }
    doc.sections.push_back(DecodeSection(r, at));
    uint32_t next = r.U32(at + 48);
    if (next == 0 || next >= end) break;
    at = next;
  }
  return doc;
}

}  // namespace qv::vmdc

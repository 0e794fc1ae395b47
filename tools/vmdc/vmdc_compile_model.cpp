// Lays out a model file (D and _ files): the header, every section entry with its list header (and its
// numeric block) one after the other up to the end offset, then each section's items, item-offset array and
// records, then the string pool.
#include "vmdc_compile.h"

#include <cctype>

namespace qv::vmdc {

namespace {

// Turns a parsed document into a model image in two passes. PlanSection first checks each section
// and gathers its records, list head, range and rule into a PlannedSection; if one plan fails,
// nothing is written. CompileModel then reserves all entries in a row, since an entry's size
// follows from its plan, and EmitSection puts each section's items, arrays and records behind
// them. The entry offset in a plan is set between the passes, and the emit functions write through
// it. Plans hold pointers into the document, so it must outlive them.
struct PlannedSection {
  const Section *src = nullptr;
  const RecordKind *kind = nullptr;
  std::vector<const Line *> records;
  const Line *head = nullptr;   // a head record of its own (@head)
  int defaultIndex = -1;        // the head is this record
  bool hasRange = false;
  int64_t range[3] = {};
  // An input rule: kind, required length and text limit in the numeric block, then the character-class
  // blocks and the two checks behind it.
  bool hasRule = false;
  // These defaults stay in force when a section gives only charsN or check attributes, because any
  // rule attribute sets hasRule.
  int64_t rule[3] = {104, 0, 0};
  std::string blocks[4];
  uint32_t blockModes[4] = {};
  // The length as stored in the file, which is not always the byte count: block 2 counts UTF-16
  // units, so "AB" there has length 2 but 4 bytes of data. The other blocks count bytes.
  uint32_t blockLengths[4] = {};
  int64_t checks[2][5] = {};
  uint32_t entry = 0;
  // Bytes the rule needs behind the numeric block: a mode word and a length word for each block,
  // its data, then the checks. Blocks of 3, 0, 4 and 2 bytes take 32 + 9 = 41 bytes plus
  // kRuleCheckBytes. This has to agree with what EmitRule writes, or the rule would run into the
  // next entry.
  uint32_t RuleTail() const {
    if (!hasRule) return 0;
    uint32_t n = kRuleCheckBytes;
    for (const std::string &b : blocks) n += 8 + static_cast<uint32_t>(b.size());
    return n;
  }
};

bool SameNameIgnoringCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Searches p.records, so it can only run once the section's lines have been gathered.
bool PlanDefault(CompileContext &ctx, const Section &s, const Field &f, PlannedSection &p) {
  if (f.atoms.size() != 1) return ctx.Error(f.line, "default names one record");
  std::u32string want = f.atoms[0].text;
  // Only an unquoted @N is an index; a quoted "@2" is looked up as a key. With three records, @2
  // is the last one accepted.
  if (!f.atoms[0].quoted && !want.empty() && want[0] == '@') {
    auto n = ParseNumber(Atom{want.substr(1), false}, 0, INT32_MAX);
    if (!n || *n >= static_cast<int64_t>(p.records.size()))
      return ctx.Error(f.line, "default=@N names record N (from 0) of the section");
    p.defaultIndex = static_cast<int>(*n);
    return true;
  }
  // When several records share the key, the first one becomes the default.
  for (size_t i = 0; i < p.records.size(); ++i) {
    const Atom *key = RecordAtom(*p.kind, *p.records[i], "key");
    if (key && key->text == want) {
      p.defaultIndex = static_cast<int>(i);
      return true;
    }
  }
  return ctx.Error(f.line, "section " + s.name + " has no record " + ToUtf8(want) + " to be its default");
}

// The length and digit tests guarantee that PlanRule gets 0 to 3 when it subtracts '0' from the
// sixth character, so its block index stays inside the arrays.
bool IsRuleAttribute(const std::string &name) {
  return name == "rule" || name == "check" || name == "check2" ||
         (name.size() == 6 && name.compare(0, 5, "chars") == 0 && name[5] >= '0' && name[5] <= '3');
}

// rule=KIND,REQUIRED,LIMIT; charsN=MODE,"TEXT" (blocks 0 and 1 bytes, block 2 UTF-16) or chars3=MODE,CODE...
// (double-byte codes as lead byte times 256 plus trail byte, stored as 16-bit words); check=MODE,CAPTION,TEXT,FORMAT,INCH-FORMAT and check2 alike.
bool PlanRule(CompileContext &ctx, const Field &f, PlannedSection &p) {
  p.hasRule = true;
  // Reports the error itself, so callers just return false on an empty result. A quoted number is
  // refused.
  auto number = [&](const Atom &a, int64_t lo, int64_t hi) -> std::optional<int64_t> {
    auto v = a.quoted ? std::nullopt : ParseNumber(a, lo, hi);
    if (!v) ctx.Error(f.line, f.name + " values are numbers");
    return v;
  };
  if (f.name == "rule" || f.name == "check" || f.name == "check2") {
    const size_t want = f.name == "rule" ? 3 : 5;
    if (f.atoms.size() != want)
      return ctx.Error(f.line, f.name == "rule" ? "rule=KIND,REQUIRED,LIMIT" : f.name + "=MODE,CAPTION,TEXT,FORMAT,FORMAT");
    int64_t *to = f.name == "rule" ? p.rule : p.checks[f.name == "check" ? 0 : 1];
    for (size_t i = 0; i < want; ++i) {
      auto v = number(f.atoms[i], INT32_MIN, INT32_MAX);
      if (!v) return false;
      to[i] = *v;
    }
    return true;
  }
  const int b = f.name[5] - '0';
  if (f.atoms.empty()) return ctx.Error(f.line, f.name + "=MODE,...");
  auto mode = number(f.atoms[0], 0, UINT32_MAX);
  if (!mode) return false;
  p.blockModes[b] = static_cast<uint32_t>(*mode);
  std::string &data = p.blocks[b];
  // A repeated charsN replaces the earlier text instead of adding to it.
  data.clear();
  if (b == 3) {
    for (size_t i = 1; i < f.atoms.size(); ++i) {
      auto code = number(f.atoms[i], 0, 0xFFFF);
      if (!code) return false;
      // Low byte first: lead byte 0x81 and trail byte 0x40 are written as 33088 (0x8140) and
      // stored as 40 81. The length below counts bytes, so two codes give 4.
      data += static_cast<char>(*code & 0xFF);
      data += static_cast<char>(*code >> 8);
    }
    p.blockLengths[b] = static_cast<uint32_t>(data.size());
    return true;
  }
  if (f.atoms.size() > 2 || (f.atoms.size() == 2 && !f.atoms[1].quoted))
    return ctx.Error(f.line, f.name + "=MODE,\"CHARACTERS\"");
  // A mode without characters is valid and leaves an empty block.
  const std::u32string text = f.atoms.size() == 2 ? f.atoms[1].text : std::u32string();
  if (b == 2) {
    // Little-endian units; a character beyond U+FFFF becomes a surrogate pair and counts as two.
    for (char16_t u : ToUnits(text)) data += static_cast<char>(u & 0xFF), data += static_cast<char>(u >> 8);
    p.blockLengths[b] = static_cast<uint32_t>(data.size() / 2);
    return true;
  }
  auto bytes = ToBytes(text);
  if (!bytes) return ctx.Error(f.line, f.name + " lists single-byte characters");
  data = *bytes;
  p.blockLengths[b] = static_cast<uint32_t>(data.size());
  return true;
}

bool PlanSection(CompileContext &ctx, const Section &s, PlannedSection &p) {
  p.src = &s;
  p.kind = FindKind(s.kind.empty() ? "items" : s.kind);
  if (!p.kind) return ctx.Error(s.line, "unknown section kind " + s.kind);
  // The name field is 32 bytes, up to the chain offset at +32, so 31 characters leave room for the
  // NUL.
  if (s.name.empty() || s.name.size() > 31) return ctx.Error(s.line, "a section name has 1 to 31 characters");
  if (!ToBytes(FromUtf8(s.name))) return ctx.Error(s.line, "a section name is ASCII");
  // Checking goes on after an error so that one run can report several problems.
  bool ok = true;
  for (const Line &line : s.lines) {
    // For a set kind the @set lines stay among the records in source order, because GroupPairSets
    // assigns each pair to the last @set before it.
    if (!line.directive || (p.kind->shape == Shape::Sets && Narrow(line.words[0]) == "set")) {
      p.records.push_back(&line);
    } else if (Narrow(line.words[0]) == "head" && p.kind->shape != Shape::Pairs && p.kind->shape != Shape::Sets) {
      if (p.head) ok = ctx.Error(line.line, "a section has one head record");
      p.head = &line;
    } else {
      ok = ctx.Error(line.line, "@" + Narrow(line.words[0]) + " is not a directive of a " + std::string(p.kind->name) +
                                    " section");
    }
  }
  // Attributes come after the lines because default= needs the complete record list.
  for (const Field &f : s.attrs) {
    if (f.name == "range") {
      if (f.atoms.size() != 3) {
        ok = ctx.Error(f.line, "range=MINIMUM,MAXIMUM,DEFAULT");
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        auto v = ParseNumber(f.atoms[i], INT32_MIN, INT32_MAX);
        if (!v) ok = ctx.Error(f.line, "range values are numbers");
        else p.range[i] = *v;
      }
      p.hasRange = true;
    } else if (IsRuleAttribute(f.name)) {
      // The call stands before "&& ok" so that it still runs, and reports, after an earlier error.
      ok = PlanRule(ctx, f, p) && ok;
    } else if (f.name == "default" && p.kind->shape != Shape::Pairs && p.kind->shape != Shape::Sets) {
      ok = PlanDefault(ctx, s, f, p) && ok;
    } else {
      ok = ctx.Error(f.line, "a " + std::string(p.kind->name) + " section has no attribute " + f.name);
    }
  }
  if (p.hasRule && !p.hasRange) {
    // A rule without a range has no limits.
    p.hasRange = true;
    // The numeric block must exist even without range=, since EmitRule stores the rule's three
    // numbers in it. Both limits get INT32_MIN and the default stays 0.
    p.range[0] = p.range[1] = INT32_MIN;
  }
  if (p.head && p.defaultIndex >= 0) ok = ctx.Error(p.head->line, "give either default= or @head, not both");
  for (const Line *r : p.records)
    if (FindFieldDesc(*p.kind, "key") && r->words.empty()) ok = ctx.Error(r->line, "a record starts with its key");
  return ok;
}

// Drops the leading "head" word from a copy of the line, so that StoreRecord can treat the rest
// like any other record. The line needs at least one word, which PlanSection has checked.
Line HeadAsRecord(const Line &head) {
  Line r = head;
  r.directive = false;
  r.words.erase(r.words.begin());
  return r;
}

// The key must be a string reference at offset 0, the place where a VmdItem keeps its own key.
bool IsKeyed(const RecordKind &kind) {
  const FieldDesc *key = FindFieldDesc(kind, "key");
  return key && key->type == FieldType::AsciiRef && key->offset == 0;
}

// VmdItems (linked and indexed alike) or records behind an array, with a linked VmdItem for each keyed one.
bool EmitListed(CompileContext &ctx, Image &image, PlannedSection &p) {
  const RecordKind &kind = *p.kind;
  auto n = static_cast<uint32_t>(p.records.size());
  bool items = kind.shape == Shape::Items || kind.shape == Shape::Texts;
  bool chain = items || IsKeyed(kind);
  // Linked items take 16 bytes each and come first, then the offset array, then any separate
  // records.
  uint32_t chainAt = chain && n ? image.Reserve(16 * n, 4) : 0;
  uint32_t arrayAt = n ? image.Reserve(4 * n, 4) : 0;
  // For item shapes the chain and the records are the same memory. This works only while such a
  // kind's size is 16, since records step by kind.size and links by 16.
  uint32_t recordsAt = items ? chainAt : (n ? image.Reserve(kind.size * n, 4) : 0);
  bool ok = true;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = recordsAt + i * kind.size;
    ok = StoreRecord(ctx, image, rec, kind, *p.records[i]) && ok;
    image.U32(arrayAt + 4 * i, rec);
    // After an error the links no longer matter, because CompileModel fails as a whole; the loop
    // continues only to report further records.
    if (!chain || !ok) continue;
    uint32_t item = chainAt + 16 * i;
    // The next offset is at +12: with the chain at 200, the first item links to 216. The last item
    // gets no link.
    if (i + 1 < n) image.U32(item + 12, item + 16);
    if (items) continue;
    // The linked item repeats the record's key, value and text for the loaders that walk the chain.
    for (std::string_view name : {"key", "value", "text"}) {
      const FieldDesc *f = FindFieldDesc(kind, name);
      const Atom *a = RecordAtom(kind, *p.records[i], name);
      if (!f || !a) continue;
      // Redirects the field to its place in a VmdItem (key at 0, value at 4, text at 8), whatever
      // its offset in the record.
      FieldDesc at{f->name, f->type, static_cast<uint16_t>(name == "key" ? 0 : name == "value" ? 4 : 8)};
      // A value of another type than I32 is left out of the linked item; the record itself still
      // holds it.
      if (name != "value" || f->type == FieldType::I32)
        StoreField(ctx, image, item, at, Field{std::string(name), {*a}, p.records[i]->line});
    }
  }
  // A default= head is the offset of a record already in the array, and 0 means that there is
  // none.
  uint32_t head = p.defaultIndex >= 0 ? recordsAt + kind.size * static_cast<uint32_t>(p.defaultIndex) : 0;
  if (p.head) {
    // A @head record lies outside the array and is not part of the count n.
    head = image.Reserve(kind.size, 4);
    ok = StoreRecord(ctx, image, head, kind, HeadAsRecord(*p.head)) && ok;
  }
  image.U32(p.entry + 32, chain ? chainAt : 0);
  image.U32(p.entry + kEntry, n);
  image.U32(p.entry + kEntry + 4, head);
  image.U32(p.entry + kEntry + 8, arrayAt);
  return ok;
}

// The section's list holds a single element, a descriptor with the pair count at +0 and the offset
// of the pairs at +8. It is written even for a section without pairs, with both set to 0.
bool EmitPairs(CompileContext &ctx, Image &image, PlannedSection &p) {
  auto n = static_cast<uint32_t>(p.records.size());
  uint32_t arrayAt = image.Reserve(4, 4);
  uint32_t descriptor = image.Reserve(12, 4);
  uint32_t base = n ? image.Reserve(p.kind->size * n) : 0;
  bool ok = true;
  for (uint32_t i = 0; i < n; ++i) ok = StoreRecord(ctx, image, base + i * p.kind->size, *p.kind, *p.records[i]) && ok;
  image.U32(arrayAt, descriptor);
  image.U32(descriptor, n);
  image.U32(descriptor + 8, base);
  image.U32(p.entry + kEntry, 1);
  image.U32(p.entry + kEntry + 4, descriptor);
  image.U32(p.entry + kEntry + 8, arrayAt);
  return ok;
}

struct PairSet {
  const Line *head;
  std::vector<const Line *> pairs;
};

// "@set NAME" lines and the "KEY VALUE" pairs under each; an empty key would end a set's pairs early.
bool GroupPairSets(CompileContext &ctx, const PlannedSection &p, std::vector<PairSet> &sets) {
  bool ok = true;
  // One byte of the name field is kept for the NUL.
  const size_t longest = FindFieldDesc(*p.kind, "name")->count - 1u;
  for (const Line *l : p.records) {
    if (l->directive) {
      auto name = l->words.size() == 2 && l->fields.empty() ? ToBytes(l->words[1].text) : std::nullopt;
      if (!name || name->empty() || name->size() > longest)
        ok = ctx.Error(l->line, "a set starts with \"@set NAME\", the name ASCII of 1 to " + std::to_string(longest) +
                                    " characters");
      // The set is added even when its name is bad, so that the pairs below it are not reported as
      // having no set.
      sets.push_back(PairSet{l, {}});
    } else if (sets.empty()) {
      ok = ctx.Error(l->line, "a pair comes after its \"@set NAME\"");
    } else if (l->words.empty() || l->words[0].text.empty()) {
      ok = ctx.Error(l->line, "a pair has a key: an empty one would end the set's pairs");
    } else {
      sets.back().pairs.push_back(l);
    }
  }
  return ok;
}

// The item-offset array points at the set records; each record is followed by its pairs.
bool EmitPairSets(CompileContext &ctx, Image &image, PlannedSection &p) {
  std::vector<PairSet> sets;
  // Leaving here on any error also protects the loop below, which dereferences ToBytes of each set
  // name unchecked.
  if (!GroupPairSets(ctx, p, sets)) return false;
  const RecordKind &pair = *FindKind(p.kind->pair_kind);
  const uint32_t countAt = FindFieldDesc(*p.kind, "count")->offset, pairsField = FindFieldDesc(*p.kind, "pairs")->offset;
  auto n = static_cast<uint32_t>(sets.size());
  uint32_t arrayAt = n ? image.Reserve(4 * n, 4) : 0;
  bool ok = true;
  for (uint32_t i = 0; i < n; ++i) {
    // Records and pairs alternate, so set records have no fixed spacing and can be found only
    // through the offset array.
    uint32_t rec = image.Reserve(p.kind->size, 4);
    image.U32(arrayAt + 4 * i, rec);
    image.Bytes(rec, *ToBytes(sets[i].head->words[1].text));
    auto count = static_cast<uint32_t>(sets[i].pairs.size());
    uint32_t pairsAt = count ? image.Reserve(pair.size * count, 4) : 0;
    image.U32(rec + countAt, count);
    image.U32(rec + pairsField, pairsAt);
    for (uint32_t k = 0; k < count; ++k) ok = StoreRecord(ctx, image, pairsAt + pair.size * k, pair, *sets[i].pairs[k]) && ok;
  }
  image.U32(p.entry + kEntry, n);
  image.U32(p.entry + kEntry + 8, arrayAt);
  return ok;
}

bool EmitSection(CompileContext &ctx, Image &image, PlannedSection &p) {
  switch (p.kind->shape) {
    case Shape::Pairs: return EmitPairs(ctx, image, p);
    case Shape::Sets: return EmitPairSets(ctx, image, p);
    default: return EmitListed(ctx, image, p);
  }
}

// Writes into space that CompileModel has already reserved. It needs the numeric block, which
// PlanSection forces for each section with a rule.
void EmitRule(Image &image, const PlannedSection &p) {
  const uint32_t range = p.entry + kEntry + kList;
  for (int k = 0; k < 3; ++k) image.U32(range + 24 + 4 * k, static_cast<uint32_t>(p.rule[k]));
  uint32_t at = range + kRange;
  for (int b = 0; b < 4; ++b) {
    image.U32(at, p.blockModes[b]);
    image.U32(at + 4, p.blockLengths[b]);
    image.Bytes(at + 8, p.blocks[b]);
    // Moves on by the byte size, not by the stored length, which is half of it for block 2. There
    // is no padding: after 5 bytes in block 0, block 1 starts 13 bytes further on.
    at += 8 + static_cast<uint32_t>(p.blocks[b].size());
  }
  for (const auto &check : p.checks)
    for (int k = 0; k < 5; ++k, at += 4) image.U32(at, static_cast<uint32_t>(check[k]));
}

}  // namespace

bool CompileModel(CompileContext &ctx, const Document &doc, uint32_t word0, Image &image) {
  std::vector<PlannedSection> plan(doc.sections.size());
  bool ok = true;
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    ok = PlanSection(ctx, doc.sections[i], plan[i]) && ok;
    // Compares with all earlier sections, ignoring case, so "Paper" and "PAPER" clash.
    for (size_t j = 0; j < i; ++j)
      if (SameNameIgnoringCase(doc.sections[i].name, doc.sections[j].name))
        ok = ctx.Error(doc.sections[i].line, "section " + doc.sections[i].name + " comes twice; readers would only find the first");
  }
  if (!ok) return false;
  image.Reserve(8);
  // Entries vary in size, so all of them are reserved before any is filled; each needs the offset
  // of the one after it.
  for (PlannedSection &p : plan) p.entry = image.Reserve(kEntry + kList + (p.hasRange ? kRange : 0) + p.RuleTail());
  // Taken before any section data is added, so the header's second word marks the end of the
  // entries, not of the file.
  uint32_t end = image.size();
  image.U32(0, word0);
  image.U32(4, end);
  for (size_t i = 0; i < plan.size(); ++i) {
    PlannedSection &p = plan[i];
    image.Bytes(p.entry, p.src->name);
    image.U32(p.entry + 36, kTagMark | p.kind->code);
    image.U32(p.entry + 40, p.hasRange ? kTagHasRange : 0);
    image.U32(p.entry + 44, p.kind->size);
    // The last entry points at the end offset instead of holding 0.
    image.U32(p.entry + 48, i + 1 < plan.size() ? plan[i + 1].entry : end);
    if (p.hasRange)
      for (int k = 0; k < 3; ++k) image.U32(p.entry + kEntry + kList + 36 + 4 * k, static_cast<uint32_t>(p.range[k]));
    if (p.hasRule) EmitRule(image, p);
  }
  // A separate loop, because data emitted between two entries would break up their unbroken run.
  for (PlannedSection &p : plan) ok = EmitSection(ctx, image, p) && ok;
  return ok;
}

}  // namespace qv::vmdc

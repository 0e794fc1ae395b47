// Dumps a constraint file: the version record, then each rule with the conditions, values and actions that
// its counts take from the three arrays in turn.
#include "constraint_codes.h"
#include "vmdc_dump.h"

namespace qv::vmdc {

namespace {

// Writes a constraint file as preamble lines, each rule followed by its conditions, values and
// actions. A rule stores only how many of each it owns, so DecodeConstraint hands them out from
// three shared arrays with Array::Take, and the rules must be read in file order. Code and Feature
// turn stored codes and keys into words, and a code without a name stays a number.
Atom Code(std::span<const cst::CodeName> names, int32_t code) {
  if (auto name = cst::NameOfCode(names, code)) return Word(*name);
  return Number(code);
}

// A feature is two UTF-16 keys, 64 bytes apart, and a 32-bit code at +128. Keys end at a zero unit
// or when the field is full.
std::vector<Atom> Feature(const DumpReader &r, uint32_t at, std::span<const cst::CodeName> valueNames = {}) {
  std::vector<Atom> out;
  for (int k = 0; k < 2; ++k) {
    std::u16string units;
    for (uint32_t i = 0; i < kFeatureKeyUnits; ++i) {
      char16_t c = static_cast<char16_t>(r.U8(at + 64 * k + 2 * i) | (r.U8(at + 64 * k + 2 * i + 1) << 8));
      if (!c) break;
      units.push_back(c);
    }
    out.push_back(Atom{FromUnits(units), units.empty()});  // an empty key is written as ""
  }
  out.push_back(Code(valueNames, static_cast<int32_t>(r.U32(at + 128))));
  return out;
}

struct Array {
  uint32_t count, at, size, next = 0;
  bool Take(uint32_t n, uint32_t &first) {
    // Added in 64 bits: with next at 2, a count of 0xFFFFFFFF would wrap to 1 and pass. On failure
    // next does not move, so the following rule takes from the same place.
    if (uint64_t{next} + n > count) return false;
    // For an array at 1000 with 4-byte elements and next at 3, the first element is at 1012.
    first = at + next * size;
    next += n;
    return true;
  }
};

Array ReadArray(const DumpReader &r, uint32_t headerAt, uint32_t size, Document &doc, const char *what) {
  Array a{r.U32(headerAt), r.U32(headerAt + 4), size};
  // The division comes first, so the product in the second test cannot overflow.
  if (a.count > r.size() / size || !r.Has(a.at, a.count * size)) {
    doc.notes.push_back(std::string(what) + " array of " + std::to_string(a.count) + " at " + Hex(a.at) +
                        " does not fit the file");
    // With no elements, a rule that asks for some gets a note, while one that asks for none still
    // succeeds.
    a.count = 0;
  }
  return a;
}

}  // namespace

Document DecodeConstraint(DumpReader &r) {
  Document doc;
  doc.preamble.push_back(Line{false, {Word("file"), Word("constraint")}, {}, 0, ""});
  if (!r.Has(0, kConstraintHeaderSize)) doc.notes.push_back("shorter than the 240-byte header");
  std::string name = r.Chars(48, 64), value = r.Chars(112, 128);
  if (!name.empty() || !value.empty())
    doc.preamble.push_back(Line{false, {Word("version"), Atom{FromBytes(name), false}, Atom{FromBytes(value), true}}, {}, 0, ""});
  // The four array headers are 12 bytes apart, and the first two words of each give count and
  // offset.
  Array rules = ReadArray(r, 0, kRuleSize, doc, "rule");
  Array conds = ReadArray(r, 12, kConditionSize, doc, "condition");
  Array values = ReadArray(r, 24, 4, doc, "value");
  Array actions = ReadArray(r, 36, kActionSize, doc, "action");
  for (uint32_t i = 0; i < rules.count; ++i) {
    uint32_t at = rules.at + kRuleSize * i;
    Line rule{false, {Word("rule"), Code(cst::kKindNames, static_cast<int32_t>(r.U32(at)))}, {}, 0, ""};
    // The two features are optional, and an all-zero one is left out.
    for (auto [fname, off] : {std::pair{"first", 20u}, std::pair{"second", 152u}})
      if (!r.Zero(at + off, kConditionSize)) rule.fields.push_back(Field{fname, Feature(r, at + off), 0});
    // Covers the gaps between the decoded fields, whose contents the source line cannot carry.
    if (!r.Zero(at + 5, 7) || !r.Zero(at + 16, 4) || !r.Zero(at + 285, 7)) AddNote(rule.note, "bytes not explained");
    uint32_t nc = r.U8(at + 4), nv = r.U32(at + 12), na = r.U8(at + 284), first = 0;
    // Kept as an index because later push_back calls may move the preamble's lines and leave a
    // reference dangling.
    size_t ruleIndex = doc.preamble.size();
    doc.preamble.push_back(rule);
    auto note = [&](const char *what) { AddNote(doc.preamble[ruleIndex].note, what); };
    if (conds.Take(nc, first)) {
      for (uint32_t k = 0; k < nc; ++k) {
        // In a condition the third word is an operator, so it gets the operator names; first and
        // second keep a plain number.
        std::vector<Atom> f = Feature(r, first + kConditionSize * k, cst::kOperatorNames);
        doc.preamble.push_back(Line{false, {Word("cond"), f[0], f[1], f[2]}, {}, 0, ""});
      }
    } else {
      note("its conditions run past the array");
    }
    if (values.Take(nv, first)) {
      for (uint32_t k = 0; k < nv; ++k)
        doc.preamble.push_back(
            Line{false, {Word("value"), Code(cst::kTokenNames, static_cast<int32_t>(r.U32(first + 4 * k)))}, {}, 0, ""});
    } else {
      note("its values run past the array");
    }
    if (actions.Take(na, first)) {
      for (uint32_t k = 0; k < na; ++k)
        doc.preamble.push_back(Line{false, {Word("action"), Code(cst::kActionNames, static_cast<int32_t>(r.U32(first + 8 * k))),
                                            Number(static_cast<int32_t>(r.U32(first + 8 * k + 4)))}, {}, 0, ""});
    } else {
      note("its actions run past the array");
    }
  }
  // Elements left over belong to no rule and do not appear in the dump. A failed Take also leads
  // here when it leaves elements unused.
  if (conds.next != conds.count || values.next != values.count || actions.next != actions.count)
    doc.notes.push_back("the rules' counts do not use up the condition, value and action arrays");
  return doc;
}

}  // namespace qv::vmdc

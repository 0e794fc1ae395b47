// Lays out the constraint file (C file): the 240-byte header, then the rule records, the condition records,
// the values and the action records, each array holding the rules' parts rule after rule.
//   version NAME VALUE
//   rule KIND first=FEATURE,OPTION,VALUE second=FEATURE,OPTION,VALUE
//   cond FEATURE OPTION OPERATOR      value TOKEN      action CODE ARGUMENT
// Kinds, operators, tokens and action codes are written by name (forcing, eq, and, stopicon ...) or as numbers.
#include <set>

#include "constraint_codes.h"
#include "vmdc_compile.h"

namespace qv::vmdc {

namespace {

// One rule line with the lines that belong to it, in source order, which is also their order in
// the file's arrays.
struct Rule {
  const Line *line;
  std::vector<const Line *> conds, values, actions;
};

// An unquoted name is looked up first; everything else must be a number. The range takes both ways
// of writing 32 bits, so -1 and 4294967295 are both stored as 0xFFFFFFFF.
std::optional<int64_t> ParseCode(const Atom &a, std::span<const cst::CodeName> names) {
  if (!a.quoted)
    if (auto code = cst::CodeOfName(names, Narrow(a))) return *code;
  return ParseNumber(a, INT32_MIN, UINT32_MAX);
}

// Writes a record of two 64-byte UTF-16 keys and a 32-bit number at +128, 132 bytes in all. A key
// of 32 units fills its field and leaves no terminating zero; a zero inside a key is refused, as
// it would read as the key's end.
bool StoreFeature(CompileContext &ctx, Image &image, uint32_t at, const std::vector<Atom> &atoms, int line,
                  std::span<const cst::CodeName> valueNames = {}) {
  if (atoms.size() != 3) return ctx.Error(line, "a feature record is FEATURE OPTION VALUE");
  for (int k = 0; k < 2; ++k) {
    std::u16string units = ToUnits(atoms[k].text);
    if (units.size() > kFeatureKeyUnits || units.find(u'\0') != std::u16string::npos)
      return ctx.Error(line, "feature and option keys hold at most 32 characters");
    for (size_t i = 0; i < units.size(); ++i) image.U16(at + 64 * k + 2 * static_cast<uint32_t>(i), units[i]);
  }
  auto v = ParseCode(atoms[2], valueNames);
  if (!v) return ctx.Error(line, valueNames.empty() ? "a feature record's value is a number"
                                                    : "a condition's operator is a name (eq, ne, lt, gt, le, ge ...) or a number");
  image.U32(at + 128, static_cast<uint32_t>(*v));
  return true;
}

bool CollectRules(CompileContext &ctx, const Document &doc, std::vector<Rule> &rules, const Line *&version) {
  bool ok = true;
  for (size_t i = 1; i < doc.preamble.size(); ++i) {
    const Line &l = doc.preamble[i];
    std::string word = l.words.empty() || l.directive ? "" : Narrow(l.words[0]);
    if (word == "version") {
      if (version) ok = ctx.Error(l.line, "one version line");
      version = &l;
    } else if (word == "rule") {
      rules.push_back(Rule{&l, {}, {}, {}});
    } else if (word == "cond" || word == "value" || word == "action") {
      if (rules.empty()) {
        ok = ctx.Error(l.line, word + " belongs to the rule above it");
        continue;
      }
      Rule &r = rules.back();
      (word == "cond" ? r.conds : word == "value" ? r.values : r.actions).push_back(&l);
    } else {
      ok = ctx.Error(l.line, "a constraint file holds version, rule, cond, value and action lines");
    }
  }
  return ok;
}

// Fills the fixed fields of one rule. It stores how many conditions, values and actions the rule
// has but not where they lie; their place follows from the counts of the rules before it.
bool EmitRule(CompileContext &ctx, Image &image, uint32_t at, const Rule &r) {
  const Line &l = *r.line;
  bool ok = true;
  auto kind = l.words.size() == 2 ? ParseCode(l.words[1], cst::kKindNames) : std::nullopt;
  if (!kind) ok = ctx.Error(l.line, "rule KIND first=... second=...");
  else image.U32(at, static_cast<uint32_t>(*kind));
  // Both counts are stored in one byte, where 256 would become 0; the value count has 32 bits and
  // needs no such limit.
  if (r.conds.size() > 255 || r.actions.size() > 255) ok = ctx.Error(l.line, "a rule has at most 255 conditions and actions");
  image.U8(at + 4, static_cast<uint8_t>(r.conds.size()));
  image.U32(at + 12, static_cast<uint32_t>(r.values.size()));
  image.U8(at + 284, static_cast<uint8_t>(r.actions.size()));
  for (const Field &f : l.fields) {
    if (f.name == "first") ok = StoreFeature(ctx, image, at + 20, f.atoms, f.line) && ok;
    else if (f.name == "second") ok = StoreFeature(ctx, image, at + 152, f.atoms, f.line) && ok;
    else ok = ctx.Error(f.line, "a rule takes first= and second=");
  }
  return ok;
}

// Stores count numbers side by side; only the first may be a name. An action has count 2, so its
// line has three words, with the code at +0 and the argument at +4.
bool EmitNumbers(CompileContext &ctx, Image &image, uint32_t at, const Line &l, size_t count,
                 std::span<const cst::CodeName> firstNames) {
  if (l.words.size() != count + 1 || !l.fields.empty())
    return ctx.Error(l.line, Narrow(l.words[0]) + " takes " + std::to_string(count) + " number(s)");
  for (size_t i = 0; i < count; ++i) {
    auto v = i == 0 ? ParseCode(l.words[1], firstNames) : ParseNumber(l.words[i + 1], INT32_MIN, UINT32_MAX);
    if (!v) return ctx.Error(l.line, Narrow(l.words[0]) + " takes numbers");
    image.U32(at + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(*v));
  }
  return true;
}

// The engine reads a rule's values as its condition expression: item indexes, and, or, ended by end. A rule
// with conditions needs one; an index must name one of the rule's conditions.
bool CheckExpression(CompileContext &ctx, const Rule &r) {
  if (r.values.empty()) return r.conds.empty() || ctx.Error(r.line->line, "a rule with conditions needs an expression");
  bool ok = true, ended = false;
  for (const Line *v : r.values) {
    if (v->words.size() != 2) continue;  // reported by EmitNumbers
    auto t = ParseCode(v->words[1], cst::kTokenNames);
    if (!t) continue;
    if (ended) ok = ctx.Error(v->line, "nothing follows the expression's end");
    // With two conditions, the values 0, 1, and, end pass, while 2 is refused as it names no
    // condition. The named tokens are compared first, so they are not taken for indexes.
    if (*t == cst::kTokenEnd) ended = true;
    else if (*t != cst::kTokenAnd && *t != cst::kTokenOr && (*t < 0 || *t >= static_cast<int64_t>(r.conds.size())))
      ok = ctx.Error(v->line, "an expression value is and, or, end or the index of one of the rule's conditions");
  }
  if (!ended) ok = ctx.Error(r.values.back()->line, "the expression does not end (value end)");
  return ok;
}

// The engine finds each kind's rules as one run of the file.
bool CheckKindGroups(CompileContext &ctx, const std::vector<Rule> &rules) {
  std::set<int64_t> closed;
  std::optional<int64_t> last;
  bool ok = true;
  for (const Rule &r : rules) {
    auto kind = r.line->words.size() == 2 ? ParseCode(r.line->words[1], cst::kKindNames) : std::nullopt;
    if (!kind) continue;
    // A kind is closed as soon as another follows it. For kinds 1, 1, 2, 1 the third rule closes
    // 1, so the fourth is reported.
    if (last && *kind != *last) closed.insert(*last);
    if (closed.count(*kind)) ok = ctx.Error(r.line->line, "the rules of one kind stand together");
    last = kind;
  }
  return ok;
}

}  // namespace

bool CompileConstraint(CompileContext &ctx, const Document &doc, Image &image) {
  if (!doc.sections.empty()) return ctx.Error(doc.sections[0].line, "a constraint file has no sections");
  std::vector<Rule> rules;
  const Line *version = nullptr;
  if (!CollectRules(ctx, doc, rules, version)) return false;
  // Each array is reserved as one block, so the totals over all rules are needed first.
  size_t nc = 0, nv = 0, na = 0;
  for (const Rule &r : rules) nc += r.conds.size(), nv += r.values.size(), na += r.actions.size();
  image.Reserve(kConstraintHeaderSize);
  bool ok = true;
  if (version) {
    auto name = version->words.size() == 3 ? ToBytes(version->words[1].text) : std::nullopt;
    auto value = version->words.size() == 3 ? ToBytes(version->words[2].text) : std::nullopt;
    // The name's field runs from 48 to 111 and the value's from 112 to 239, the header's last
    // byte; the limits leave room for a terminating zero in each.
    if (!name || !value || name->size() > 63 || value->size() > 127)
      ok = ctx.Error(version->line, "version NAME VALUE: a name of at most 63 and a value of at most 127 characters");
    else image.Bytes(48, *name), image.Bytes(112, *value);
  }
  // Reserves one array and writes its count and offset into the header; an empty array gets offset
  // 0. The returned offset is where filling starts.
  auto place = [&](uint32_t headerAt, size_t count, uint32_t size) {
    uint32_t at = count ? image.Reserve(static_cast<uint32_t>(count) * size, 4) : 0;
    image.U32(headerAt, static_cast<uint32_t>(count));
    image.U32(headerAt + 4, at);
    return at;
  };
  uint32_t ruleAt = place(0, rules.size(), kRuleSize);
  uint32_t condAt = place(12, nc, kConditionSize);
  uint32_t valueAt = place(24, nv, 4);
  uint32_t actionAt = place(36, na, kActionSize);
  for (size_t i = 0; i < rules.size(); ++i) {
    const Rule &r = rules[i];
    ok = EmitRule(ctx, image, ruleAt + kRuleSize * static_cast<uint32_t>(i), r) && ok;
    for (const Line *c : r.conds) {
      if (c->words.size() != 4 || !c->fields.empty()) ok = ctx.Error(c->line, "cond FEATURE OPTION VALUE");
      else ok = StoreFeature(ctx, image, condAt, {c->words[1], c->words[2], c->words[3]}, c->line,
                             cst::kOperatorNames) && ok;
      // condAt, valueAt and actionAt run on across rules, and past rejected lines too, so a
      // record's place depends only on the lines before it: after a first rule with 2 conditions,
      // the next rule's begin 2 records on.
      condAt += kConditionSize;
    }
    for (const Line *v : r.values) ok = EmitNumbers(ctx, image, valueAt, *v, 1, cst::kTokenNames) && ok, valueAt += 4;
    for (const Line *a : r.actions)
      ok = EmitNumbers(ctx, image, actionAt, *a, 2, cst::kActionNames) && ok, actionAt += kActionSize;
    ok = CheckExpression(ctx, r) && ok;
  }
  // The check stands before ok so that it reports misplaced kinds even when an earlier step
  // failed.
  return CheckKindGroups(ctx, rules) && ok;
}

}  // namespace qv::vmdc

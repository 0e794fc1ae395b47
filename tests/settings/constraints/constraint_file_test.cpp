/*
 * Compiles short rule texts into binary rule files in memory, loads them and checks what the
 * loader leaves behind. The header comes back by value, but the rules and the condition, value and
 * action arrays sit in one set shared by the process and reached through ProcessConstraintRules,
 * so a test has to examine its result before the next load. Good files show how each rule's part
 * pointers are laid out, a null file shows the defaults, and patched or shortened files show that
 * counts are limited to what the bytes can hold. The last test reads the demo rule file from disk.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "constraint_codes.h"
#include "constraint_file.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

using Bytes = std::vector<std::byte>;

Bytes Rules(const std::string &lines) {
  return qv::vmdc::CompileFixture(lines, qv::vmdc::FileKind::Constraint);
}

// The file is closed before the caller looks at anything, so the tests also depend on the loaded
// set not pointing into it.
ConstraintVmdHeader Load(const Bytes &bytes) {
  VmdFile *f = VmdOpenMemory(bytes);
  ConstraintVmdHeader h{};
  LoadConstraintFile(f, &h);
  VmdCloseFile(f);
  return h;
}

// Copies bytes instead of storing through a cast pointer, so the offset needs no alignment. There
// is no range check: at + 4 must not exceed b.size().
void PutU32(Bytes &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::u16string Key(const WCHAR *k) { return std::u16string(k, k + std::char_traits<char16_t>::length(k)); }

TEST(ConstraintFile, EachRulesPartsFollowThePreviousRules) {
  Bytes b = Rules(
      "version Ver_Cst \"5.2\"\n"
      "rule forcing first=A,\"\",0\ncond A a1 eq\ncond A a2 eq\ncond A a3 eq\nvalue 0\nvalue end\naction ask 1\n"
      "rule forcing\ncond B b1 eq\ncond B b2 ne\nvalue 1\nvalue end\n"
      "rule mark\n"
      "rule mark\ncond C c1 eq\nvalue 0\nvalue end\naction warn 2\naction stopicon 3\n");
  ConstraintVmdHeader h = Load(b);
  const ConstraintRuleSet &set = ProcessConstraintRules();
  // Fatal on purpose: the checks below index up to r[3].
  ASSERT_EQ(h.nRules, 4);
  EXPECT_EQ(set.header.nRules, 4);
  const ConstraintRule *r = set.pRules;
  EXPECT_EQ(r[0].pConditions, set.pConditions);
  EXPECT_EQ(r[1].pConditions, set.pConditions + 3);  // the second rule starts at the fourth record
  EXPECT_EQ(Key(r[1].pConditions[0].szOption), u"b1");
  EXPECT_EQ(r[1].pConditions[1].nValue, qv::cst::kOpNotEqual);
  EXPECT_EQ(r[2].byConditions, 0);
  EXPECT_EQ(r[2].pConditions, r[3].pConditions);  // no conditions: the next rule's start
  // The earlier rules hold 2, 2 and 0 values, the end token counted, so the fourth starts at 2 + 2
  // + 0 = 4. Of the actions only the first rule's single one comes before it.
  EXPECT_EQ(r[3].pValues, set.pValues + 4);
  EXPECT_EQ(r[3].pActions, set.pActions + 1);
  EXPECT_EQ(r[3].pActions[1].nCode, qv::cst::kActStopIcon);
  EXPECT_EQ(r[3].pActions[1].nArgument, 3);
  EXPECT_EQ(Key(r[0].First.szFeature), u"A");
  EXPECT_STREQ(ConstraintVersionText(), "5.2");
}

// With no rules the first table row can still be read, and it points at the starts of the
// condition and value arrays.
TEST(ConstraintFile, WithoutTheFileNoRulesAndTheBuiltInVersion) {
  ConstraintVmdHeader h{};
  LoadConstraintFile(nullptr, &h);
  EXPECT_EQ(h.nRules, 0);
  const ConstraintRuleSet &set = ProcessConstraintRules();
  ASSERT_NE(set.pRules, nullptr);  // the table and arrays always exist
  EXPECT_EQ(set.pRules[0].pConditions, set.pConditions);
  EXPECT_EQ(set.pRules[0].pValues, set.pValues);
  EXPECT_STREQ(ConstraintVersionText(), "5");
  // The same through the library's own folder, where no rule file lies next to a test program.
  ConstraintVmdHeader h2{};
  LoadConstraintVmd(nullptr, &h2);
  EXPECT_STREQ(ConstraintVersionText(), "5");
}

struct Damage {
  const char *what;
  void (*apply)(Bytes &);
  LONG rules;  // rules kept; -1: at least the three written (what lies past them reads as more rules)
};

// Three rules of one condition, one value pair and one action each.
const char *kThree =
    "rule forcing\ncond A a eq\nvalue 0\nvalue end\naction ask 1\n"
    "rule forcing\ncond B b eq\nvalue 0\nvalue end\naction ask 2\n"
    "rule forcing\ncond C c eq\nvalue 0\nvalue end\naction ask 3\n";

TEST(ConstraintFile, DamagedFilesNeverPointPastTheirArrays) {
  // Offsets 0, 12, 24 and 36 hold the rule, condition, value and action counts. Rule records start
  // at byte 240 and take 292 bytes each, so 240 + 292 + 12 is the second rule's value count. A
  // rule whose parts do not fit ends the set and the ones before it stay: with 5 values instead of
  // 6, rules one and two use 4, the third would need values 5 and 6, and 2 rules remain.
  const Damage cases[] = {
      {"intact", [](Bytes &) {}, 3},
      {"rule count far beyond the file", [](Bytes &b) { PutU32(b, 0, 0x7FFFFFFF); }, -1},
      {"negative rule count", [](Bytes &b) { PutU32(b, 0, 0xFFFFFFFF); }, 0},
      {"condition count one short", [](Bytes &b) { PutU32(b, 12, 2); }, 2},
      {"negative condition count", [](Bytes &b) { PutU32(b, 12, 0x80000000); }, 0},
      {"value count one short", [](Bytes &b) { PutU32(b, 24, 5); }, 2},
      {"action count huge", [](Bytes &b) { PutU32(b, 36, 0x40000000); }, 3},
      {"second rule's value count negative", [](Bytes &b) { PutU32(b, 240 + 292 + 12, 0xFFFFFFFE); }, 1},
      {"first rule's condition count 200", [](Bytes &b) { b[240 + 4] = std::byte{200}; }, 0},
      {"rule array offset past the end", [](Bytes &b) { PutU32(b, 4, 0xFFFFFF00); }, 3},
      {"cut inside the header", [](Bytes &b) { b.resize(100); }, 0},
      {"cut inside the actions", [](Bytes &b) { b.resize(b.size() - 4); }, 3},
  };
  for (const Damage &c : cases) {
    SCOPED_TRACE(c.what);
    // Compiled anew for each case, because apply changes the bytes in place.
    Bytes b = Rules(kThree);
    c.apply(b);
    ConstraintVmdHeader h = Load(b);
    if (c.rules >= 0) EXPECT_EQ(h.nRules, c.rules);
    else EXPECT_GE(h.nRules, 3);
    EXPECT_LE(h.nRules, static_cast<LONG>(b.size() / sizeof(ConstraintRuleRecord)));
    const ConstraintRuleSet &set = ProcessConstraintRules();
    ASSERT_NE(set.pRules, nullptr);
    EXPECT_LE(h.nConditions, static_cast<LONG>(b.size() / sizeof(ConstraintFeature)));
    // Compares end pointers with <=, since a rule may finish exactly at the end of its array.
    for (LONG i = 0; i < h.nRules; ++i) {
      const ConstraintRule &r = set.pRules[i];
      EXPECT_LE(r.pConditions + r.byConditions, set.pConditions + h.nConditions);
      EXPECT_LE(r.pValues + r.nValues, set.pValues + h.nValues);
      EXPECT_LE(r.pActions + r.byActions, set.pActions + h.nActions);
    }
  }
}

TEST(ConstraintFile, DemoRulesLoadGroupedByKind) {
  ConstraintVmdHeader h{};
  std::u16string path = u"Z:" + std::u16string((qvtest::driver_dir() / "QVPDRJ1C.VMD").u16string());
  for (char16_t &c : path)
    if (c == u'/') c = u'\\';
  VmdFile *f = VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(f, nullptr);
  LoadConstraintFile(f, &h);
  VmdCloseFile(f);
  ASSERT_GT(h.nRules, 4);
  EXPECT_STREQ(h.szVersionName, "Ver_Cst");
  const ConstraintRuleSet &set = ProcessConstraintRules();
  // Notes a kind only where it differs from the previous rule's. A kind split into two runs would
  // appear twice and fail the comparison, so this checks grouping as well as order.
  std::vector<LONG> kinds;
  for (LONG i = 0; i < h.nRules; ++i)
    if (kinds.empty() || kinds.back() != set.pRules[i].nKind) kinds.push_back(set.pRules[i].nKind);
  EXPECT_EQ(kinds, (std::vector<LONG>{qv::cst::kForcing, qv::cst::kMark, qv::cst::kHint, qv::cst::kRelease}));
  for (LONG i = 0; i < h.nRules; ++i) {
    const ConstraintRule &r = set.pRules[i];
    // Must hold before the next line, which reads index nValues - 1.
    ASSERT_GT(r.nValues, 0);
    EXPECT_EQ(r.pValues[r.nValues - 1], qv::cst::kTokenEnd);
  }
  FreeConstraintVmd();
}

}  // namespace

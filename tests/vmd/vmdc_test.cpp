// The model compiler and dumper: golden bytes of small files, the errors a model author sees, dumps of files
// the compiler did not make, the kind table against the reader's layouts, and the demo model's round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvtest.h"
#include "read_file.h"
#include "model_info.h"
#include "vmd_file.h"
#include "vmdc.h"

namespace {

using qv::vmdc::FileKind;
using Bytes = std::vector<std::byte>;

struct Golden {
  Bytes bytes;
  Golden &u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
    return *this;
  }
  Golden &chars(const std::string &s, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::byte>(i < s.size() ? s[i] : 0));
    return *this;
  }
  Golden &wide(const std::u16string &s) {
    for (char16_t c : s) bytes.push_back(static_cast<std::byte>(c & 0xFF)), bytes.push_back(static_cast<std::byte>(c >> 8));
    return u16(0);
  }
  Golden &u16(uint16_t v) {
    bytes.push_back(static_cast<std::byte>(v & 0xFF));
    bytes.push_back(static_cast<std::byte>(v >> 8));
    return *this;
  }
};

std::string HexLine(const Bytes &b, size_t from) {
  std::string out;
  char buf[4];
  for (size_t i = from; i < b.size() && i < from + 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned>(b[i]));
    out += buf;
  }
  return out;
}

void ExpectSameBytes(const Bytes &got, const Bytes &want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return;
  size_t row = i & ~size_t{15};
  ADD_FAILURE() << "first difference at offset " << i << " (sizes " << got.size() << " and " << want.size()
                << ")\n  got:  " << HexLine(got, row) << "\n  want: " << HexLine(want, row);
}

Bytes Compiled(const std::string &source) {
  auto r = qv::vmdc::Compile(source, "test.src");
  EXPECT_TRUE(r.ok()) << r.error_text();
  return r.bytes;
}

TEST(Vmdc, ModelFileGoldenBytes) {
  Bytes got = Compiled("file model\n[Version] items default=Ver_Basic range=1,9,6\nVer_Basic \"6\" value=3\n");
  Golden want;
  want.u32(0).u32(120);                                  // header: word 0, end offset after the one entry
  want.chars("Version", 32).u32(120);                    // entry at 8: name, first linked item
  want.u32(0x4B560001).u32(1).u32(16);                   //   tag: kind "items", has a range, 16-byte records
  want.u32(120);                                         //   next entry: the end offset
  want.u32(1).u32(120).u32(136);                         // list header: count, head record, item-offset array
  want.chars("", 36).u32(1).u32(9).u32(6);               // numeric block: minimum, maximum, default
  want.u32(140).u32(3).u32(150).u32(0);                  // item at 120: key, value, text, next
  want.u32(120);                                         // item-offset array at 136
  want.chars("Ver_Basic", 10);                           // key at 140
  want.wide(u"6");                                       // text at 150
  ExpectSameBytes(got, want.bytes);
}

// Named sets of pairs: the item-offset array points at 40-byte set records, each followed by its pairs.
Bytes PairSetsGolden() {
  Golden want;
  want.u32(0).u32(72);                                    // header: word 0, end offset
  want.chars("ColorSettingCommand", 32).u32(0);           // entry at 8: name, no linked items
  want.u32(0x4B560015).u32(0).u32(40).u32(72);            //   tag: kind "pairsets", 40-byte records; next
  want.u32(2).u32(0).u32(72);                             // list header: count, no head, array
  want.u32(80).u32(184);                                  // array at 72
  want.chars("Color_Auto", 32).u32(1).u32(120);           // set at 80: name, pair count, pairs
  want.chars("Img_RGBProf", 32).chars("Img_sRGB", 32);    // pair at 120
  want.chars("Color_Mono", 32).u32(0).u32(0);             // set at 184 without pairs
  return want.bytes;
}

// A machine table: 24-byte machines with 32-byte pairs, as the model-info reader takes them.
TEST(Vmdc, MachinesCompileAndDumpBack) {
  const std::string source = "file model\n[MachineInfo] machines\n@set RXT410\nFontMemorySize 2097152\n@set B\n";
  Bytes got = Compiled(source);
  std::string dump = qv::vmdc::Dump(got, FileKind::Model);
  EXPECT_EQ(dump.find("# !"), std::string::npos) << dump;
  EXPECT_NE(dump.find("@set RXT410\nFontMemorySize 2097152"), std::string::npos) << dump;
  ExpectSameBytes(Compiled(dump), got);
  VmdFile *file = VmdOpenMemory(got);
  ASSERT_NE(file, nullptr);
  ModelInfo info{};
  VmdLoadMachineInfo(file, &info);
  ASSERT_EQ(info.nMachineInfoCount, 3);
  EXPECT_STREQ(info.pMachineInfo[0].szName, "RXT410");
  EXPECT_STREQ(info.pMachineInfo[0].pPairs[0].szKey, "FontMemorySize");
  EXPECT_STREQ(info.pMachineInfo[0].pPairs[0].szValue, "2097152");
  EXPECT_STREQ(info.pMachineInfo[1].szName, "B");
  for (LONG i = 0; i < info.nMachineInfoCount; ++i) std::free(info.pMachineInfo[i].pPairs);
  std::free(info.pMachineInfo);
  VmdCloseFile(file);
}

TEST(Vmdc, PairSetsGoldenBytesAndDump) {
  const std::string source =
      "file model\n[ColorSettingCommand] pairsets\n@set Color_Auto\nImg_RGBProf Img_sRGB\n@set Color_Mono\n";
  Bytes got = Compiled(source);
  ExpectSameBytes(got, PairSetsGolden());
  std::string dump = qv::vmdc::Dump(got, FileKind::Model);
  EXPECT_EQ(dump.find("# !"), std::string::npos) << dump;
  EXPECT_NE(dump.find("@set Color_Mono"), std::string::npos) << dump;
  ExpectSameBytes(Compiled(dump), got);

  // A pair count beyond the file is noted, not followed.
  Bytes broken = got;
  for (int i = 0; i < 4; ++i) broken[80 + 32 + i] = std::byte{i == 3 ? uint8_t{0x7F} : uint8_t{0xFF}};
  dump = qv::vmdc::Dump(broken, FileKind::Model);
  EXPECT_NE(dump.find("pairs at 0x78 do not fit the file"), std::string::npos) << dump;
  EXPECT_EQ(dump.rfind("# !", 0), 0u) << dump;
}

TEST(Vmdc, CommandFileGoldenBytes) {
  Bytes got = Compiled("file command\n[PJL_StartCommand] commands\n@group Default\nJOB 'J'\n");
  Golden want;
  want.u32(0).u32(56);                        // header: word 0, end offset
  want.chars("PJL_StartCommand", 32);         // entry at 8: name
  want.u32(0).u32(56);                        //   no linked items; next entry: the end offset
  want.u32(1).u32(56);                        //   group count, group-offset array
  want.u32(60);                               // array at 56
  want.chars("Default", 32).u32(1).u32(100);  // group at 60: name, command count, first command
  want.chars("JOB", 32).u32(2).u32(144).u32(0);  // command at 100: name, text length with NUL, text, next
  want.chars("J", 2);                         // text at 144
  ExpectSameBytes(got, want.bytes);
}

TEST(Vmdc, ConstraintFileLaysOutEachRulesPartsInTurn) {
  Bytes got = Compiled(
      "file constraint\nversion Ver_Cst \"5.1\"\n"
      "rule 1022 first=PaperSize,UserPaper,1\ncond Duplex On 1\ncond Staple On 1\ncond Punch On 1\n"
      "value 0\nvalue 1\nvalue and\nvalue 2\nvalue or\nvalue end\naction 4 2\n"
      "rule 1023\ncond Nup N2 2\ncond Nup N4 4\nvalue 1\nvalue end\n");
  ASSERT_GE(got.size(), 240u + 2 * 292 + 5 * 132 + 4 + 8);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, got.data() + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 2u);
  EXPECT_EQ(u32(4), 240u);
  EXPECT_EQ(u32(12), 5u);
  EXPECT_EQ(u32(16), 240u + 2 * 292);
  EXPECT_EQ(u32(24), 8u);
  EXPECT_EQ(u32(36), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(got.data()) + 48), "Ver_Cst");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(got.data()) + 112), "5.1");
  EXPECT_EQ(static_cast<uint8_t>(got[240 + 4]), 3);        // first rule: three conditions
  EXPECT_EQ(static_cast<uint8_t>(got[240 + 284]), 1);      // and one action
  EXPECT_EQ(static_cast<uint8_t>(got[240 + 292 + 4]), 2);  // second rule: two conditions
  EXPECT_EQ(u32(240 + 292 + 12), 2u);                      // and two values
  // The second rule's conditions start at the fourth condition record.
  size_t fourth = u32(16) + 3 * 132;
  EXPECT_EQ(static_cast<char>(got[fourth]), 'N');
  EXPECT_EQ(u32(fourth + 128), 2u);
  EXPECT_EQ(qv::vmdc::Dump(got, FileKind::Constraint).find("# !"), std::string::npos);
}

TEST(Vmdc, ConstraintCodesCompileByNameAndDumpBackByName) {
  Bytes named = Compiled(
      "file constraint\n"
      "rule forcing first=DoubleSides,\"\",0 second=DoubleSides,OneSided,0\n"
      "cond MediaType Labels eq\ncond MediaType Envelope ne\ncond A B lt\ncond A B gt\ncond A B le\n"
      "cond A B le2\ncond A B ge\ncond A B ge2\n"
      "value 0\nvalue 1\nvalue or\nvalue 2\nvalue and\nvalue end\n"
      "action restrict 0\naction ask 2\naction stopicon 3\n"
      "rule mark\naction warn 1\nrule hint\naction evaluate 7\nrule release\n");
  Bytes numbered = Compiled(
      "file constraint\n"
      "rule 1022 first=DoubleSides,\"\",0 second=DoubleSides,OneSided,0\n"
      "cond MediaType Labels 1005\ncond MediaType Envelope 1006\ncond A B 1009\ncond A B 1010\n"
      "cond A B 1011\ncond A B 1012\ncond A B 1013\ncond A B 1014\n"
      "value 0\nvalue 1\nvalue 1004\nvalue 2\nvalue 1003\nvalue 1017\n"
      "action 1028 0\naction 1029 2\naction 1031 3\n"
      "rule 1023\naction 1030 1\nrule 1024\naction 1032 7\nrule 1025\n");
  ExpectSameBytes(named, numbered);
  std::string dump = qv::vmdc::Dump(named, FileKind::Constraint);
  for (const char *word : {"rule forcing", "rule mark", "rule hint", "rule release", "Labels eq", "Envelope ne",
                           " lt", " gt", " le\n", " le2", " ge\n", " ge2", "value or", "value and", "value end",
                           "action restrict 0", "action ask 2", "action stopicon 3", "action warn 1",
                           "action evaluate 7"})
    EXPECT_NE(dump.find(word), std::string::npos) << word << "\n" << dump;
  auto again = qv::vmdc::Compile(dump, "dump");
  ASSERT_TRUE(again.ok()) << again.error_text();
  ExpectSameBytes(again.bytes, named);
}

struct ErrorCase {
  std::string source;
  int line;
  const char *message;  // a part of the diagnostic
};

TEST(Vmdc, ErrorsNameTheSourceLine) {
  const ErrorCase cases[] = {
      {"[Version] items\n", 1, "starts with \"file model\""},
      {"file model\n[A] bogus\n", 2, "unknown section kind bogus"},
      {"file model\n[Dup]\n[dup]\n", 3, "comes twice"},
      {"file model\n[ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB]\n", 2, "1 to 31 characters"},
      {"file model\n[T] option\nk \"t\" colour=3\n", 3, "has no field colour"},
      {"file model\n[T] option\nk \"t\" value=ten\n", 3, "takes a number"},
      {"file model\n[T] option\nk \"t\" value=1 value=2\n", 3, "given twice"},
      {"file model\n[T]\n" + std::string("k \"") + std::string(291, 'x') + "\"\n", 3, "longer than 290"},
      {"file model\n[T]\nk \"open\n", 3, "not closed"},
      {"file model\n[T] default=Missing\nk\n", 2, "no record Missing"},
      {"file model\n[T] option\nk \"t\" command=\"\xE2\x82\xAC\"\n", 3, "is ASCII"},
      {"file model\n[T] option\nk \"t\"\n  value=1 here\n", 4, "only fields"},
      {"file command\n[C] commands\nJOB 'x'\n", 3, "after its \"@group NAME\""},
      {"file constraint\ncond A B 1\n", 2, "belongs to the rule above"},
      {"file constraint\nrule forcing\ncond A B eq\nvalue 0\n", 4, "does not end"},
      {"file constraint\nrule forcing\ncond A B eq\n", 2, "needs an expression"},
      {"file constraint\nrule forcing\ncond A B eq\nvalue 1\nvalue end\n", 4, "index of one of the rule's"},
      {"file constraint\nrule forcing\ncond A B eq\nvalue end\nvalue 0\n", 5, "nothing follows"},
      {"file constraint\nrule forcing\ncond A B equal\nvalue 0\nvalue end\n", 3, "operator is a name"},
      {"file constraint\nrule forcing\nrule mark\nrule forcing\n", 4, "of one kind stand together"},
      {"file constraint\nrule strong\n", 2, "rule KIND"},
      {"file model\n[T] pairs32\nName " + std::string(32, 'v') + "\n", 3, "at most 31 characters"},
      {"file model\n[S] pairsets\nKey Value\n", 3, "after its \"@set NAME\""},
      {"file model\n[S] pairsets\n@set\n", 3, "\"@set NAME\""},
      {"file model\n[S] pairsets\n@set " + std::string(32, 'n') + "\n", 3, "1 to 31 characters"},
      {"file model\n[S] pairsets\n@set A\n\"\" Value\n", 4, "an empty one would end"},
      {"file model\n[S] pairsets\n@set A\nKey " + std::string(32, 'v') + "\n", 4, "at most 31 characters"},
      {"file model\n[S] pairsets\n@head A\n", 3, "not a directive of a pairsets section"},
      {"file model\n[S] pairsets default=A\n@set A\n", 2, "has no attribute default"},
      {"file model\n[M] machines\n@set " + std::string(16, 'n') + "\n", 3, "1 to 15 characters"},
      {"file model\n[M] machines\n@set A\nFontMemorySize " + std::string(16, '9') + "\n", 4, "at most 15 characters"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.source);
    auto r = qv::vmdc::Compile(c.source, "bad.src");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.errors[0].line, c.line) << r.error_text();
    EXPECT_NE(r.error_text().find(c.message), std::string::npos) << r.error_text();
    EXPECT_EQ(r.errors[0].text().rfind("bad.src:" + std::to_string(c.line) + ": ", 0), 0u);
  }
}

TEST(Vmdc, ProgramWritesNothingOnError) {
  auto dir = qvtest::root();
  std::ofstream(dir / "bad.src") << "file model\n[T] option\nk \"t\" value=x\n";
  std::string out;
  std::string vmdc = (qvtest::tools_dir() / "vmdc").string();
  EXPECT_EQ(qvtest::run(vmdc + " compile " + (dir / "bad.src").string() + " -o " + (dir / "out.vmd").string(), &out), 1);
  EXPECT_NE(out.find("bad.src:3: "), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.vmd"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.vmd.tmp"));
}

TEST(Vmdc, TextsRoundTripExactly) {
  // Display texts are UTF-16 (with a character outside the BMP and a lone surrogate); command texts keep
  // their quotes and backslashes as bytes.
  std::string source =
      "file model\n[Texts] option default=@1\n"
      "k1 \"Caf\xC3\xA9 \xF0\x9F\x96\xA8 \\uD800 tab\\t\" command='\"\\x1B%-12345X@PJL\\r\\n\"'\n"
      "k1 \"\" value=-5\n";
  Bytes first = Compiled(source);
  {
    VmdFile *f = VmdOpenMemory(first);
    VmdWalk walk = {};
    DWORD at = 0;
    ASSERT_TRUE(VmdBeginIndexed(f, VmdFindSection(f, "Texts"), &walk));
    ASSERT_TRUE(VmdNextItem(&walk, &at));
    BYTE record[148] = {};
    ASSERT_TRUE(VmdReadRecord148(f, at, record));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record + 16)), "\"\\x1B%-12345X@PJL\\r\\n\"");
    DWORD text = 0;
    std::memcpy(&text, record + 8, 4);
    WCHAR wide[32] = {};
    ASSERT_TRUE(VmdReadWideString(f, text, wide, 32));
    EXPECT_EQ(std::u16string(wide), u"Caf\u00e9 \U0001F5A8 \xD800 tab\t");
    VmdCloseFile(f);
  }
  std::string dump = qv::vmdc::Dump(first, FileKind::Model);
  EXPECT_EQ(dump.find("# !"), std::string::npos) << dump;
  ExpectSameBytes(Compiled(dump), first);
}

// An input rule rides on the section's numeric block: kind, lengths and range there, the character-class
// blocks and the two checks behind it; the dump gives the same attributes back.
TEST(Vmdc, InputRuleSectionsCompileAndDumpBack) {
  std::string source =
      "file model\n"
      "[Copies] range=1,9999,1 rule=101,0,4 chars1=1,\"0123456789\" check=1,0,2,11,12\n"
      "[Paper_Name] rule=102,1,20 chars2=2,\"/\u00e9\" chars3=1,0x82A0,0x8140 check2=3,4,5,6,0\n"
      "[Zoom] range=25,400,100\n";
  Bytes bytes = Compiled(source);
  VmdFile *f = VmdOpenMemory(bytes);
  const DWORD copies = VmdFindSection(f, "Copies");
  const DWORD name = VmdFindSection(f, "Paper_Name");
  ASSERT_TRUE(copies && name);
  auto at = [&](DWORD entry, DWORD offset) {
    DWORD v = 0;
    VmdReadDword(f, entry + offset, &v);
    return v;
  };
  EXPECT_EQ(at(copies, 88), 101u);
  EXPECT_EQ(at(copies, 96), 4u);
  EXPECT_EQ(at(copies, 100), 1u);
  EXPECT_EQ(at(copies, 104), 9999u);
  EXPECT_EQ(at(copies, 112), 0u);   // block 0: mode, no data
  EXPECT_EQ(at(copies, 120), 1u);   // block 1: mode 1, ten bytes
  EXPECT_EQ(at(copies, 124), 10u);
  EXPECT_EQ(at(copies, 128 + 10 + 16 + 8), 2u);  // after blocks 2 and 3: the primary check's text id
  EXPECT_EQ(at(name, 100), 0x80000000u) << "no range: no limits";
  EXPECT_EQ(at(name, 92), 1u);
  EXPECT_EQ(at(name, 132), 2u) << "block 2 counts UTF-16 characters";
  EXPECT_EQ(at(name, 136), 0x2Fu | (0xE9u << 16));
  VmdCloseFile(f);
  std::string dump = qv::vmdc::Dump(bytes, FileKind::Model);
  EXPECT_EQ(dump.find("# !"), std::string::npos) << dump;
  EXPECT_NE(dump.find("chars3=1,33440,33088"), std::string::npos) << dump;
  ExpectSameBytes(Compiled(dump), bytes);
}

TEST(Vmdc, DumpMarksWhatItCannotExplain) {
  // A file the compiler did not make: one 52-byte entry without a layout tag and an item whose key runs off
  // the end of the file.
  Golden foreign;
  foreign.u32(0).u32(72).chars("Foreign", 32).u32(72).chars("", 12).u32(72);
  foreign.u32(1).u32(0).u32(0);
  foreign.u32(0x7FFFFFF0).u32(5).u32(0).u32(0);
  std::string dump = qv::vmdc::Dump(foreign.bytes, FileKind::Model);
  EXPECT_NE(dump.find("[Foreign] items"), std::string::npos) << dump;
  EXPECT_NE(dump.find("# ! no layout tag"), std::string::npos) << dump;
  EXPECT_NE(dump.find("not a terminated string"), std::string::npos) << dump;
  EXPECT_NE(dump.find("gives other bytes"), std::string::npos) << dump;

  // A compiled file cut short: every kind of dump still ends, and says the bytes differ.
  Bytes whole = Compiled("file model\n[A] option default=x\nx \"X\" value=1\n[B] pairs256\nURL http://a\n");
  for (size_t n : {size_t{0}, size_t{7}, size_t{60}, whole.size() / 2, whole.size() - 1}) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    for (FileKind kind : {FileKind::Model, FileKind::Command, FileKind::Constraint}) {
      std::string d = qv::vmdc::Dump(cut, kind);
      EXPECT_EQ(d.rfind("# !", 0), 0u) << "size " << n << "\n" << d;
    }
  }
}

TEST(Vmdc, KindTableMatchesTheReadersLayouts) {
  for (const qv::vmdc::RecordKind &kind : qv::vmdc::AllKinds()) {
    SCOPED_TRACE(std::string(kind.name));
    std::vector<int> owner(kind.size, -1);
    for (size_t i = 0; i < kind.fields.size(); ++i) {
      const auto &f = kind.fields[i];
      ASSERT_LE(f.offset + qv::vmdc::FieldBytes(f), kind.size) << f.name;
      for (uint32_t b = f.offset; b < f.offset + qv::vmdc::FieldBytes(f); ++b) {
        EXPECT_EQ(owner[b], -1) << f.name << " overlaps at +" << b;
        owner[b] = static_cast<int>(i);
      }
    }
    // Every keyed record starts with the key offset and keeps its display text at +8, as VmdItem does.
    if (const auto *key = qv::vmdc::FindFieldDesc(kind, "key"); key && key->type == qv::vmdc::FieldType::AsciiRef) {
      EXPECT_EQ(key->offset, offsetof(VmdItem, dwKey));
      const auto *text = qv::vmdc::FindFieldDesc(kind, "text");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->offset, offsetof(VmdItem, dwText));
    }
  }
  EXPECT_EQ(qv::vmdc::FindKind("option")->size, 148);
  EXPECT_EQ(qv::vmdc::FindKind("tray")->size, 156);
  EXPECT_EQ(qv::vmdc::FindKind("outpaper")->size, 320);
  EXPECT_EQ(qv::vmdc::FindKind("resolution")->size, 36);
  EXPECT_EQ(qv::vmdc::FindKind("tabpaper")->size, 28);
  EXPECT_EQ(qv::vmdc::FindKind("paper")->size, 884);
  EXPECT_EQ(qv::vmdc::FindFieldDesc(*qv::vmdc::FindKind("paper"), "countries")->offset, 696);
  EXPECT_EQ(qv::vmdc::FindFieldDesc(*qv::vmdc::FindKind("tray"), "command")->offset, 28);
  EXPECT_EQ(qv::vmdc::FindKind("pairs256")->size, 288);
}

TEST(Vmdc, DemoModelDumpsCompileBackToTheSameBytes) {
  auto models = qvtest::source_dir() / "models" / "RXT410";
  for (const char *name : {"QVPDRJ1D.VMD", "QVPDRJ1C.VMD", "QVPDRJ1M.VMD", "QVPDRJ1_.VMD"}) {
    SCOPED_TRACE(name);
    auto src = models / (std::filesystem::path(name).stem().string() + ".src");
    auto first = qv::vmdc::Compile(qvtest::read_file(src), src.string());
    ASSERT_TRUE(first.ok()) << first.error_text();
    FileKind kind = qv::vmdc::KindFromFileName(name).value();
    EXPECT_EQ(first.kind, kind);
    std::string dump = qv::vmdc::Dump(first.bytes, kind);
    EXPECT_EQ(dump.find("# !"), std::string::npos) << dump;
    auto again = qv::vmdc::Compile(dump, "dump");
    ASSERT_TRUE(again.ok()) << again.error_text();
    ExpectSameBytes(again.bytes, first.bytes);
    // The build put the same bytes into the driver folder.
    std::string built = qvtest::read_file(qvtest::driver_dir() / name);
    ExpectSameBytes(Bytes(reinterpret_cast<const std::byte *>(built.data()),
                          reinterpret_cast<const std::byte *>(built.data()) + built.size()),
                    first.bytes);
  }
}

}  // namespace

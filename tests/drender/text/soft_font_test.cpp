// TrueType and bitmap soft fonts: fonts made by fontTools are sent, the stream is decoded with the project's
// decoder, and the global tables and glyph descriptions found in it are compared with fontTools' reading
// of the same file. Damaged fonts read as absent.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "pclxl_decode.h"
#include "qvtest.h"
#include "read_file.h"
#include "text/soft_font.h"
#include "xl_golden.h"

using namespace qv::render;
using xltest::SameBytes;

namespace {

// Compares what the soft-font writers send with a second, independent reading of the same font
// file. FontFiles has a Python script make the fonts, and Lines, Tables and Glyphs run that script
// again to get the expected bytes as hex text. The writers' output is taken from a Writer, decoded
// into operators and matched byte for byte, font headers through HeaderData and
// ExpectGlobalTables, characters by their own data. Several tests call a writer twice, first to
// measure and then to send, and both calls must return the same size.
const std::string kScript = std::string(QV_SOURCE_DIR) + "/tests/drender/text/font_fixtures.py";

// Returns the first interpreter that can import fontTools, not merely the first that exists. The
// empty string tells SetUp to skip the test.
std::string Python() {
  for (const char *p : {"/usr/bin/python3", "python3"}) {
    if (qvtest::run(std::string(p) + " -c 'import fontTools' 2>/dev/null") == 0) return p;
  }
  return {};
}

std::vector<uint8_t> ReadFile(const std::filesystem::path &path) {
  return qvtest::read_file<std::vector<uint8_t>>(path);
}

// Two digits make a byte, so "00ff" gives 0x00 and 0xFF; an odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string &hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// googletest builds a new fixture for each test, so the interpreter is looked up and the fonts are
// made again every time, in the same folder.
struct FontFiles : ::testing::Test {
  std::string python = Python();
  std::filesystem::path folder = qvtest::root() / "fonts";
  std::vector<uint8_t> plain, collection;

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can count on the fonts
    // being there.
    if (python.empty()) GTEST_SKIP() << "no python3 with fontTools";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(qvtest::run(python + " " + kScript + " make " + folder.string()), 0);
    plain = ReadFile(folder / "plain.ttf");
    collection = ReadFile(folder / "set.ttc");
    ASSERT_FALSE(plain.empty());
  }

  // EXPECT is used because ASSERT cannot return from a function that has a result. After a failed
  // run the caller gets whatever lines were printed.
  std::vector<std::string> Lines(const std::string &args) {
    std::string out;
    EXPECT_EQ(qvtest::run(python + " " + kScript + " " + args, &out), 0);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // fontTools' raw soft-font tables, by tag ("cvt " spelt "cvt_"); absent tables are missing.
  std::map<std::string, std::vector<uint8_t>> Tables(const std::string &file, int index) {
    std::map<std::string, std::vector<uint8_t>> tables;
    // When file is an absolute path, the path operator drops folder and uses the file alone. The
    // printed-page test relies on this when it passes the path found by fc-match.
    for (const std::string &line : Lines("tables " + (folder / file).string() + " " + std::to_string(index))) {
      // A line is a four-character tag, one separator and the hex digits from column 5 on. A "-"
      // leaves the tag out of the map, while an empty table would stay in it with no bytes.
      std::string tag = line.substr(0, 4), hex = line.substr(5);
      if (hex != "-") tables[tag] = FromHex(hex);
    }
    return tables;
  }
  // The name is read just to step over it. A glyph without an outline is kept as an empty vector,
  // so its id still has an entry.
  std::map<int, std::vector<uint8_t>> Glyphs(const std::string &file, int index) {
    std::map<int, std::vector<uint8_t>> glyphs;
    for (const std::string &line : Lines("glyphs " + (folder / file).string() + " " + std::to_string(index))) {
      std::istringstream in(line);
      int id = 0;
      std::string name, hex;
      in >> id >> name >> hex;
      glyphs[id] = hex == "-" ? std::vector<uint8_t>{} : FromHex(hex);
    }
    return glyphs;
  }
};

// Reads four bytes, highest first, without a bounds check, so the caller must make sure that at +
// 4 is within the vector. The top byte is widened to unsigned before its shift because a value
// from 0x80 up would reach the sign bit of an int.
uint32_t BE32(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The font header's data as the printer reads it: every ReadFontHeader chunk joined.
std::vector<uint8_t> HeaderData(const qv::pclxl::Job &job) {
  std::vector<uint8_t> data;
  for (const auto *op : job.all(0x50)) data.insert(data.end(), op->data->begin(), op->data->end());
  return data;
}

// Checks the "GT" segment at `at` against fontTools' tables; returns the offset after it.
void ExpectGlobalTables(const std::vector<uint8_t> &header, const std::map<std::string, std::vector<uint8_t>> &tables) {
  // The 114 bytes after the 8-byte font header are the segment's tag and length (6), the offset
  // table (12) and six directory entries of 16 bytes. With them present, the fixed reads below
  // stay inside the header.
  ASSERT_GE(header.size(), 8u + 114);
  ASSERT_EQ(header[8], 'G');
  ASSERT_EQ(header[9], 'T');
  uint32_t length = BE32(header, 10);
  const size_t base = 14;  // the offset table: table offsets count from here
  ASSERT_GE(header.size(), base + length);
  EXPECT_EQ(header[base + 4] << 8 | header[base + 5], 6);
  for (int i = 0; i < 6; ++i) {
    // Each entry holds its tag at 0, the table's offset at 8 and its length at 12. For i = 1 the
    // entry starts at 14 + 12 + 16 = 42.
    size_t entry = base + 12 + i * 16;
    std::string tag(header.begin() + entry, header.begin() + entry + 4);
    std::string key = tag == "cvt " ? "cvt_" : tag;
    uint32_t offset = BE32(header, entry + 8), size = BE32(header, entry + 12);
    SCOPED_TRACE(tag);
    auto found = tables.find(key);
    // A table the font lacks keeps its place in the directory, with offset and length both 0.
    if (found == tables.end()) {
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(size, 0u);
      continue;
    }
    // The size must match before the bytes are compared; a failed ASSERT leaves this helper but
    // not the test that called it.
    ASSERT_EQ(size, found->second.size());
    std::vector<uint8_t> sent(header.begin() + base + offset, header.begin() + base + offset + size);
    EXPECT_TRUE(SameBytes(sent, found->second));
    EXPECT_EQ(offset % 4, 0u);
  }
}

}  // namespace

TEST_F(FontFiles, TableAccessIsBoundedAndSizesArePadded) {
  FontImage image(plain);
  auto tables = Tables("plain.ttf", 0);
  uint32_t expected = 0;
  // Rounds each table up to a multiple of four, so 5 bytes count as 8.
  for (const auto &[tag, data] : tables) expected += (data.size() + 3) & ~size_t{3};
  EXPECT_EQ(GetFontTablesSize(nullptr, image), expected);
  uint8_t buffer[8] = {};
  // The result is the length of the whole table, although just 4 bytes are copied.
  EXPECT_EQ(GetFontTableData(nullptr, image, FontTag("head"), 0, buffer, 4), tables["head"].size());
  EXPECT_TRUE(SameBytes({buffer, buffer + 4}, {0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(GetFontTableData(nullptr, image, FontTag("gdir"), 0, buffer, 4), 0u);
  // With tag 0 the result is the 4 bytes asked for, not a table's length, and a null buffer gives
  // 0.
  EXPECT_EQ(GetFontTableData(nullptr, image, 0, 0, buffer, 4), 4u);
  EXPECT_EQ(GetFontTableData(nullptr, image, 0, 0, nullptr, 4), 0u);
  // A range past the table copies nothing.
  uint8_t untouched[4] = {9, 9, 9, 9};
  EXPECT_EQ(GetFontTableData(nullptr, image, FontTag("cvt "), 4, untouched, 4), 0u);
  EXPECT_EQ(untouched[0], 9);
  // An image made without a file has no tables, so the lookup answers 0 instead of reading.
  EXPECT_EQ(GetFontTableData(nullptr, FontImage(), FontTag("head"), 0, buffer, 4), 0u);
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
}

TEST_F(FontFiles, TrueTypeHeaderCarriesTheFontsOwnTables) {
  xltest::Writer w;
  FontImage image(plain);
  // The last argument true asks for the size alone: nothing is written, yet the value equals that
  // of the real call after it.
  uint32_t measured = WriteSoftFontHeader(w.dev, "BP00000001Plain", image, false, true);
  EXPECT_TRUE(w.take().empty());
  EXPECT_EQ(WriteSoftFontHeader(w.dev, "BP00000001Plain", image, false, false), measured);
  auto job = xltest::Decode(w.take());
  ASSERT_EQ(job.all(0x4F).size(), 1u);
  EXPECT_EQ(job.all(0x4F)[0]->find(168)->value.text(), "BP00000001Plain");
  EXPECT_EQ(job.all(0x51).size(), 1u);
  std::vector<uint8_t> header = HeaderData(job);
  EXPECT_TRUE(SameBytes({header.begin(), header.begin() + 8}, {0, 0, 0, 0, 1, 0, 4, 0}));
  ExpectGlobalTables(header, Tables("plain.ttf", 0));
  // The header ends with a GC segment of 2 + 4 + 6 bytes and a closing segment, 0xFFFF with length
  // 0, of 6 bytes, which makes the 18 compared here.
  EXPECT_TRUE(SameBytes({header.end() - 18, header.end()},
                        {'G', 'C', 0, 0, 0, 6, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(measured, header.size() + 8);  // the header's operators are counted as 8
}

TEST_F(FontFiles, BitmapHeaderBytes) {
  xltest::Writer w;
  // The 24 bytes of data listed below plus 8 for the operators make 32. The BR segment carries
  // 0x0258, which is 600, twice.
  EXPECT_EQ(WriteSoftFontHeader(w.dev, "B", FontImage(), true, false), 32u);
  EXPECT_TRUE(SameBytes(HeaderData(xltest::Decode(w.take())),
                        {0, 0, 0, 0, 0xFE, 0, 4, 0, 'B', 'R', 0, 0, 0, 4, 0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0,
                         0, 0}));
  EXPECT_EQ(w.dev.fonts.bytes_sent, 32u);
}

TEST_F(FontFiles, GlyphDescriptionsAndComponentsAreTheFilesOwn) {
  auto glyphs = Glyphs("plain.ttf", 0);
  FontImage image(plain);
  struct Case {
    const char *what;
    uint16_t code;
    bool glyph_index_mode, default_char;
    // The glyph id is the key into fontTools' glyphs, and the order of the pairs is the order in
    // the stream.
    std::vector<std::pair<uint16_t, int>> sent;  // code and glyph id of each character
  };
  const Case cases[] = {
      {"letter", 0x41, false, false, {{0x41, 2}}},
      {"glyph index", 0x0003, true, false, {{0x0003, 3}}},
      {"mapped through the cmap", 0x3042, false, false, {{0x3042, 3}}},
      // Components of components are followed and each goes once.
      {"composite of composites", 0xC4, false, false, {{0xC4, 6}, {0xFFFF, 5}, {0xFFFF, 2}, {0xFFFF, 4}, {0xFFFF, 3}}},
      {"default character", 0x0000, true, true, {{0xFFFF, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    xltest::Writer w;
    // Each case starts with a state that has loaded and sent nothing. The measuring call shares it
    // with the real one, so measuring must not mark components as sent, or the second call would
    // leave them out.
    TrueTypeFontState state;
    uint32_t measured = DownloadTrueTypeGlyph(w.dev, image, state, "F", c.code, 0, c.default_char,
                                              c.glyph_index_mode, true);
    EXPECT_TRUE(w.take().empty());
    EXPECT_EQ(DownloadTrueTypeGlyph(w.dev, image, state, "F", c.code, 0, c.default_char, c.glyph_index_mode, false),
              measured);
    auto job = xltest::Decode(w.take());
    auto chars = job.all(0x53);
    ASSERT_EQ(chars.size(), c.sent.size());
    uint32_t total = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      const std::vector<uint8_t> &data = *chars[i]->data;
      EXPECT_EQ(chars[i]->find(162)->value.number(), c.sent[i].first);
      int gid = data[8] << 8 | data[9];
      int expected_gid = c.default_char ? 0 : c.sent[i].second;
      EXPECT_EQ(gid, expected_gid);
      const std::vector<uint8_t> &description = glyphs[c.sent[i].second];
      EXPECT_EQ(data[0], 1);
      // The size field counts from its own first byte: its 2 bytes, 6 more up to the outline, and
      // the outline. An outline of 20 bytes gives 28 in a character of 30 bytes.
      EXPECT_EQ(data[2] << 8 | data[3], static_cast<int>(description.size() + 8));
      EXPECT_TRUE(SameBytes({data.begin() + 10, data.end()}, description));
      total += static_cast<uint32_t>(description.size());
    }
    // The returned size is the sum of the outlines, components included, without the 10 bytes that
    // precede each one.
    EXPECT_EQ(measured, total);
  }
}

TEST_F(FontFiles, CollectionSendsTheFontWhoseFamilyMatches) {
  std::vector<std::string> offsets = Lines("offsets " + (folder / "set.ttc").string());
  ASSERT_EQ(offsets.size(), 1u);
  std::istringstream in(offsets[0]);
  uint32_t first = 0, second = 0, third = 0;
  in >> first >> second >> third;
  EXPECT_EQ(FindCollectionFont(collection, u"Beta", 0), second);
  EXPECT_EQ(FindCollectionFont(collection, u"Gamma", 0), third);
  // A family that is not in the collection falls back to its first font.
  EXPECT_EQ(FindCollectionFont(collection, u"Delta", 0), first);
  EXPECT_EQ(FindCollectionFont(collection, u"Bet", 0), first);  // equal length too
  // A plain font file gives 0, which serves as the base offset of its only font.
  EXPECT_EQ(FindCollectionFont(plain, u"Plain", 0), 0u);

  xltest::Writer w;
  // The image is based at the second font's offset, so its tables must equal those that fontTools
  // reads at index 1.
  FontImage image(collection, second);
  WriteSoftFontHeader(w.dev, "F", image, false, false);
  ExpectGlobalTables(HeaderData(xltest::Decode(w.take())), Tables("set.ttc", 1));
  TrueTypeFontState state;
  DownloadTrueTypeGlyph(w.dev, image, state, "F", 0x41, 0, false, false, false);
  // The characters are held as pointers, so the decoded job stays in a variable until the last of
  // them has been read.
  auto decoded = xltest::Decode(w.take());
  auto chars = decoded.all(0x53);
  ASSERT_EQ(chars.size(), 1u);
  auto glyphs = Glyphs("set.ttc", 1);
  EXPECT_TRUE(SameBytes({chars[0]->data->begin() + 10, chars[0]->data->end()}, glyphs[2]));
}

TEST_F(FontFiles, DamagedFontsSendNoOutlines) {
  struct Damage {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> apply;
  };
  // The undamaged image supplies the table offsets, so that each change lands inside the table it
  // is meant for.
  FontImage good(plain);
  auto loca = good.find(FontTag("loca"));
  auto cmap = good.find(FontTag("cmap"));
  ASSERT_TRUE(loca && cmap);
  const auto put32 = [](std::vector<uint8_t> &f, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  // Byte 4 is the high half of the table count, so 0xFF there claims at least 65280 tables. In
  // cmap, bytes 8 and 16 hold the subtable offsets of the first two encoding records.
  const Damage damages[] = {
      {"cut short", [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }},
      {"too many tables", [](std::vector<uint8_t> &f) { f[4] = 0xFF; }},
      {"table past the end", [&](std::vector<uint8_t> &f) {
         // Directory entries start at byte 12 and take 16 bytes each, so 24 + i * 16 is the length
         // field of entry i. The table keeps its start and claims to run far past the end of the
         // file.
         for (size_t i = 0; i < 13; ++i)
           if (std::string(f.begin() + 12 + i * 16, f.begin() + 16 + i * 16) == "loca") put32(f, 24 + i * 16, 0x7FFFFFF0);
       }},
      {"loca past glyf", [&](std::vector<uint8_t> &f) { f[loca->offset + 6] = 0xFF; f[loca->offset + 7] = 0xFF; }},
      {"cmap subtable offset", [&](std::vector<uint8_t> &f) { put32(f, cmap->offset + 8, 0xFFFFFF00); put32(f, cmap->offset + 16, 0xFFFFFF00); }},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    // Every case damages its own copy, so the changes do not add up.
    std::vector<uint8_t> font = plain;
    d.apply(font);
    xltest::Writer w;
    TrueTypeFontState state;
    FontImage image(font);
    EXPECT_EQ(DownloadTrueTypeGlyph(w.dev, image, state, "F", 0x42, 0, false, false, false), 0u);
    EXPECT_TRUE(w.take().empty());
    // A damaged font can still be given a header, so this one is decoded but its content is not
    // compared.
    WriteSoftFontHeader(w.dev, "F", image, false, false);
    xltest::Decode(w.take());
  }
}

// A real print: qvprint's TrueType runs as soft fonts, each checked against fontTools' reading of the file GDI
// realised its face from. Each character goes once under its code, a composite's components with it under
// code 0xFFFF; a character sent before only as a component still goes under its own code.
TEST_F(FontFiles, PrintedSoftFontsCarryTheFilesGdiUsed) {
  std::filesystem::path page = folder / "faces.qvp", out = folder / "faces.prn";
  // "Zoë" is printed twice in the same font, so a character sent again for the second line would
  // fail the duplicate check below.
  std::ofstream(page) << "qvprint 1\npage\nfont \"Arial\" 12\ntext 20 20 \"\u00C4pfel \u00E9t\u00E9 \u00C5se\"\n"
                         "font \"Times New Roman\" 14\ntext 20 40 \"Zo\u00EB \u0152uvre \u00E9\"\n"
                         "text 20 60 \"Zo\u00EB\"\n";
  std::string messages;
  ASSERT_EQ(qvtest::run(std::string("'") + QV_QVPRINT + "' --root '" + qvtest::root().string() + "' --driver-folder '" +
                            qvtest::driver_dir().string() + "' --set nTTFont=1 '" + page.string() + "' -o '" +
                            out.string() + "'",
                        &messages),
            0)
      << messages;
  auto decoded = qv::pclxl::decode_job(ReadFile(out));
  ASSERT_TRUE(decoded) << decoded.error.message;
  // Each soft font's header data and characters, by its name.
  std::map<std::string, std::vector<uint8_t>> headers;
  std::map<std::string, std::vector<const qv::pclxl::Operation *>> characters;
  std::map<std::string, std::vector<double>> drawn;  // the codes of each font's Text operators
  std::string current, selected;
  // The data operators do not name their font. A 0x4F or 0x52 sets the font that later 0x50 and
  // 0x53 data belong to, and 0x6F the one that later text is drawn with. The two are tracked apart
  // because a font can be sent while another is selected.
  for (const qv::pclxl::Operation &op : decoded.job->operations) {
    if (op.op == 0x4F || op.op == 0x52) current = op.find(168)->value.text();
    if (op.op == 0x6F) selected = op.find(168)->value.text();
    if (op.op == 0xA8) {
      const auto &text = op.find(171)->value.numbers;
      drawn[selected].insert(drawn[selected].end(), text.begin(), text.end());
    }
    if (op.op == 0x50) headers[current].insert(headers[current].end(), op.data->begin(), op.data->end());
    if (op.op == 0x53) characters[current].push_back(&op);
  }
  ASSERT_EQ(headers.size(), 2u);
  const std::pair<std::string, std::string> faces[] = {{"Arial", "Liberation Sans:style=Regular"},
                                                       {"Times New Roman", "Liberation Serif:style=Regular"}};
  for (const auto &[asked, pattern] : faces) {
    SCOPED_TRACE(asked);
    std::string file;
    ASSERT_EQ(qvtest::run("fc-match -f '%{file}' '" + pattern + "'", &file), 0);
    // The name sent is the family behind a prefix and a key, as in BP00000001Arial, so the end of
    // the name is compared. It must be longer than the family, which also keeps the subtraction
    // from wrapping.
    auto named = std::find_if(headers.begin(), headers.end(), [&](const auto &h) {
      return h.first.size() > asked.size() && h.first.compare(h.first.size() - asked.size(), asked.size(), asked) == 0;
    });
    ASSERT_NE(named, headers.end());
    ExpectGlobalTables(named->second, Tables(file, 0));
    auto glyphs = Glyphs(file, 0);
    std::map<int, std::vector<int>> parts;  // of each composite glyph
    // Each line is a composite glyph's id followed by the ids of its parts.
    for (const std::string &line : Lines("components " + file + " 0")) {
      std::istringstream in(line);
      int gid = 0;
      in >> gid;
      for (int c; in >> c;) parts[gid].push_back(c);
    }
    std::set<double> codes;   // the characters the font holds, each sent once
    std::set<int> components;  // glyphs sent under 0xFFFF
    std::vector<int> composites;
    for (const auto *c : characters[named->first]) {
      const std::vector<uint8_t> &data = *c->data;
      // The glyph id sits in bytes 8 and 9 and the outline starts at 10, so a shorter character
      // must stop the test before it is read.
      ASSERT_GE(data.size(), 10u);
      int gid = data[8] << 8 | data[9];
      double code = c->find(162)->value.number();
      EXPECT_TRUE(SameBytes({data.begin() + 10, data.end()}, glyphs[gid])) << "glyph " << gid;
      // Components all share this code, so they are gathered by glyph id and kept out of the
      // duplicate check on codes.
      if (code == 0xFFFF) {
        components.insert(gid);
        continue;
      }
      EXPECT_TRUE(codes.insert(code).second) << "code " << code << " sent twice";
      if (parts.count(gid)) composites.push_back(gid);
    }
    // Runs after all characters have been gathered, so the check does not depend on whether a
    // component comes before or after its composite.
    for (int gid : composites)
      for (int part : parts[gid]) EXPECT_TRUE(components.count(part)) << "component " << part << " of " << gid;
    // Every character of the font's runs was sent under its own code, also one sent before as a component.
    for (double code : drawn[named->first]) EXPECT_TRUE(codes.count(code)) << "code " << code;
    EXPECT_GE(composites.size(), 2u);  // the accented letters
  }
}

TEST(BitmapGlyph, RowsArePaddedToWholeWords) {
  // The engine's glyph: the header and its rows in one block, as FONTOBJ_cGetGlyphs hands it out.
  alignas(8) uint8_t block[offsetof(GLYPHBITS, aj) + 8] = {};
  // The bytes ahead of aj are copied from a header built apart, and the rows then go in at aj
  // itself, so that both lie in one block as the writer expects.
  GLYPHBITS head{};
  // The origin goes out as 2 and 9, so the vertical value changes sign on the way.
  head.ptlOrigin = {2, -9};
  // Ten pixels take 2 bytes a row here but 4 when padded to 32 bits, so the width is sent as 32
  // and three rows make the 12 bytes returned.
  head.sizlBitmap = {10, 3};
  std::memcpy(block, &head, offsetof(GLYPHBITS, aj));
  // The last row has bits set beyond the tenth pixel (0x34), and they are sent unchanged.
  const uint8_t rows[6] = {0xFF, 0xC0, 0x80, 0x40, 0x12, 0x34};
  std::memcpy(block + offsetof(GLYPHBITS, aj), rows, sizeof rows);
  const auto *glyph = reinterpret_cast<const GLYPHBITS *>(block);
  xltest::Writer w;
  EXPECT_EQ(DownloadBitmapGlyph(w.dev, glyph, "B", 0x41, true), 12u);
  EXPECT_TRUE(w.take().empty());
  EXPECT_EQ(DownloadBitmapGlyph(w.dev, glyph, "B", 0x41, false), 12u);
  auto decoded = xltest::Decode(w.take());
  auto chars = decoded.all(0x53);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_TRUE(SameBytes(*chars[0]->data, {0, 0, 0, 2, 0, 9, 0, 32, 0, 3, 0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0, 0x12,
                                         0x34, 0, 0}));
  // A null glyph sends no bitmap and counts as 0 bytes.
  EXPECT_EQ(DownloadBitmapGlyph(w.dev, nullptr, "B", 0x41, false), 0u);
}

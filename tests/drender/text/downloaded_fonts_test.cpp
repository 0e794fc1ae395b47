// The downloaded-font list: names, lookups by kind, the sent-character bits, recycling and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/downloaded_fonts.h"
#include "xl_golden.h"

using namespace qv::render;

namespace {

// Drives the downloaded-font list through its calls and checks both the records it keeps and the
// operators it writes to the device. The fixture gives each test its own list, set up by
// CreateDownloadedFontList, and a Writer whose device those calls write to. Finding or adding a
// font moves list.current_record, and TestAndMarkGlyph then works on that record, so the order of
// calls inside a test matters. RemovedNames takes the writer's bytes as it decodes them, so a
// second call sees just the removals written since the first.
struct ListFixture : ::testing::Test {
  xltest::Writer w;
  DownloadedFontList list;
  ListFixture() { CreateDownloadedFontList(list); }

  std::vector<std::string> RemovedNames() {
    std::vector<std::string> names;
    auto job = xltest::Decode(w.take());
    for (const auto *op : job.all(0x55)) names.push_back(op->find(168)->value.text());
    return names;
  }
};

}  // namespace

TEST(DownloadedFontName, KeyIsSigned32BitAndNameIsCutAt63) {
  // The key is padded with zeros to eight characters: 1252 + 7 gives 00001259.
  EXPECT_EQ(FormatDownloadedFontName(1252 + 7, "Arial"), "BP00001259Arial");
  // Read as signed, 0xFFFFFFFF is -1, and the minus sign counts towards the eight characters. The
  // next key needs eleven characters and is written whole, not cut.
  EXPECT_EQ(FormatDownloadedFontName(0xFFFFFFFFu, "Arial"), "BP-0000001Arial");
  EXPECT_EQ(FormatDownloadedFontName(0x80000000u, "X"), "BP-2147483648X");
  // The two letters, eight digits and 60 characters make 70, so the last seven are dropped.
  EXPECT_EQ(FormatDownloadedFontName(5, std::string(60, 'f')).size(), 63u);
}

TEST_F(ListFixture, OutlineFontsMatchStyleAndModeBitmapFontsTheirKey) {
  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "Arial", 10, 1, 0, false), 0);
  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "Arial", 10, 1, 0, false), 1);
  EXPECT_EQ(IsFontDownloaded(list, "Arial", 10, 2, 0, false), 0);  // another style
  EXPECT_EQ(IsFontDownloaded(list, "Arial", 10, 1, 1, false), 0);  // glyph indexes
  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "Arial", 10, 2, 0, false), 0);
  EXPECT_EQ(list.records.size(), 2u);
  EXPECT_EQ(list.current_record, 1);
  // Both records carry the same name; each style finds its own.
  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "Arial", 10, 1, 0, false), 1);
  EXPECT_EQ(list.current_record, 0);
  EXPECT_EQ(list.current_record_copy, 0);

  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "Times", 20, 0, 0, true), 0);
  EXPECT_EQ(IsFontDownloaded(list, "Times", 20, 3, 1, true), 1);  // bitmap fonts ignore style and mode
  // A bitmap font's item keeps the key it was asked for, while the outline font was asked for with
  // key 10 and stores 0.
  EXPECT_EQ(list.records[2].items[0]->key, 20u);
  EXPECT_EQ(list.records[0].items[0]->key, 0u);
}

TEST_F(ListFixture, SentBitsOfTheCurrentFont) {
  EXPECT_EQ(TestAndMarkGlyph(list, 'A', false), 0);  // no current font
  FindOrAddDownloadedFont(w.dev, list, "Arial", 1, 0, 0, false);
  // With true as the last argument the call tests without marking, so the next call still finds
  // the bit clear. That one marks it, and the third returns 1.
  EXPECT_EQ(TestAndMarkGlyph(list, 'A', true), 0);
  EXPECT_EQ(TestAndMarkGlyph(list, 'A', false), 0);
  EXPECT_EQ(TestAndMarkGlyph(list, 'A', false), 1);
  TestAndMarkGlyph(list, 0, false);
  TestAndMarkGlyph(list, 65535, false);
  const auto &sent = list.records[0].items[0]->sent;
  // Bits count down from the top of each 32-bit word: code 0 is the top bit of word 0 and code
  // 65535 the lowest bit of word 2047. 'A' is 65, so it is 0x40000000 in word 2.
  EXPECT_EQ(sent[0], 0x80000000u);
  EXPECT_EQ(sent[2047], 1u);
  EXPECT_EQ(sent['A' / 32], 0x80000000u >> ('A' % 32));
  // Another font starts with nothing sent.
  FindOrAddDownloadedFont(w.dev, list, "Times", 1, 0, 0, false);
  EXPECT_EQ(TestAndMarkGlyph(list, 'A', false), 0);
}

TEST_F(ListFixture, TheListGrowsTo200AndThenRecyclesTheOldestSlot) {
  for (int i = 0; i < 21; ++i) FindOrAddDownloadedFont(w.dev, list, "F" + std::to_string(i), 1, 0, 0, false);
  EXPECT_EQ(list.records[0].name, "BP00000001F0");
  EXPECT_EQ(list.records[20].name, "BP00000001F20");
  for (int i = 21; i < 200; ++i) FindOrAddDownloadedFont(w.dev, list, "F" + std::to_string(i), 1, 0, 0, false);
  EXPECT_EQ(list.records.size(), 200u);
  // The 200th addition wraps the slot index back to 0, the place of the oldest font.
  EXPECT_EQ(list.next_slot, 0);
  EXPECT_TRUE(RemovedNames().empty());

  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, list, "F200", 1, 0, 0, false), 0);
  EXPECT_EQ(RemovedNames(), std::vector<std::string>{"BP00000001F0"});
  EXPECT_EQ(list.records.size(), 200u);
  EXPECT_EQ(list.records[0].name, "BP00000001F200");
  EXPECT_EQ(list.current_record, 0);
  EXPECT_EQ(list.next_slot, 1);
  EXPECT_EQ(IsFontDownloaded(list, "F0", 1, 0, 0, false), 0);
}

TEST_F(ListFixture, DiscardRemovesEveryFontAndForgetsTheTextState) {
  FindOrAddDownloadedFont(w.dev, list, "A", 1, 0, 0, false);
  FindOrAddDownloadedFont(w.dev, list, "B", 2, 0, 0, true);
  TestAndMarkGlyph(list, 'x', false);
  list.last_font_key = 9;
  std::strcpy(list.current_font_name, "BP00000002B");
  w.dev.gs.char_angle = 90;
  w.dev.gs.char_scale[0] = 2.0f;
  // Drops the output of the two additions, so that RemovedNames sees just what the discard writes.
  w.take();
  DiscardDownloadedFonts(w.dev, list);
  EXPECT_EQ(RemovedNames(), (std::vector<std::string>{"BP00000001A", "BP00000002B"}));
  EXPECT_TRUE(list.records.empty());
  EXPECT_EQ(list.current_record, -1);
  EXPECT_EQ(list.next_slot, 0);
  EXPECT_EQ(list.last_font_key, 0u);
  EXPECT_EQ(list.current_font_name[0], 0);
  EXPECT_EQ(w.dev.gs.char_angle, 0);
  EXPECT_EQ(w.dev.gs.char_scale[0], 0.0f);
  EXPECT_EQ(TestAndMarkGlyph(list, 'x', false), 0);
  // No list: nothing is found or added.
  DownloadedFontList none;
  // The result 0 is also what a newly added font returns, so the check that records stays empty
  // tells the two apart.
  EXPECT_EQ(FindOrAddDownloadedFont(w.dev, none, "A", 1, 0, 0, false), 0);
  EXPECT_TRUE(none.records.empty());
}

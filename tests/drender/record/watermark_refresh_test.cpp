// The job's watermark against the stored lists: which order entry names which record, the list position
// past the order, and when the stored record replaces the job's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record/watermark_refresh.h"

namespace qv::render {
namespace {

using qv::stores::WatermarkOrderEntry;

// The record is packed: its text fields are written as bytes.
void PutBytes(void *field, size_t bytes, const std::u16string &text) {
  std::memset(field, 0, bytes);
  std::memcpy(field, text.data(), std::min(text.size() * sizeof(WCHAR), bytes));
}

WatermarkRecord Record(const char *key, const std::u16string &title, const std::u16string &text, SHORT angle = 0) {
  WatermarkRecord r{};
  std::strncpy(r.szKey, key, sizeof r.szKey - 1);
  PutBytes(static_cast<void *>(&r.szWmkTitle), sizeof r.szWmkTitle, title);
  PutBytes(static_cast<void *>(&r.szWmkStr), sizeof r.szWmkStr, text);
  r.nAngle = angle;
  return r;
}

WatermarkOrderEntry Entry(const char *key, const std::u16string &title, bool is_public) {
  WatermarkOrderEntry e{};
  std::strncpy(e.szKey, key, sizeof e.szKey - 1);
  e.bPublic = is_public;
  PutBytes(static_cast<void *>(&e.szName), sizeof e.szName, title);
  return e;
}

TEST(WatermarkRefresh, EntriesMatchByKeyWhenBothHaveOneElseByTitle) {
  const struct {
    WatermarkOrderEntry entry;
    WatermarkRecord record;
    bool matches;
  } cases[] = {
      {Entry("k1", u"Draft", true), Record("k1", u"Other", u""), true},
      {Entry("k1", u"Draft", true), Record("k2", u"Draft", u""), false},
      {Entry("k1", u"Draft", true), Record("", u"Draft", u""), true},  // the record has no key: titles
      {Entry("", u"Draft", true), Record("k2", u"Draft", u""), true},
      {Entry("", u"Draft", true), Record("", u"Copy", u""), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(WatermarkEntryMatches(cases[i].entry, cases[i].record) != FALSE, cases[i].matches) << i;
}

TEST(WatermarkRefresh, TheStoredRecordReplacesAChangedOneOnly) {
  std::vector<WatermarkRecord> pub = {Record("p1", u"Draft", u"DRAFT", 45), Record("p2", u"Copy", u"COPY", 30)};
  std::vector<WatermarkRecord> priv = {Record("u1", u"Mine", u"MINE", 10)};
  std::vector<WatermarkOrderEntry> order = {Entry("p1", u"Draft", true), Entry("p2", u"Copy", true),
                                            Entry("u1", u"Mine", false)};
  OEMDEV b{};

  // Retitled since the job was set up: the stored definition prints.
  b.wWmkListPos = 1;
  b.WmkInfo = Record("p2", u"Old copy", u"COPY", 0);
  EXPECT_TRUE(RefreshJobWatermark(b, order.data(), 3, pub.data(), 2, priv.data(), 1));
  EXPECT_EQ(b.WmkInfo.nAngle, 30);

  // Title and text unchanged: the job keeps its own drawing fields.
  b.WmkInfo = Record("u1", u"Mine", u"MINE", 99);
  b.wWmkListPos = 2;
  EXPECT_FALSE(RefreshJobWatermark(b, order.data(), 3, pub.data(), 2, priv.data(), 1));
  EXPECT_EQ(b.WmkInfo.nAngle, 99);

  // Past the order: back to its first entry.
  b.wWmkListPos = 12;
  b.WmkInfo = Record("p1", u"Draft", u"EDITED", 0);
  EXPECT_TRUE(RefreshJobWatermark(b, order.data(), 3, pub.data(), 2, priv.data(), 1));
  EXPECT_EQ(b.wWmkListPos, 0);
  EXPECT_EQ(b.WmkInfo.nAngle, 45);

  // No order: nothing to refresh from.
  b.WmkInfo = Record("p1", u"Draft", u"EDITED", 0);
  EXPECT_FALSE(RefreshJobWatermark(b, nullptr, 0, pub.data(), 2, priv.data(), 1));
}

TEST(WatermarkRefresh, AStoredRecordWhoseTextsRunPastTheirFieldsIsNotTaken) {
  WatermarkRecord damaged = Record("p1", u"Draft", u"DRAFT");
  for (WCHAR &c : damaged.szWmkStr) c = u'X';
  WatermarkRecord untitled = Record("p1", u"Draft", u"DRAFT");
  for (WCHAR &c : untitled.szWmkTitle) c = u'T';
  for (const WatermarkRecord &stored : {damaged, untitled}) {
    WatermarkOrderEntry entry = Entry("p1", u"Draft", true);
    OEMDEV b{};
    b.WmkInfo = Record("p1", u"Draft", u"OLD");
    EXPECT_FALSE(RefreshJobWatermark(b, &entry, 1, &stored, 1, nullptr, 0));
    EXPECT_EQ(b.WmkInfo.szWmkStr[0], u'O');
  }
}

}  // namespace
}  // namespace qv::render

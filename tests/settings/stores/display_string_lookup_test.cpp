/*
 * Checks how FindDisplayStringByKey turns a key into its text, and what the destination holds
 * after a miss. Row builds the tables. The first test searches one table for hits, near misses and
 * rows past its end; the second switches the library generation and compares a registered menu
 * table with the one passed in. That registration is state shared with the lookup, so it is set
 * before the loop and withdrawn after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_string_lookup.h"
#include "library_generation_scope.h"

namespace {

using qv::stores::FindDisplayStringByKey;

// The row starts out zeroed, which supplies the terminators for both the key and the text. The
// text must fit szText, as its length is not limited here.
DisplayStringRow Row(LONG firstId, const char *key, const char16_t *text) {
  DisplayStringRow row{};
  row.anControlId[0] = firstId;
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  std::u16string t = text;
  std::copy(t.begin(), t.end(), row.szText);
  return row;
}

TEST(DisplayStringLookup, FirstRowWithTheExactKeyBeforeTheEnd) {
  DisplayStringRow full = Row(1002, "Full", u"");
  std::fill_n(full.szText, kDisplayStringChars, u'W');  // a text that fills its field without terminator
  // The id 0 ends the table, so "AfterEnd" and "Later" are not found although their keys match;
  // the id -1 of "CodeText" does not end it.
  std::vector<DisplayStringRow> rows = {
      Row(130, "Dlg_Paper", u"Paper"),  Row(1001, "PaperSize", u"Paper size"), Row(-1, "CodeText", u"Used by code"),
      Row(1003, "PaperSize", u"Second"), full,  Row(0, "AfterEnd", u"Never"), Row(1004, "Later", u"Never"),
  };
  struct Case {
    const char *key;
    BOOL found;
    std::u16string text;
  };
  const Case cases[] = {
      {"PaperSize", TRUE, u"Paper size"},  {"CodeText", TRUE, u"Used by code"}, {"Dlg_Paper", TRUE, u"Paper"},
      {"papersize", FALSE, u"unchanged"},  {"AfterEnd", FALSE, u"unchanged"},  {"Later", FALSE, u"unchanged"},
      {"Full", TRUE, std::u16string(48, u'W')}, {"", FALSE, u"unchanged"},
  };
  for (const auto &c : cases) {
    WCHAR dest[290] = u"unchanged";
    EXPECT_EQ(FindDisplayStringByKey(rows.data(), c.key, dest), c.found) << c.key;
    EXPECT_EQ(std::u16string(dest), c.text) << c.key;
  }
  // An empty key ends the table too, even under the non-zero id 5.
  std::vector<DisplayStringRow> endsAtEmptyKey = {Row(130, "Dlg", u"x"), Row(5, "", u""), Row(6, "Beyond", u"y")};
  WCHAR dest[290] = {};
  EXPECT_FALSE(FindDisplayStringByKey(endsAtEmptyKey.data(), "Beyond", dest));
  EXPECT_FALSE(FindDisplayStringByKey(nullptr, "Dlg", dest));
}

// The 2012 library's lookup searches the My Tab menu's table, which My Tab registers, whatever table it is given;
// the 2016 library's searches the one given.
TEST(DisplayStringLookup, The2012FormSearchesTheMyTabMenu) {
  std::vector<DisplayStringRow> menu = {Row(901, "MRM_Help", u"Help"), Row(-1, "MRM_MyTab", u"My Tab"), Row(0, "", u"")};
  std::vector<DisplayStringRow> other = {Row(130, "Dlg_Paper", u"Paper"), Row(0, "", u"")};
  qv::stores::SetMyTabMenuDisplayStrings(menu.data());
  for (ModelGeneration g : qvtest::kBothGenerations) {
    SCOPED_TRACE(qvtest::GenerationName(g));
    qvtest::LibraryGenerationScope scope(g);
    WCHAR dest[290] = u"unchanged";
    const bool is2012 = g == ModelGeneration::k2012;
    EXPECT_EQ(FindDisplayStringByKey(other.data(), "MRM_MyTab", dest), is2012 ? TRUE : FALSE);
    EXPECT_EQ(std::u16string(dest), is2012 ? u"My Tab" : u"unchanged");
    EXPECT_EQ(FindDisplayStringByKey(other.data(), "Dlg_Paper", dest), is2012 ? FALSE : TRUE);
  }
  // The menu is local to this test, so its registration must not outlast it.
  qv::stores::SetMyTabMenuDisplayStrings(nullptr);
}

}  // namespace

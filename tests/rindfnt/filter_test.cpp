// The model's device-font filter ("XLUserDeviceFont" in QVPDRJ1D.VMD beside the library): each case runs a
// private copy of the built library with a model file of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "xlfont_support.h"

namespace {

using xlfonttest::FilterEntry;

// Checks which fonts stay listed when the model file beside the library switches some off by name.
// Most tests build model bytes with ModelWithFilter, have PrivateLibrary set up a copy of the
// library under a name of its own, load that path and then list or count the fonts. Lists tells
// whether an id is still among the results. Init reads the filter and keeps it until term, so a
// changed model shows only after a term and a new init.
bool Lists(const std::vector<std::pair<int, std::string>> &fonts, int id) {
  return std::any_of(fonts.begin(), fonts.end(), [id](const auto &f) { return f.first == id; });
}

struct FilterCase {
  const char *what;
  // Name and value pairs whose order matters: 0 switches the font off, while 1 and 7 both keep it.
  std::vector<FilterEntry> entries;
  std::vector<int> left_out;  // resource ids
};

TEST(XLFontFilter, TheFirstMatchingEntryDecidesWithoutRegardToCase) {
  // In the "first match decides" case Courier stays because the 7 comes before the 0; a reader
  // that let the last entry win would drop id 41.
  const FilterCase cases[] = {
      {"disabled", {{"Courier", 0}}, {41}},
      {"disabled, other case", {{"cOURIER", 0}}, {41}},
      {"enabled", {{"Courier", 1}}, {}},
      {"a longer name is another font", {{"Courier PS", 0}}, {45}},
      {"first match decides", {{"courier", 7}, {"COURIER", 0}}, {}},
      {"unknown names change nothing", {{"Optima", 0}, {"", 0}}, {}},
      {"symbol fonts match by their plain name", {{"Symbol", 0}, {"Wingdings", 0}}, {77, 101}},
      {"Japanese names", {{"HGMincho-Light", 0}, {"hgpgothic-bold", 0}}, {117, 121}},
  };
  // Gives each case its own copy, filter0 to filter7, so no case sees the model of another.
  int n = 0;
  for (const FilterCase &c : cases) {
    const auto model = xlfonttest::ModelWithFilter(c.entries);
    const XLFontLibrary lib(xlfonttest::PrivateLibrary("filter" + std::to_string(n++), &model));
    ASSERT_TRUE(lib.bound()) << c.what;
    for (DWORD flag : {kXLFontsFromMetrics, kXLFontsFromDeviceFont}) {
      const auto fonts = xlfonttest::ListedFonts(lib, flag);
      EXPECT_EQ(fonts.size(), 32 - c.left_out.size()) << c.what << ", flag " << flag;
      // Walks all 32 ids, 1 to 125, since the size alone would not show that the wrong font was
      // dropped.
      for (int id = 1; id <= 125; id += 4) {
        const bool expected = std::find(c.left_out.begin(), c.left_out.end(), id) == c.left_out.end();
        EXPECT_EQ(Lists(fonts, id), expected) << c.what << ", flag " << flag << ", id " << id;
      }
    }
  }
}

TEST(XLFontFilter, AModelWithoutTheSectionListsEveryFont) {
  const auto model = xlfonttest::ModelWithFilter({}, false);
  const XLFontLibrary lib(xlfonttest::PrivateLibrary("nosection", &model));
  EXPECT_EQ(xlfonttest::ListedFonts(lib, kXLFontsFromMetrics).size(), 32u);
}

TEST(XLFontFilter, AMissingModelFileFailsTheInit) {
  const XLFontLibrary lib(xlfonttest::PrivateLibrary("nomodel", nullptr));
  ASSERT_TRUE(lib.bound());
  EXPECT_FALSE(lib.init()(kXLFontsFromMetrics));
  // A failed init must leave the table empty, not filled with unfiltered fonts.
  EXPECT_EQ(lib.count()(), 0);
  std::vector<XLFontEntry> fonts;
  EXPECT_FALSE(lib.ReadFonts(kXLFontsFromMetrics, &fonts));
}

TEST(XLFontFilter, TheFilterIsKeptUntilTermAndReadAgainAfterIt) {
  const auto first = xlfonttest::ModelWithFilter({{"Arial", 0}});
  const std::u16string path = xlfonttest::PrivateLibrary("reload", &first);
  const XLFontLibrary lib(path);
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  EXPECT_EQ(lib.count()(), 31);
  const auto second = xlfonttest::ModelWithFilter({{"Arial", 0}, {"Times", 0}});
  // Overwrites the model of the copy already loaded. A library that read it again at the next init
  // would count 30, not 31.
  xlfonttest::WriteModel("reload", second);
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  EXPECT_EQ(lib.count()(), 31) << "the filter is loaded once until TermXLFontData";
  lib.term()();
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  EXPECT_EQ(lib.count()(), 30);
  // There is no fixture here to call term, so the test does it itself.
  lib.term()();
}

}  // namespace

namespace {

TEST(XLFontFilter, ADamagedSectionIsReadNoFurtherThanTheFile) {
  auto model = xlfonttest::ModelWithFilter({{"Courier", 0}, {"Arial", 0}});
  // The list header of the filter section (the second entry, at 72) claims two billion items; the second
  // item's offset points past the end.
  const LONG count = 0x7FFFFFFF;
  // Offset 124 holds the item count; the item offsets start at 136, so the second one is at 140.
  std::memcpy(model.data() + 72 + 52, &count, sizeof count);
  const DWORD beyond = 0x00FFFFFF;
  std::memcpy(model.data() + 72 + 64 + 4, &beyond, sizeof beyond);
  const XLFontLibrary lib(xlfonttest::PrivateLibrary("damaged", &model));
  const auto fonts = xlfonttest::ListedFonts(lib, kXLFontsFromMetrics);
  // Giving up on the whole section would list 32 fonts, and honouring both entries 30.
  EXPECT_EQ(fonts.size(), 31u) << "Courier's entry still counts, Arial's is out of the file";
}

}  // namespace

// The media-type lists over small compiled models: which output papers become sizes, the packed
// orientations, and the unknown choices the model's texts add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_type_lists.h"
#include "vmdc.h"

namespace {

// Builds the media-type lists from a model text and keeps the bytes, file and info record alive
// next to them, releasing the lists first and the file last. The tests flatten a list with
// KeysAndValues and compare keys, values and order in one step. Each list is an array of
// OptionItem ended by a record with an empty key.
struct Lists {
  std::vector<std::byte> bytes;
  VmdFile *file = nullptr;
  ModelInfo *info = nullptr;
  MediaTypeLists *lists = nullptr;
  explicit Lists(const std::string &lines) : bytes(qv::vmdc::CompileFixture(lines)) {
    file = VmdOpenMemory(bytes);
    info = BuildModelInfo(file);
    lists = BuildMediaTypeLists(file, info);
  }
  ~Lists() {
    FreeMediaTypeLists(lists);
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
};

// A null list and a list without entries both come out empty, so an empty result doesn't tell the
// two apart.
std::vector<std::string> KeysAndValues(const OptionItem *list) {
  std::vector<std::string> out;
  for (; list && list->head.szKey[0]; ++list) out.push_back(std::string(list->head.szKey) + "=" + std::to_string(list->head.nValue));
  return out;
}

using Strings = std::vector<std::string>;

// UsePaperSize and OutPaperAuto are choices for the output paper only and are left out of the
// sizes. The key is compared with regard to case, which is why "outpaperauto" stays with its value
// 7 while "OutPaperAuto" goes. The unknown size is added last, with the value -1, and only if its
// text is not empty.
TEST(MediaTypeLists, SizesLeaveOutTheOutputOnlyChoicesByExactKey) {
  struct Case {
    const char *name;
    std::string source;
    Strings expected;
  };
  const std::vector<Case> cases = {
      {"UsePaperSize dropped",
       "[OutPaperSize] outpaper default=A4\nA4 \"A4\" value=9\nUsePaperSize \"U\" value=356\nLetter \"L\" value=1\n",
       {"A4=9", "Letter=1"}},
      {"outpaperauto in other case kept",
       "[OutPaperSize] outpaper default=A4\nA4 \"A4\" value=9\noutpaperauto \"O\" value=7\nOutPaperAuto \"O\" value=8\n",
       {"A4=9", "outpaperauto=7"}},
      {"the unknown size when its text exists",
       "[OutPaperSize] outpaper default=A4\nA4 \"A4\" value=9\n"
       "[MediaTypeList_Size] items\nMediaTypeList_Size_Unknown \"Unknown\"\n",
       {"A4=9", "MediaTypeList_Size_Unknown=-1"}},
      {"an empty unknown text adds nothing",
       "[OutPaperSize] outpaper default=A4\nA4 \"A4\" value=9\n[MediaTypeList_Size] items\nMediaTypeList_Size_Unknown \"\"\n",
       {"A4=9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lists l(c.source);
    // Stops the test here on a null result, since the next line reads through the pointer.
    ASSERT_NE(l.lists, nullptr);
    EXPECT_EQ(KeysAndValues(l.lists->pSizes), c.expected);
  }
}

// The order comes from the list builder and not from the model: the section names the unknown
// choice first, yet Landscape leads. Landscape keeps its value 2 at index 0, so code must go by
// nValue and not by the position in the list.
TEST(MediaTypeLists, OrientationsArePackedInTheirOrder) {
  Lists l("[MediaTypeList_Orient] items\nMediaTypeList_Orient_Unknown \"?\"\nMediaTypeList_Landscape \"Landscape\"\n");
  ASSERT_NE(l.lists, nullptr);
  EXPECT_EQ(KeysAndValues(l.lists->pOrientations), (Strings{"MediaTypeList_Landscape=2", "MediaTypeList_Orient_Unknown=-1"}));
  EXPECT_EQ(l.lists->pOrientations[0].head.dwSize, sizeof(OptionItem));
  EXPECT_EQ(l.lists->pOrientations[0].head.wIconId, 32515);
  EXPECT_EQ(std::u16string(l.lists->pOrientations[0].szText), u"Landscape");
}

// The unknown choice is -1 for the media type but 255 for the punched holes. Its text is found
// whatever the case of the key in the model, and the list carries the key in its fixed spelling,
// MediaTypeList_Hole_Unknown.
TEST(MediaTypeLists, MediaListsCopyTheModelAndEndWithTheirUnknownChoice) {
  Lists l("[MediaType] tray default=Plain\nPlain \"Plain Paper\" value=1\n"
          "[MediaPrePunched] option default=Off\nOff \"Off\" value=0\n"
          "[MediaTypeList_Type] items\nMediaTypeList_Type_Unknown \"Unknown Type\"\n"
          "[MediaTypeList_Hole] items\nmediatypelist_hole_unknown \"Unknown\"\n");
  ASSERT_NE(l.lists, nullptr);
  EXPECT_EQ(KeysAndValues(l.lists->pMediaTypes), (Strings{"Plain=1", "MediaTypeList_Type_Unknown=-1"}));
  EXPECT_EQ(std::u16string(l.lists->pMediaTypes[0].szText), u"Plain Paper");
  EXPECT_EQ(KeysAndValues(l.lists->pPrePunched), (Strings{"Off=0", "MediaTypeList_Hole_Unknown=255"}));
  // Weights and colours have neither a section nor an unknown text in this model, so nothing is
  // listed for them.
  EXPECT_TRUE(KeysAndValues(l.lists->pWeights).empty());
  EXPECT_TRUE(KeysAndValues(l.lists->pColors).empty());
}

// Without an info record the build returns null, and the free function accepts that null, so a
// caller can release the result without testing it.
TEST(MediaTypeLists, NoModelInfoNoLists) {
  EXPECT_EQ(BuildMediaTypeLists(nullptr, nullptr), nullptr);
  FreeMediaTypeLists(nullptr);
}

}  // namespace

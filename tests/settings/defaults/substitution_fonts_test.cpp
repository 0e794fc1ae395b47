// The substitution list from the model's "XLFontSubList" matched against the real device-font library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "vmdc.h"
#include "xlfont_library.h"

namespace {

// The settings library's own path: the device-font library lies beside it in the driver folder.
std::u16string SettingsLibraryPath() { return qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()); }

// Turns a font name into a narrow string by keeping the low byte of each 16-bit unit, which is
// exact only for names of plain Latin characters. The loop is bounded by the field's size in
// units, so a name that fills the field without a terminator still ends there.
std::string Narrow(const XLFontEntry &font) {
  std::string out;
  const auto *w = reinterpret_cast<const WCHAR *>(font.szName);
  for (size_t i = 0; i < kXLFontNameBytes / 2 && w[i]; ++i) out += static_cast<char>(w[i]);
  return out;
}

// Keeps the compiled bytes alive for as long as the file over them is open.
struct Fixture {
  std::vector<std::byte> bytes;
  VmdFile *file = nullptr;
  explicit Fixture(const std::string &lines) : bytes(qv::vmdc::CompileFixture(lines)) { file = VmdOpenMemory(bytes); }
  ~Fixture() { VmdCloseFile(file); }
};

// Font names are taken from the library at run time, so the test holds whichever fonts it
// contains. The built-in entries are set before the load to show that the model's list replaces
// them and isn't appended.
TEST(SubstitutionFonts, ModelListIsMatchedAgainstTheLibrarysFonts) {
  XLFontLibrary library{std::u16string_view(SettingsLibraryPath())};
  std::vector<XLFontEntry> fonts;
  ASSERT_TRUE(library.ReadFonts(kXLFontsFromMetrics, &fonts));
  // Index 16 is read below, so a library with too few fonts has to stop the test here.
  ASSERT_GE(fonts.size(), 20u);
  const std::string first = Narrow(fonts[0]), other = Narrow(fonts[16]);
  std::string lower = other;
  // std::tolower is defined only for values of unsigned char, hence the cast before the call.
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The second record names no device font and is skipped; names match without regard to case.
  Fixture model("[XLFontSubList] pairs32\n\"Face One\" \"" + first + "\"\n\"Face Two\" \"NoSuchPrinterFont\"\n\"Face Three\" \"" +
                lower + "\"\n");
  OEMDEV b = GetOEMDevTemplate();
  SetBuiltinSubstitutionFonts(&b);
  ASSERT_TRUE(LoadSubstitutionFonts(SettingsLibraryPath().c_str(), model.file, u"QVPDRJ1F.DLL", &b));
  // Three records are given and the middle one is skipped without leaving a gap, so "Face Three"
  // lands at index 1.
  EXPECT_EQ(b.SubFontEntryNum, 2);
  EXPECT_STREQ(b.SubTTFontName[0], "Face One");
  EXPECT_STREQ(b.SubPrnFontName[0], first.c_str());
  // Resource ids run four to a font and start at 1: ids 1 to 4 give index 1, and id 5 gives (5 -
  // 1) / 4 + 1 = 2.
  EXPECT_EQ(+b.bySubPrnFontIndex[0], (fonts[0].nResourceId - 1) / 4 + 1);  // the font, not its first face
  EXPECT_STREQ(b.SubTTFontName[1], "Face Three");
  EXPECT_EQ(+b.bySubPrnFontIndex[1], (fonts[16].nResourceId - 1) / 4 + 1);
  EXPECT_EQ(b.SubTTFontNameNumber[1], SubTTFontNameNumberOf(b.SubTTFontName[1]));
  EXPECT_EQ(+b.SubTTFontName[2][0], 0);  // the built-in entries are gone
}

// A model without the section counts as an empty list and not as a failure: the load returns true
// and the built-in entries don't remain as a fallback.
TEST(SubstitutionFonts, LibraryWithoutTheSectionEmptiesTheList) {
  Fixture model("[Other] pairs32\nA B\n");
  OEMDEV b = GetOEMDevTemplate();
  SetBuiltinSubstitutionFonts(&b);
  ASSERT_TRUE(LoadSubstitutionFonts(SettingsLibraryPath().c_str(), model.file, u"QVPDRJ1F.DLL", &b));
  EXPECT_EQ(b.SubFontEntryNum, 0);
  EXPECT_EQ(+b.SubTTFontName[0][0], 0);
}

// Of the 30 records the first 27 are kept, so the last one stored is "Face 26" at index 26. The
// modulo reuses font names when the library has fewer than 30.
TEST(SubstitutionFonts, AtMost27EntriesAreKept) {
  XLFontLibrary library{std::u16string_view(SettingsLibraryPath())};
  std::vector<XLFontEntry> fonts;
  ASSERT_TRUE(library.ReadFonts(kXLFontsFromMetrics, &fonts));
  std::string lines = "[XLFontSubList] pairs32\n";
  for (int i = 0; i < 30; ++i) lines += "\"Face " + std::to_string(i) + "\" \"" + Narrow(fonts[i % fonts.size()]) + "\"\n";
  Fixture model(lines);
  OEMDEV b = GetOEMDevTemplate();
  ASSERT_TRUE(LoadSubstitutionFonts(SettingsLibraryPath().c_str(), model.file, u"QVPDRJ1F.DLL", &b));
  EXPECT_EQ(b.SubFontEntryNum, 27);
  EXPECT_STREQ(b.SubTTFontName[26], "Face 26");
}

}  // namespace

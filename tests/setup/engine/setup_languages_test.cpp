// The language choice at load over the media's language folders and licence list.
#include "engine/setup_languages.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "media.h"

namespace {

using mediatest::MediaPath;

// EnumLanguages fills the entries from the language folders, and LoadEulaList adds the licence
// codes afterwards. The two steps are separate, so the entries are checked before the licence file
// is read.
TEST(SetupLanguages, FoldersAndLicenceList) {
  SetupLanguages s;
  EnumLanguages(s, MediaPath("Lang").c_str());
  ASSERT_EQ(s.entries.size(), 3u);  // EULA has no Lang.ini and .hidden is skipped
  int count = 0;
  // Following the next links has to reach the same three entries the vector holds, so the chain
  // and the vector must be kept in step.
  for (LanguageEntry *e = s.first(); e; e = e->next) ++count;
  EXPECT_EQ(count, 3);
  LoadEulaList(s, MediaPath("Lang/EULA/EULA.ini").c_str());
  // Arabic is right-to-left while no language is current; the fourth entry has no File line.
  EXPECT_EQ(s.eula_codes, (std::vector<LANGID>{0x0409, 0x0411}));
}

// The first group is the input and the last four fields are the state after ChooseLanguages, with
// want as its return value. A current of 0 means that no entry was chosen.
struct ChoiceCase {
  const char *name;
  LANGID user, cmdline, default_lang;
  bool with_eula;
  int want;
  LANGID current, preferred, eula, cmdline_after;
};

// In the second row 0x0C09 and 0x0409 share the primary language 0x09, so licence 0x0409 is taken
// although the default is 0x0411. In the fifth row the command line moves only the current
// language; preferred and licence stay at 0x0409.
constexpr std::array<ChoiceCase, 8> kChoices = {{
    {"user language has a licence", 0x0409, 0, 0x0409, true, 1, 0x0409, 0x0409, 0x0409, 0},
    {"licence by primary language", 0x0C09, 0, 0x0411, true, 1, 0x0409, 0x0409, 0x0409, 0},
    {"user language beats the default", 0x0411, 0, 0x0409, true, 1, 0x0411, 0x0411, 0x0411, 0},
    {"no licence for the user: default", 0x0407, 0, 0x0409, true, 1, 0x0409, 0x0409, 0x0409, 0},
    {"command line wins", 0x0409, 0x0401, 0x0409, true, 1, 0x0401, 0x0409, 0x0409, 0x0401},
    {"command line without folder is cleared", 0x0411, 0x0412, 0x0409, true, 1, 0x0411, 0x0411, 0x0411, 0},
    {"no licence list: the default", 0x0411, 0, 0x0409, false, 1, 0x0409, 0x0409, 0x0409, 0},
    {"default without folder", 0x0407, 0, 0x0C0A, false, 0, 0, 0x0C0A, 0x0C0A, 0},
}};

TEST(SetupLanguages, ChoiceOfUiAndLicenceLanguage) {
  for (const auto &c : kChoices) {
    SCOPED_TRACE(c.name);
    SetupLanguages s;
    s.default_lang = s.preferred_lang = c.default_lang;
    s.cmdline_lang = c.cmdline;
    EnumLanguages(s, MediaPath("Lang").c_str());
    if (c.with_eula) LoadEulaList(s, MediaPath("Lang/EULA/EULA.ini").c_str());
    EXPECT_EQ(ChooseLanguages(s, c.user), c.want);
    EXPECT_EQ(s.current ? s.current->lang : 0, c.current);
    EXPECT_EQ(s.preferred_lang, c.preferred);
    EXPECT_EQ(s.eula_lang, c.eula);
    EXPECT_EQ(s.cmdline_lang, c.cmdline_after);
  }
}

TEST(SetupLanguages, SetLanguageAndDirection) {
  SetupLanguages s;
  s.preferred_lang = 0x0409;
  EnumLanguages(s, MediaPath("Lang").c_str());
  EXPECT_EQ(s.IsRtlLanguage(), 0);
  ASSERT_EQ(ChooseLanguages(s, 0x0409), 1);
  EXPECT_EQ(s.SetLanguage(0x0409), 0);  // already current
  EXPECT_EQ(s.SetLanguage(0x0407), 0);  // no folder
  // A return of 1 means the language really changed. The text read below through the current
  // entry's own Lang.ini path shows that the entry moved too.
  EXPECT_EQ(s.SetLanguage(0x0401), 1);
  EXPECT_EQ(s.IsRtlLanguage(), 1);
  WCHAR name[32];
  ASSERT_EQ(GetLangText(s.current->lang_ini_path.c_str(), 1, name, 32, nullptr), 1);
  EXPECT_EQ(std::u16string(name), u"Arabic");
}

}  // namespace

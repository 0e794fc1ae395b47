// Easy Set files and presets: an export read by python3's configparser, python-written files imported or refused
// by the import check, imported lists checked, and the model's presets installed once beside what the printer
// already shares.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "easyset_files.h"
#include "form_store.h"
#include "oemdev_block.h"
#include "easyset_test_support.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"

namespace easyset_files_test {

namespace fs = std::filesystem;
constexpr const char16_t *kPrinter = u"Easy Files";

// Cuts each character down to one byte, which is enough for plain ASCII in failure messages.
std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }
std::u16string Win(const fs::path &p) { return qv::windows_path(p.lexically_normal().string()); }

// Lets a unique_ptr own a parsed document, so it is freed even when an ASSERT leaves the test
// early.
struct DocFree {
  void operator()(IniDoc *d) const { IniDocFree(d); }
};

// Gives the value as written in the file, with its quotes and doubled backslashes, which is why
// the expected texts contain them. A key that is absent reads as an empty string, and several
// checks rely on that.
std::u16string DocValue(const IniDoc *doc, const char16_t *section, const char16_t *key) {
  WCHAR buffer[1024];
  IniDocGetRaw(doc, section, key, buffer, 1024, nullptr);
  return buffer;
}

class EasySetFiles : public testing::Test {
 protected:
  void SetUp() override {
    InstallEasySetPrinter(kPrinter, &printer_);
    // A fatal failure in the helper ends just the helper, so it is looked for here before the
    // folder is made.
    if (HasFatalFailure()) return;
    folder_ = qvtest::root() / "drive_c" / "easy";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }

  // The seven copies make the block's values recognisable in a file. The caller owns the entry: it
  // is either appended to a list that is freed later or freed by itself.
  EasySetEntry *Build(const std::u16string &name, const std::u16string &comment) {
    OEMDEV block = GetOEMDevTemplate();
    block.nCopies = 7;
    return BuildEasySetEntry(name.c_str(), comment.c_str(), DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter, &block,
                             nullptr);
  }
  // A script that exits with an error is reported together with its output, but the test goes on
  // with whatever was printed.
  std::string Python(const std::string &args) {
    std::string out;
    EXPECT_EQ(qvtest::run("python3 " + (qvtest::source_dir() / "tests/dproc/easyset_vsf.py").string() + " " + args, &out),
              0)
        << out;
    return out;
  }
  // The script prints section, key and value separated by bars, so "OEMDEV|nCopies|7" becomes
  // values["OEMDEV.nCopies"] = "7". Just the first two bars split the line; a bar inside the value
  // stays in it.
  std::map<std::string, std::string> Read(const fs::path &file) {
    std::map<std::string, std::string> values;
    std::istringstream in(Python("read " + file.string()));
    for (std::string line; std::getline(in, line);) {
      std::size_t a = line.find('|'), b = line.find('|', a + 1);
      values[line.substr(0, a) + "." + line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return values;
  }

  HANDLE printer_ = nullptr;
  fs::path folder_;
};

TEST_F(EasySetFiles, AnExportIsASettingsFileConfigparserReads) {
  // The accent checks the encoding and the quotes check the escaping; both are looked for again in
  // the values read back.
  EasySetEntry *entry = Build(u"Proofs \u00e9", u"two \"quoted\" words");
  ASSERT_NE(entry, nullptr);
  fs::path file = folder_ / "proofs.vsf";
  ASSERT_TRUE(ExportEasySetFile(entry, Win(file).c_str()));
  std::string bytes = qvtest::read_file(file);
  ASSERT_GE(bytes.size(), 3u);
  // The file has to start with the UTF-8 byte order mark, and the accented letter below is
  // accordingly two bytes, C3 A9.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(bytes.find("\r\n[EasySetName]\r\n"), std::string::npos);
  auto values = Read(file);
  EXPECT_EQ(values["DriverInfo.model"], "\"QV RXT410\"");
  EXPECT_EQ(values["DriverInfo.version"], "\"1.2.6\"");
  EXPECT_EQ(values["DriverInfo.versionnum"], "1");
  EXPECT_EQ(values["DriverInfo.system"], "\"Windows NT x64\"");
  EXPECT_EQ(values["EasySetName.name"], "\"Proofs \xC3\xA9\"");
  EXPECT_EQ(values["EasySetName.comment"], "\"two \\\"quoted\\\" words\"");
  EXPECT_EQ(values["OEMDEV.nCopies"], "7");
  // The header itself does not travel: no restore flags, icon or sharing keys.
  for (const auto &[key, value] : values) EXPECT_EQ(key.find("restore"), std::string::npos) << key;
  FreeEasySetEntry(entry);
}

TEST_F(EasySetFiles, TheImportCheckRefusesWhatIsNotForThisDriver) {
  EasySetEntry *entry = Build(u"Base", u"");
  fs::path base = folder_ / "base.vsf";
  ASSERT_TRUE(ExportEasySetFile(entry, Win(base).c_str()));
  // One private and one shared entry, because just the private one may block a name: an import
  // becomes a private entry, so "Shared" is accepted and "Taken" is not.
  EasySetList owner;
  ASSERT_TRUE(AppendEasySetEntry(&owner, Build(u"Taken", u""), 1));
  ASSERT_TRUE(AppendEasySetEntry(&owner, Build(u"Shared", u""), 0));
  // `changes` is handed to the script as section.key=value, and a lone "-" as value removes the
  // key. A `slot` of 0 means accepted, other numbers tell the reasons apart. `question` is true
  // where the user may still go on, and `first` is the text from the file that goes with the
  // answer.
  struct Case {
    const char *what;
    std::string changes;
    std::u16string name;
    int slot;
    bool question;
    std::u16string first;
  };
  const Case cases[] = {
      {"as exported", "", u"New", 0, false, u""},
      {"the name a shared entry has", "", u"Shared", 0, false, u""},
      {"no name typed", "", u"", 30, false, u""},
      {"a private entry's name", "", u"Taken", 31, false, u""},
      {"another format", "DriverInfo.versionnum=2", u"New", 89, false, u""},
      {"another language", "DriverInfo.language=\"XX\"", u"New", 89, false, u""},
      {"no language key", "DriverInfo.language=-", u"New", 89, false, u""},
      {"another model", "DriverInfo.model=\"QV RXT999\"", u"New", 256, false, u"QV RXT999"},
      {"another system", "DriverInfo.system=\"Windows NT x86\"", u"New", 87, false, u"Windows NT x86"},
      {"an older driver", "DriverInfo.version=\"1.2.5\"", u"New", 88, true, u"1.2.5"},
      {"not a settings file", "", u"New", 89, false, u""},
  };
  for (const Case &c : cases) {
    fs::path file = folder_ / "case.vsf";
    // The file of the case before is removed, so a script that failed to write can't leave it to
    // be checked a second time.
    fs::remove(file);
    if (std::string(c.what) == "not a settings file")
      std::ofstream(file) << "just text\n";
    else
      Python("write " + base.string() + " " + file.string() + " '" + c.changes + "'");
    EasySetImportCheck check = CheckEasySetImport(printer_, Win(file), c.name, &owner);
    EXPECT_EQ(check.slot, c.slot) << c.what;
    EXPECT_EQ(check.question, c.question) << c.what;
    EXPECT_EQ(check.first, c.first) << c.what;
  }
  // A file that can't be found is refused with the same number as one that is no settings file.
  EXPECT_EQ(CheckEasySetImport(printer_, Win(folder_ / "missing.vsf"), u"New", &owner).slot, 89);
  // The version question accepted: the file imports under the name typed.
  Python("write " + base.string() + " " + (folder_ / "old.vsf").string() + " 'DriverInfo.version=\"1.2.5\"'");
  // The import itself accepts the older version; the question belongs to the check and is not
  // asked again here.
  EasySetEntry *imported = ImportEasySetFile(Win(folder_ / "old.vsf").c_str(), u"Typed", u"typed comment");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(EasySetName(imported), u"Typed");
  EXPECT_EQ(imported->isPrivate, 1);
  EXPECT_EQ(imported->head.header.fixed, 0);
  std::unique_ptr<IniDoc, DocFree> body(ParseEasySetBody(imported));
  ASSERT_TRUE(body);
  // The typed name replaces "Base" inside the text too, while the driver version and the settings
  // stay those of the file.
  EXPECT_EQ(DocValue(body.get(), u"EasySetName", u"name"), u"\"Typed\"");
  EXPECT_EQ(DocValue(body.get(), u"DriverInfo", u"version"), u"\"1.2.5\"");
  EXPECT_EQ(DocValue(body.get(), u"OEMDEV", u"nCopies"), u"7");
  FreeEasySetEntry(imported);
  FreeEasySetList(&owner);
  FreeEasySetEntry(entry);
}

TEST_F(EasySetFiles, ImportedFormsAndWatermarksAreChecked) {
  EasySetEntry *entry = Build(u"Lists", u"");
  fs::path base = folder_ / "lists.vsf";
  ASSERT_TRUE(ExportEasySetFile(entry, Win(base).c_str()));
  // A real form file, a missing one and one that is no form file.
  fs::create_directories(qvtest::root() / "drive_c" / "forms");
  // The header is zeroed and then given its mark, version and size. The size in the header matches
  // the 96 bytes written below, so the file passes as a form file with nothing after the header.
  qv::stores::FormFileHeader header{};
  std::memcpy(header.magic, "VFO1", 4);
  header.wVersion = 1;
  header.wHeaderSize = 96;
  std::ofstream(qvtest::root() / "drive_c" / "forms" / "ok.vfo", std::ios::binary)
      .write(reinterpret_cast<const char *>(&header), 96);
  std::ofstream(qvtest::root() / "drive_c" / "forms" / "junk.vfo") << "not a form";
  fs::path file = folder_ / "imported.vsf";
  // Of the three forms just the second can be used, and of the two watermarks just the second has
  // a title. The numbering therefore has a gap in front in both lists, which the import has to
  // close.
  Python("write " + base.string() + " " + file.string() +
         " 'Overlay.FormListNum=3' 'Overlay.Form1.szPath=\"C:\\\\forms\\\\missing.vfo\"'"
         " 'Overlay.Form2.szPath=\"C:\\\\forms\\\\ok.vfo\"' 'Overlay.Form3.szPath=\"C:\\\\forms\\\\junk.vfo\"'"
         " 'Watermark_Private.WMInfoCnt=2' 'Watermark_Private.WMInfo1.szWmkTitle=\"\"'"
         " 'Watermark_Private.WMInfo2.szWmkTitle=\"Kept\"' 'Watermark_Private.WMInfo2.szFontName=\"Arial\"'");
  EasySetEntry *imported = ImportEasySetFile(Win(file).c_str(), u"Imported", nullptr);
  ASSERT_NE(imported, nullptr);
  std::unique_ptr<IniDoc, DocFree> body(ParseEasySetBody(imported));
  ASSERT_TRUE(body);
  // The count is corrected along with the entries: Form2 becomes Form1, and nothing is left under
  // the old number.
  EXPECT_EQ(DocValue(body.get(), u"Overlay", u"FormListNum"), u"1");
  EXPECT_EQ(DocValue(body.get(), u"Overlay", u"Form1.szPath"), u"\"C:\\\\forms\\\\ok.vfo\"");
  EXPECT_EQ(DocValue(body.get(), u"Overlay", u"Form2.szPath"), u"");
  EXPECT_EQ(DocValue(body.get(), u"Watermark_Private", u"WMInfoCnt"), u"1");
  EXPECT_EQ(DocValue(body.get(), u"Watermark_Private", u"WMInfo1.szWmkTitle"), u"\"Kept\"");
  // A count past what the store holds refuses the file.
  Python("write " + base.string() + " " + file.string() + " 'Watermark_Private.WMInfoCnt=21'");
  // A refused import gives null, so there is no entry to free.
  EXPECT_EQ(ImportEasySetFile(Win(file).c_str(), u"Imported", nullptr), nullptr);
  FreeEasySetEntry(imported);
  FreeEasySetEntry(entry);
}

TEST_F(EasySetFiles, PresetCommentEscapes) {
  // A line feed becomes two characters, an escaped backslash one, \r vanishes, an unknown escape
  // loses its backslash and a lone backslash at the end stays. The result is held to 255
  // characters: after 254 there is room for one more, so the two-character line break is left out
  // whole instead of being split.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"one\\ntwo", u"one\r\ntwo"}, {u"a\\\\b", u"a\\b"}, {u"a\\rb", u"ab"}, {u"a\\qb", u"aqb"}, {u"end\\", u"end\\"},
      {std::u16string(254, u'x') + u"\\n", std::u16string(254, u'x')},
      {std::u16string(300, u'y'), std::u16string(255, u'y')}};
  for (const auto &[in, out] : cases) EXPECT_EQ(UnescapePresetComment(in), out) << Narrow(in);
}

// The presets through the installed settings library, as the UI driver installs them.
TEST_F(EasySetFiles, PresetsAreInstalledOnceBesideTheSharedEntries) {
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, info.data(), DWORD(info.size()), &needed));
  std::u16string ui = reinterpret_cast<DRIVER_INFO_2W *>(info.data())->pConfigFile;
  // The last 12 characters of the driver's configuration file path are replaced, which works
  // because the file name there is as long as "QVPDRJ1U.DLL".
  HMODULE settings = LoadLibraryW((ui.substr(0, ui.size() - 12) + u"QVPDRJ1U.DLL").c_str());
  ASSERT_NE(settings, nullptr);
  auto preset = reinterpret_cast<BOOL(WINAPI *)(LPCWSTR)>(reinterpret_cast<void *>(GetProcAddress(settings, "SetEasySetPreset")));
  ASSERT_NE(preset, nullptr);
  // A printer that already shares an Easy Set and has not had its presets yet.
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"SetEasySetPreset"));
  // Both values go, the mark that the presets were installed and the initial settings, so that
  // what is checked below can have come from this call alone.
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"EasySetFirstOEMDev"));
  EasySetList mine;
  ASSERT_TRUE(AppendEasySetEntry(&mine, Build(u"Mine", u""), 0));
  ASSERT_TRUE(SaveSharedEasySets(&mine, printer_));

  ASSERT_TRUE(preset(kPrinter));
  EasySetList shared;
  ASSERT_TRUE(LoadSharedEasySets(printer_, &shared));
  // The entry stored before and two presets; a smaller count would mean that installing had
  // replaced what the printer shared.
  ASSERT_EQ(CountEasySets(&shared, -1), 3u);
  EasySetEntry *proofs = FindEasySetEntry(&shared, u"Standard", 0);
  EasySetEntry *draft = FindEasySetEntry(&shared, u"Draft with mark", 0);
  ASSERT_NE(FindEasySetEntry(&shared, u"Mine", 0), nullptr);
  ASSERT_NE(proofs, nullptr);
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(proofs->head.header.fixed, 1);
  EXPECT_EQ(draft->head.header.fixed, 1);
  EXPECT_EQ(EasySetComment(proofs), u"The printer's own settings");
  EXPECT_EQ(EasySetComment(draft), u"Draft copies\r\nwith the DRAFT mark");
  // Named by the file, the language stays the file's; named by the model, it becomes the current one.
  EXPECT_EQ(EasySetHeaderText(proofs->head.header, offsetof(EasySetHeader, language), 8), u"");
  EXPECT_NE(EasySetHeaderText(draft->head.header, offsetof(EasySetHeader, language), 8), u"");
  std::unique_ptr<IniDoc, DocFree> proofsBody(ParseEasySetBody(proofs)), draftBody(ParseEasySetBody(draft));
  // A preset carries no lists; the keys the file leaves out keep the defaults.
  EXPECT_EQ(DocValue(proofsBody.get(), u"Overlay", u"FormListNum"), u"");
  // An absent key would read as an empty string and a cleared block would give 0, so both are
  // ruled out to show that a real default was filled in.
  EXPECT_NE(DocValue(proofsBody.get(), u"OEMDEV", u"nPaperSize"), u"0");
  EXPECT_NE(DocValue(proofsBody.get(), u"OEMDEV", u"nPaperSize"), u"");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"nDuplex"), u"2");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"nCopies"), u"2");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"WmkInfo.szWmkTitle"), u"\"Draft\"");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"WmkInfo.szWmkStr"), u"\"DRAFT\"");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"SubFontEntryNum"), u"1");
  EXPECT_EQ(DocValue(draftBody.get(), u"OEMDEV", u"SubTTFontName[0]"), u"\"Arial\"");

  // The first preset's settings (here the model's own) are the printer's initial settings, marked as that preset.
  OEMDEV first{};
  // The block is cleared beforehand and the returned size checked against OEMDEV, so a shorter
  // value can't pass with its rest left at zero.
  DWORD type = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"EasySetFirstOEMDev"), &type, reinterpret_cast<BYTE *>(&first),
                            sizeof first, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(needed, sizeof(OEMDEV));
  EXPECT_EQ(first.nEasySetState, 1);
  WCHAR name[32];
  std::memcpy(name, first.szEasySetName, sizeof name);
  EXPECT_EQ(std::u16string(name), u"Standard");
  // The second preset has a duplex value of 2, so this shows that the initial settings were not
  // taken from it.
  EXPECT_NE(first.nDuplex, 2);

  // Once installed, a second call changes nothing, whatever the store holds now.
  ASSERT_TRUE(SaveSharedEasySets(&mine, printer_));
  ASSERT_TRUE(preset(kPrinter));
  EasySetList again;
  LoadSharedEasySets(printer_, &again);
  // The store was overwritten with "Mine" alone before the second call. One entry therefore means
  // that the presets were not put back.
  EXPECT_EQ(CountEasySets(&again, -1), 1u);
  FreeEasySetList(&again);
  FreeEasySetList(&shared);
  FreeEasySetList(&mine);
  // Comes last, because `preset` points into this library.
  FreeLibrary(settings);
}

}  // namespace easyset_files_test

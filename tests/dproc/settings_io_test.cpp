// Settings export and import on the demo printers through the installed settings library: an export imported
// into a second printer reproduces the settings and lists; a non-administrator's import writes only the user's
// parts; damaged, foreign and hostile files are refused or taken only within the stores' limits, changing
// nothing else; the export writes only to plain files and replaces what stands at the target.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "custom_paper.h"
#include "demo_cipher.h"
#include "device_options.h"
#include "devmode.h"
#include "form_store.h"
#include "ini_doc.h"
#include "inter_sheet_list.h"
#include "oemdev_access.h"
#include "oemdev_block.h"
#include "password_text.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/spooler.h"
#include "resident_profiles.h"
#include "qvtest.h"
#include "read_file.h"
#include "user_key.h"
#include "watermark_store.h"

namespace settings_io_test {

namespace fs = std::filesystem;
using Transfer = DWORD(WINAPI *)(LPCSTR, LPCSTR);
using ErrorMsg = LPCSTR(WINAPI *)(int);

constexpr const char16_t *kDriver = u"QV RXT410";

// The path is normalised as text, without looking at the disk, so it also works for files that do
// not exist yet.
std::u16string Win(const fs::path &p) { return qv::windows_path(p.lexically_normal().string()); }
// Keeps the low byte of each unit, so only ASCII survives; the printer names and file names passed
// through it here are ASCII.
std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// The first byte at which two records differ, or -1.
long FirstDifference(const void *a, const void *b, std::size_t size) {
  const auto *x = static_cast<const BYTE *>(a), *y = static_cast<const BYTE *>(b);
  for (std::size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return static_cast<long>(i);
  return -1;
}

// A printer of the demo driver folder (the 2016 driver, or the PostScript one by its name), made once.
void EnsurePrinter(const char16_t *name) {
  qvprint::Options o;
  o.driver_folder = qvtest::driver_dir();
  o.root = qvtest::root();
  o.printer = name;
  auto ready = qvprint::ensure_printer(o);
  ASSERT_TRUE(ready) << ready.error();
}

// Drives the settings library that is installed beside printer A's driver through its exported
// functions, and looks at the results through the spooler and the stores. SetUp stores device
// settings on both printers; TearDown restores the administrator rights a test may have given up.
class SettingsTransfer : public testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t *name : {u"Printer A", u"Printer B"}) ASSERT_NO_FATAL_FAILURE(EnsurePrinter(name));
    HANDLE a = Open(u"Printer A");
    // The strings of a DRIVER_INFO_2W lie in the same buffer after the structure, so the buffer is
    // far larger than the structure, and pConfigFile is copied before the buffer goes.
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(a, nullptr, 2, info.data(), DWORD(info.size()), &needed));
    std::u16string ui = reinterpret_cast<DRIVER_INFO_2W *>(info.data())->pConfigFile;
    ClosePrinter(a);
    // Replaces the file name at the end of the configuration file's path and keeps the folder with
    // its backslash. The cut of 12 fits as long as that file name has 12 characters, as
    // "QVPDRJ1U.DLL" has.
    settings_ = LoadLibraryW((ui.substr(0, ui.size() - 12) + u"QVPDRJ1U.DLL").c_str());
    ASSERT_NE(settings_, nullptr) << GetLastError();
    export_ = Bind<Transfer>("SPRINST_SettingExport");
    import_ = Bind<Transfer>("SPRINST_SettingImport");
    defaults_ = Bind<Transfer>("SPRINST_DefaultSetting");
    fixed_ = Bind<Transfer>("SPRINST_FixSetting");
    message_ = Bind<ErrorMsg>("SPRINST_GetErrorMsg");
    personal_ = Bind<Transfer>("SPRINST_PersonalInfoImport");
    ASSERT_TRUE(export_ && import_ && defaults_ && fixed_ && message_ && personal_);
    fs::create_directories(qvtest::root() / "drive_c" / "settings");
    // An administrator's import returns 5 on a printer without stored device settings, as the test
    // with Printer C shows, so both printers get some first.
    StoreDeviceSettings(u"Printer A");
    StoreDeviceSettings(u"Printer B");
  }
  void TearDown() override {
    // The flag is saved in the platform's settings and would outlast a test that ends, or fails,
    // while it is false.
    SetAdmin(true);
    if (settings_) FreeLibrary(settings_);
  }

  // Casts by way of void *, the usual way to turn a FARPROC into another function type without a
  // compiler warning. A missing export comes out as null and is caught by the assertion in SetUp.
  template <class F>
  F Bind(const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(settings_, name)));
  }

  // Asks for full access first and falls back to default access, which is what a check made
  // without administrator rights needs. The name is taken by value because OpenPrinterW wants a
  // writable string. The caller closes the handle.
  static HANDLE Open(std::u16string name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &h, &all)) {
      EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr)) << GetLastError();
    }
    return h;
  }
  static void SetAdmin(bool admin) {
    auto s = qv::platform::settings();
    s.is_admin = admin;
    qv::platform::save_settings(s);
  }

  // The user's DEVMODE of a printer as the UI driver gives it.
  static std::vector<BYTE> UserDevMode(std::u16string name) {
    HANDLE h = Open(name);
    // Mode 0 asks for the size alone; a negative result is an error and becomes an empty vector.
    // The second call then fills the buffer with the user's current settings.
    LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    std::vector<BYTE> dm(size > 0 ? size : 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW *>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    ClosePrinter(h);
    EXPECT_EQ(dm.size(), kDriverDevModeSize);
    return dm;
  }
  // The reference points into the vector's bytes, so it is good until dm is resized or destroyed,
  // and dm must hold a full DriverDevMode.
  static OEMDEV &Block(std::vector<BYTE> &dm) { return reinterpret_cast<DriverDevMode *>(dm.data())->block; }

  static void ChangeUserBlock(std::u16string name, const std::function<void(OEMDEV &)> &change) {
    std::vector<BYTE> dm = UserDevMode(name);
    change(Block(dm));
    // The block carries a checksum, so the record is sealed after the change and before it is
    // stored.
    SealDriverDevMode(reinterpret_cast<DriverDevMode *>(dm.data()));
    HANDLE h = Open(name);
    // PRINTER_INFO_8W and PRINTER_INFO_9W both consist of one DEVMODE pointer, so this structure
    // serves both levels: 9 for the user, 8 for the printer's default.
    PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW *>(dm.data())};
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ASSERT_TRUE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ClosePrinter(h);
  }

  // The DEVMODE a printer keeps at a level: 9 the user's, 8 the printer's default.
  static std::vector<BYTE> StoredDevMode(std::u16string name, DWORD level) {
    HANDLE h = Open(name);
    DWORD needed = 0;
    GetPrinterW(h, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1), out;
    if (needed && GetPrinterW(h, level, buffer.data(), needed, &needed)) {
      // A printer without a DEVMODE at this level has a null pointer here and the result stays
      // empty. Otherwise the bytes are copied, public part and driver part together, because the
      // pointer leads into the local buffer.
      if (const DEVMODEW *dm = reinterpret_cast<PRINTER_INFO_9W *>(buffer.data())->pDevMode) {
        const BYTE *bytes = reinterpret_cast<const BYTE *>(dm);
        out.assign(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
      }
    }
    ClosePrinter(h);
    return out;
  }

  // Device settings as the printer sheet stores them, so an administrator's import has some to update.
  static void StoreDeviceSettings(std::u16string name) {
    HANDLE h = Open(name);
    DeviceSettingsBlock settings{};
    ASSERT_EQ(ReadStoredDeviceOptions(h, &settings.Options), 0u);
    ASSERT_TRUE(WriteDeviceSettingsData(h, &settings));
    ClosePrinter(h);
  }

  static std::vector<BYTE> PrinterData(std::u16string name, const char16_t *value) {
    HANDLE h = Open(name);
    DWORD type = 0, needed = 0;
    // If the size query reports no bytes the result is an empty vector, which is how a test sees a
    // value that is absent.
    GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    if (needed) GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, data.data(), needed, &needed);
    ClosePrinter(h);
    return data;
  }

  DWORD Export(const char *printer, const fs::path &file) { return export_(printer, Narrow(Win(file)).c_str()); }
  DWORD Import(const char *printer, const fs::path &file) { return import_(printer, Narrow(Win(file)).c_str()); }

  fs::path File(const char *name) { return qvtest::root() / "drive_c" / "settings" / name; }

  // A document exported from printer A, changed by `edit` and saved as `name`.
  fs::path EditedExport(const char *name, const std::function<void(IniDoc *)> &edit) {
    fs::path file = File(name);
    // The checks here are EXPECT because the fatal ASSERT forms return nothing and do not compile
    // in a function with a result; the edit callbacks return void and can use them.
    EXPECT_EQ(Export("Printer A", file), 0u);
    IniDoc *doc = IniDocLoadFile(Win(file).c_str());
    EXPECT_NE(doc, nullptr);
    edit(doc);
    EXPECT_TRUE(IniDocSaveFile(doc, Win(file).c_str()));
    IniDocFree(doc);
    return file;
  }

  static void PutInterSheetList(const char16_t *printer, const char16_t *name) {
    // The list and the entry start zeroed, which supplies the terminators for the copied name and
    // the page text "2-4" (three units, 6 bytes). The entry is a local, so the list is good for
    // the write below and no longer.
    qv::stores::InterSheetList list{};
    std::u16string n = name;
    std::copy(n.begin(), n.end(), list.name);
    qv::stores::InterSheetPageEntry entry{};
    std::u16string pages = u"2-4";
    std::memcpy(entry.bytes, pages.data(), pages.size() * 2);
    entry.bytes[66] = 4;
    list.page_count = 1;
    list.entries = &entry;
    list.tab_settings[0] = 9;
    ASSERT_TRUE(qv::stores::WriteInterSheetList(printer, kDriver, 1, list));
  }

  HMODULE settings_ = nullptr;
  Transfer export_ = nullptr, import_ = nullptr, defaults_ = nullptr, fixed_ = nullptr, personal_ = nullptr;
  ErrorMsg message_ = nullptr;
};

// A full round trip: give printer A distinct settings and one entry in several stores, export,
// import into printer B as administrator, then compare B with A. Differences the format itself
// makes are levelled on A's copy before the blocks are compared byte for byte.
TEST_F(SettingsTransfer, ExportImportedIntoASecondPrinterReproducesSettingsAndLists) {
  ChangeUserBlock(u"Printer A", [](OEMDEV &b) {
    b.nCopies = 7;
    b.nDuplex = 2;
    b.nColorMode = 1;
    b.nOutputMethod = 1;
  });
  PutInterSheetList(u"Printer A", u"Chapters");
  qv::stores::WatermarkRecord mark{};
  std::strcpy(mark.szKey, "WM_Draft");
  std::u16string title = u"Draft";
  std::memcpy(reinterpret_cast<BYTE *>(&mark) + offsetof(qv::stores::WatermarkRecord, szWmkTitle), title.data(), 10);
  ASSERT_TRUE(qv::stores::WritePublicWatermarks(u"Printer A", &mark, 1));
  ASSERT_TRUE(qv::stores::WritePrivateWatermarks(u"Printer A", kDriver, &mark, 1));
  HANDLE a = Open(u"Printer A");
  qv::stores::CustomPaperData papers{};
  papers.count = 1;
  std::u16string slip = u"Slip";
  std::copy(slip.begin(), slip.end(), papers.entries[0].name);
  papers.entries[0].width = 100000;
  papers.entries[0].paper_id = 512;
  ASSERT_TRUE(qv::stores::WriteCustomPaperData(a, papers));
  ClosePrinter(a);

  fs::path file = File("a.ini");
  ASSERT_EQ(Export("Printer A", file), 0u);
  std::string bytes = qvtest::read_file(file);
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The header is matched as one run of text, which pins the order of the keys, the quotes and the
  // line ends. Its model, language and versionnum are what an import checks: other values are
  // refused with 10, 11 and 13.
  EXPECT_NE(bytes.find("[DriverInfo]\r\nmodel=\"QV RXT410\"\r\nversion=\"1.2.6\"\r\nversionnum=1\r\n"
                       "system=\"Windows NT x64\"\r\nlanguage=\"EN\"\r\n\r\n[EasySetName]\r\nname=\"DD-SETTING\""),
            std::string::npos);
  // An unnamed list takes the model's name for its number and the tab-paper defaults of a new list.
  const size_t unnamed = bytes.find("InterSheetListName=\"Page List 2\"");
  ASSERT_NE(unnamed, std::string::npos) << "unnamed lists get theirs";
  // Cut at the next bracket so that a value in a later section cannot satisfy the searches. If no
  // bracket follows, the length is huge and substr takes the rest.
  const std::string section = bytes.substr(unnamed, bytes.find('[', unnamed) - unnamed);
  for (const char *value : {"TabPaper.nNumberOfTab=5\r\n", "TabPaper.nTextPosition=0\r\n"})
    EXPECT_NE(section.find(value), std::string::npos) << value;
  // A list written from a zeroed record would show a paper size of 0; the line's absence shows
  // that the defaults were used.
  EXPECT_EQ(section.find("TabPaper.nPaperSize=0\r\n"), std::string::npos);

  ASSERT_EQ(Import("Printer B", file), 0u);
  // B is read twice: as the UI driver presents it and as the spooler stores it. After the handle
  // is evened out the two must match byte for byte.
  std::vector<BYTE> dmA = UserDevMode(u"Printer A"), dmB = UserDevMode(u"Printer B");
  std::vector<BYTE> userB = StoredDevMode(u"Printer B", 9);
  ASSERT_EQ(userB.size(), dmB.size());
  Block(userB).hPrinter = Block(dmB).hPrinter;  // the UI driver notes its handle in what it shows
  UpdateOEMDevChecksum(&Block(userB));
  EXPECT_EQ(FirstDifference(userB.data(), dmB.data(), dmB.size()), -1) << "the user's DEVMODE is the one shown";
  OEMDEV &blockA = Block(dmA), &blockB = Block(dmB);
  // What a document carries the way the format keeps it: the output paper follows the document paper.
  if (blockA.nOutPaperSize == 356 || blockA.nOutPaperSize == 357) blockA.sizOutPaper = blockA.sizPaper;
  // This field is expected as 0 on B whatever A holds, and the handle is B's own, so neither may
  // count as a difference. The checksum is computed last, over the adjusted block.
  blockA.bPPTRmvWhiteBkg = 0;
  blockA.hPrinter = blockB.hPrinter;
  UpdateOEMDevChecksum(&blockA);
  EXPECT_EQ(FirstDifference(&blockA, &blockB, sizeof(OEMDEV)), -1) << "the user DEVMODE's block";
  EXPECT_EQ(blockB.nCopies, 7);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(dmB.data())->dmCopies, 7) << "public fields follow the block";
  auto *list = qv::stores::ReadInterSheetList(u"Printer B", kDriver, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::u16string(list->name), u"Chapters");
  EXPECT_EQ(list->page_count, 1u);
  EXPECT_EQ(list->tab_settings[0], 9);
  qv::stores::FreeInterSheetList(list);
  EXPECT_EQ(PrinterData(u"Printer B", u"CustomPaperData"), PrinterData(u"Printer A", u"CustomPaperData"));
  HANDLE b = Open(u"Printer B");
  qv::stores::WatermarkRecord *pub = nullptr;
  EXPECT_EQ(qv::stores::ReadPublicWatermarks(b, &pub), 1u) << "an administrator's import takes the public list";
  if (pub) {
    EXPECT_STREQ(pub[0].szKey, "WM_Draft");
  }
  LocalFree(pub);
  // The printer's default DEVMODE is the imported one too.
  DWORD needed = 0;
  GetPrinterW(b, 8, nullptr, 0, &needed);
  std::vector<BYTE> level8(needed);
  ASSERT_TRUE(GetPrinterW(b, 8, level8.data(), needed, &needed));
  auto *def = reinterpret_cast<PRINTER_INFO_8W *>(level8.data())->pDevMode;
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(reinterpret_cast<DriverDevMode *>(def)->block.nCopies, 7);
  ClosePrinter(b);
}

// Runs the import between two SetAdmin calls and checks both halves: the user's DEVMODE takes the
// 5 copies, while the shared watermark, the printer's default DEVMODE and the custom papers do not
// arrive.
TEST_F(SettingsTransfer, ANonAdministratorsImportWritesOnlyTheUsersParts) {
  ChangeUserBlock(u"Printer A", [](OEMDEV &b) { b.nCopies = 5; });
  qv::stores::WatermarkRecord mark{};
  std::strcpy(mark.szKey, "WM_Shared");
  ASSERT_TRUE(qv::stores::WritePublicWatermarks(u"Printer A", &mark, 1));
  fs::path file = File("a.ini");
  ASSERT_EQ(Export("Printer A", file), 0u);
  std::vector<BYTE> customBefore = PrinterData(u"Printer B", u"CustomPaperData");
  SetAdmin(false);
  ASSERT_EQ(Import("Printer B", file), 0u);
  std::vector<BYTE> dmB = StoredDevMode(u"Printer B", 9);
  ASSERT_EQ(dmB.size(), kDriverDevModeSize);
  EXPECT_EQ(Block(dmB).nCopies, 5);
  SetAdmin(true);
  HANDLE b = Open(u"Printer B");
  qv::stores::WatermarkRecord *pub = nullptr;
  DWORD count = qv::stores::ReadPublicWatermarks(b, &pub);
  for (DWORD i = 0; i < count; ++i) EXPECT_STRNE(pub[i].szKey, "WM_Shared");
  LocalFree(pub);
  DWORD needed = 0;
  GetPrinterW(b, 8, nullptr, 0, &needed);
  std::vector<BYTE> level8(needed);
  ASSERT_TRUE(GetPrinterW(b, 8, level8.data(), needed, &needed));
  if (auto *def = reinterpret_cast<PRINTER_INFO_8W *>(level8.data())->pDevMode) {
    EXPECT_NE(reinterpret_cast<DriverDevMode *>(def)->block.nCopies, 5) << "the printer's default is untouched";
  }
  ClosePrinter(b);
  EXPECT_EQ(PrinterData(u"Printer B", u"CustomPaperData"), customBefore);
}

// Damaged and foreign files: each is refused with its code and printer B keeps its DEVMODE and lists.
TEST_F(SettingsTransfer, DamagedAndForeignFilesAreRefusedAndChangeNothing) {
  // make builds the file when its case runs, so each import meets a file made just before it; code
  // is the result the import must return.
  struct Case {
    const char *what;
    std::function<fs::path()> make;
    DWORD code;
  };
  // Binary mode keeps the line ends as given, and the temporary stream is closed at the end of the
  // statement, so the file is complete when its path is returned.
  auto raw = [this](const char *name, const std::string &bytes) {
    fs::path f = File(name);
    std::ofstream(f, std::ios::binary) << bytes;
    return f;
  };
  // Starts from a good export and changes one key, so the result can be put down to that key
  // alone.
  auto edited = [this](const char *name, const char16_t *section, const char16_t *key, const char16_t *value) {
    return EditedExport(name, [=](IniDoc *doc) { ASSERT_TRUE(IniDocSetRaw(doc, section, key, value)); });
  };
  // Values that printer B must not show afterwards: an import that got through would bring 9
  // copies and a list named "FromA".
  ChangeUserBlock(u"Printer A", [](OEMDEV &b) { b.nCopies = 9; });
  PutInterSheetList(u"Printer A", u"FromA");
  // 7 stands for a file that cannot be read or whose counts are out of range, 10 for another
  // model, 11 for another language, 13 for text without the expected header or of another format.
  // The binary case passes its length, 10, because the string begins with a zero byte and would
  // otherwise be empty. 2147483648 is one more than a signed 32-bit number holds.
  const std::vector<Case> cases = {
      {"a missing file", [this] { return File("missing.ini"); }, 7},
      {"an empty file", [&] { return raw("empty.ini", ""); }, 7},
      {"a folder", [this] { return File(""); }, 7},
      {"binary bytes", [&] { return raw("binary.ini", std::string("\x00\x01\x02garbage", 10)); }, 7},
      {"text that is no settings file", [&] { return raw("text.ini", "hello\r\nworld\r\n"); }, 13},
      {"another driver", [&] { return edited("model.ini", u"DriverInfo", u"model", u"\"QV RXT999\""); }, 10},
      {"another language", [&] { return edited("lang.ini", u"DriverInfo", u"language", u"\"JA\""); }, 11},
      {"format 2", [&] { return edited("format.ini", u"DriverInfo", u"versionnum", u"2"); }, 13},
      {"10,000 watermarks", [&] { return edited("wm.ini", u"Watermark_Private", u"WMInfoCnt", u"10000"); }, 7},
      {"a count of 2^31", [&] { return edited("forms.ini", u"Overlay", u"FormListNum", u"2147483648"); }, 7},
      {"a count of -1", [&] { return edited("pages.ini", u"InterSheet1", u"ISPerPageNum", u"-1"); }, 7},
  };
  std::vector<BYTE> user = StoredDevMode(u"Printer B", 9), printer = StoredDevMode(u"Printer B", 8);
  for (const auto &c : cases) {
    fs::path file = c.make();
    EXPECT_EQ(Import("Printer B", file), c.code) << c.what;
    EXPECT_EQ(StoredDevMode(u"Printer B", 9), user) << c.what;
    EXPECT_EQ(StoredDevMode(u"Printer B", 8), printer) << c.what;
    auto *list = qv::stores::ReadInterSheetList(u"Printer B", kDriver, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->name[0], 0) << c.what;
    qv::stores::FreeInterSheetList(list);
  }
  EXPECT_STREQ(message_(10), "The settings file is for another driver.");
  EXPECT_STREQ(message_(7), "The settings file could not be read.");
  // A code without a text, and a negative one too, gives the general message instead of a null
  // pointer.
  EXPECT_STREQ(message_(12), "An unknown error occurred.") << "a code without text";
  EXPECT_STREQ(message_(16), "An unknown error occurred.");
  EXPECT_STREQ(message_(-1), "An unknown error occurred.");
}

TEST_F(SettingsTransfer, AnAdministratorsImportNeedsStoredDeviceSettings) {
  qvprint::Options o;
  o.driver_folder = qvtest::driver_dir();
  o.root = qvtest::root();
  o.printer = u"Printer C";
  ASSERT_TRUE(qvprint::ensure_printer(o));
  // The printer's set-up stored its device settings: take them away again.
  HANDLE h = Open(u"Printer C");
  for (std::u16string value : {u"Private DevMode01", u"Private DevMode02"}) DeletePrinterDataW(h, value.data());
  ClosePrinter(h);
  fs::path file = File("a.ini");
  ASSERT_EQ(Export("Printer A", file), 0u);
  std::vector<BYTE> before = StoredDevMode(u"Printer C", 9);
  EXPECT_EQ(Import("Printer C", file), 5u);
  EXPECT_EQ(StoredDevMode(u"Printer C", 9), before) << "the DEVMODE is written last";
  EXPECT_EQ(std::string(message_(5)), "The device settings could not be imported.");
}

TEST_F(SettingsTransfer, ImportedCountsIndexesAndDivisorsAreBroughtIntoRange) {
  // Each value lies outside what the block allows. Unlike the list counts that make a file be
  // refused with 7, these are corrected and the import returns 0: nScale 0 ends between 25 and
  // 400, nNup 200 becomes 1, nFormListPos 40 becomes -1 and wWmkListPos 300 becomes 0.
  fs::path file = EditedExport("ranges.ini", [](IniDoc *doc) {
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"nScale", 0));
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"nNup", 200));
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"SubFontEntryNum", 1000));
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"nFormListPos", 40));
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"wWmkListPos", 300));
  });
  ASSERT_EQ(Import("Printer B", file), 0u);
  std::vector<BYTE> dm = StoredDevMode(u"Printer B", 9);
  ASSERT_EQ(dm.size(), kDriverDevModeSize);
  const OEMDEV &b = Block(dm);
  EXPECT_GE(b.nScale, 25);
  EXPECT_LE(b.nScale, 400);
  EXPECT_EQ(b.nNup, 1);
  EXPECT_LE(b.SubFontEntryNum, 27);
  EXPECT_EQ(b.nFormListPos, -1);
  EXPECT_EQ(b.wWmkListPos, 0);
  // The corrected block must still pass the block check, so its checksum has to be computed after
  // the corrections.
  EXPECT_EQ(CheckOEMDev({reinterpret_cast<const BYTE *>(&b), sizeof b}, b), OEMDevFault::None);
}

TEST_F(SettingsTransfer, ImportedFormPathsMustBeLocalFormFiles) {
  fs::path forms = qvtest::root() / "drive_c" / "forms";
  fs::create_directories(forms);
  // A zeroed header with the magic, version, header size and name filled in is enough for good.vfo
  // to be taken as a form file.
  qv::stores::FormFileHeader header{};
  std::memcpy(header.magic, "VFO1", 4);
  header.wVersion = 2;
  header.wHeaderSize = 224;
  std::strcpy(header.szFormName, "Letter head");
  std::ofstream(forms / "good.vfo", std::ios::binary).write(reinterpret_cast<const char *>(&header), sizeof header);
  std::ofstream(forms / "text.vfo") << "not a form";
  // The paths are in the document's own escaped form: four backslashes in the source are two in
  // the file and one in the imported path. After the good one come a file that is not there, one
  // without a form header, a server share, a relative path, a folder and a device name.
  fs::path file = EditedExport("forms.ini", [](IniDoc *doc) {
    const char16_t *paths[] = {u"\"C:\\\\forms\\\\good.vfo\"", u"\"C:\\\\forms\\\\missing.vfo\"",
                               u"\"C:\\\\forms\\\\text.vfo\"", u"\"\\\\\\\\server\\\\share\\\\good.vfo\"",
                               u"\"forms\\\\good.vfo\"", u"\"C:\\\\forms\"", u"\"C:\\\\forms\\\\NUL\""};
    ASSERT_TRUE(IniDocSetInt(doc, u"Overlay", u"FormListNum", 7));
    for (int i = 0; i < 7; ++i) {
      std::string key = "Form" + std::to_string(i + 1) + ".szPath";
      ASSERT_TRUE(IniDocSetRaw(doc, u"Overlay", std::u16string(key.begin(), key.end()).c_str(), paths[i]));
    }
  });
  // Unusable entries are dropped and the import still succeeds, so the list ends with the first
  // path alone.
  ASSERT_EQ(Import("Printer B", file), 0u);
  auto *list = qv::stores::OpenFormList(qv::stores::GetCompanyName(), u"Printer B", kDriver);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries.front().path, u"C:\\forms\\good.vfo");
  qv::stores::CloseFormList(list);
}

TEST_F(SettingsTransfer, ExportWritesOnlyPlainFilesAndReplacesTheTarget) {
  fs::path folder = File("folder");
  fs::create_directories(folder);
  // Targets that are not plain files get 8: a folder, a device, a device name that an extension
  // does not change, and a pipe.
  EXPECT_EQ(Export("Printer A", folder), 8u);
  EXPECT_EQ(export_("Printer A", "NUL"), 8u);
  EXPECT_EQ(export_("Printer A", "C:\\settings\\com1.ini"), 8u);
  EXPECT_EQ(export_("Printer A", "\\\\.\\pipe\\settings"), 8u);

  // A link planted at the target is replaced, not written through.
  fs::path victim = File("victim.txt"), target = File("linked.ini");
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, target);
  ASSERT_EQ(Export("Printer A", target), 0u);
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(qvtest::read_file(target).substr(0, 3), "\xEF\xBB\xBF");
  // A failed export leaves the old file whole and no temporary file behind.
  std::string old = qvtest::read_file(target);
  // The printer name is unknown, so the export fails with 1 and the target must keep the bytes of
  // the export before.
  EXPECT_EQ(Export("No Such Printer", target), 1u);
  EXPECT_EQ(qvtest::read_file(target), old);
  // Counts regular files, so the subfolder made above does not add to it: victim.txt and
  // linked.ini make 2. The count holds as long as the folder had no files when the test began.
  int files = 0;
  for (const auto &entry : fs::directory_iterator(File(""))) files += entry.is_regular_file();
  EXPECT_EQ(files, 2) << "only the victim and the export";
}

TEST_F(SettingsTransfer, OverlongArgumentsAreRefusedNotCut) {
  // 261 is one above MAX_PATH, and the path comes to 12 + 250 + 4 = 266 characters. Each argument
  // has its own result: 1 for the printer, 8 for an export's file and 7 for an import's. The null
  // pointers tried below get the same codes as overlong text.
  std::string longName(261, 'P');
  std::string longPath = "C:\\settings\\" + std::string(250, 'f') + ".ini";
  EXPECT_EQ(export_(longName.c_str(), "C:\\settings\\a.ini"), 1u);
  EXPECT_EQ(export_("Printer A", longPath.c_str()), 8u);
  EXPECT_EQ(import_("Printer A", longPath.c_str()), 7u);
  EXPECT_EQ(export_(nullptr, "C:\\settings\\a.ini"), 1u);
  EXPECT_EQ(import_("Printer A", nullptr), 7u);
  EXPECT_FALSE(fs::exists(File(std::string(250, 'f').c_str())));
}

TEST_F(SettingsTransfer, DefaultSettingStoresTheBlockOptionsAndDocument) {
  // The easy-set state and name are given values here so the test can see them cleared in the
  // stored default, while the 4 copies are kept.
  ChangeUserBlock(u"Printer A", [](OEMDEV &b) {
    b.nCopies = 4;
    b.nEasySetState = 2;
    b.szEasySetName[0] = u'X';
  });
  fs::path file = File("a.ini");
  ASSERT_EQ(Export("Printer A", file), 0u);
  ASSERT_EQ(defaults_("Printer B", Narrow(Win(file)).c_str()), 0u);
  std::vector<BYTE> block = PrinterData(u"Printer B", u"DefaultOEMDEV");
  ASSERT_EQ(block.size(), sizeof(OEMDEV));
  const auto *b = reinterpret_cast<const OEMDEV *>(block.data());
  EXPECT_EQ(b->nCopies, 4);
  EXPECT_EQ(b->nEasySetState, 0);
  EXPECT_EQ(b->szEasySetName[0], 0);
  EXPECT_EQ(CheckOEMDev({block.data(), block.size()}, *b), OEMDevFault::None) << "checksummed";
  EXPECT_EQ(PrinterData(u"Printer B", u"DefaultDevOption").size(), sizeof(DeviceOptionBlock));
  // The third value is the whole document as text, so it is compared with the file loaded and
  // turned back into text, over the length IniDocToText reports.
  IniDoc *doc = IniDocLoadFile(Win(file).c_str());
  DWORD bytes = 0;
  WCHAR *text = IniDocToText(doc, &bytes);
  std::vector<BYTE> stored = PrinterData(u"Printer B", u"DefaultEasySet");
  EXPECT_EQ(stored, std::vector<BYTE>(reinterpret_cast<BYTE *>(text), reinterpret_cast<BYTE *>(text) + bytes));
  LocalFree(text);
  IniDocFree(doc);

  fs::path foreign = EditedExport("foreign.ini", [](IniDoc *d) {
    ASSERT_TRUE(IniDocSetRaw(d, u"DriverInfo", u"model", u"\"Other\""));
  });
  ChangeUserBlock(u"Printer A", [](OEMDEV &x) { x.nCopies = 8; });
  EXPECT_EQ(defaults_("Printer B", Narrow(Win(foreign)).c_str()), 10u);
  EXPECT_EQ(reinterpret_cast<const OEMDEV *>(PrinterData(u"Printer B", u"DefaultOEMDEV").data())->nCopies, 4);
  SetAdmin(false);
  EXPECT_EQ(defaults_("Printer B", Narrow(Win(file)).c_str()), 1u) << "administrators only";
}

TEST_F(SettingsTransfer, FixSettingStoresAtMostFourEntries) {
  fs::path file = File("fix.ini");
  // Traces to four entries: SelectColor fills two, its own and SelectColor_RB, the key without a
  // value is passed over, OutputMethod is the third and Third the fourth, which leaves no room for
  // Fifth.
  std::ofstream(file) << "[FixSetting]\r\nSelectColor=Grayscale\r\nEmpty=\r\nOutputMethod=OutputStore\r\n"
                         "Third=3\r\nFifth=5\r\n";
  ASSERT_EQ(fixed_("Printer B", Narrow(Win(file)).c_str()), 0u);
  std::vector<BYTE> data = PrinterData(u"Printer B", u"DD-FixSetting");
  // 260 bytes are the 4 of dwCount and four entries of 64; in each, the value starts 32 bytes
  // after the name.
  ASSERT_EQ(data.size(), 260u);
  const auto *fix = reinterpret_cast<const FixSettingData *>(data.data());
  EXPECT_EQ(fix->dwCount, 4u);
  const char *expected[4][2] = {{"SelectColor", "Grayscale"}, {"SelectColor_RB", "Grayscale"},
                                {"OutputMethod", "OutputStore"}, {"Third", "3"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(fix->aszName[i], expected[i][0]);
    EXPECT_STREQ(fix->aszName[i] + 32, expected[i][1]);
  }
  // The fixed settings also reach the user's settings on printer B: Grayscale shows as nColorMode
  // 1 and OutputStore as nOutputMethod 1.
  std::vector<BYTE> dm = UserDevMode(u"Printer B");
  EXPECT_EQ(Block(dm).nColorMode, 1);
  EXPECT_EQ(Block(dm).nOutputMethod, 1);

  // Without a [FixSetting] section the call succeeds and the earlier data stays, so an unrelated
  // file does not clear the fixed settings.
  fs::path none = File("none.ini");
  std::ofstream(none) << "[Other]\r\nSelectColor=FullColor\r\n";
  EXPECT_EQ(fixed_("Printer B", Narrow(Win(none)).c_str()), 0u);
  EXPECT_EQ(PrinterData(u"Printer B", u"DD-FixSetting"), data) << "nothing taken, nothing written";
}

TEST_F(SettingsTransfer, PersonalInfoTakesEachValueItsRuleAllows) {
  struct Case {
    const char *what;
    std::string section;
    DWORD code;
    std::function<void(const OEMDEV &)> check;
  };
  auto wide = [](const OEMDEV &b, const char *field) { return *GetOEMDevWide(b, *ParseOEMDevKey(field)); };
  // The result is 0 when the values were taken and 14 when one was refused; a refused value does
  // not stop the others, as "Desk" beside server setting 21 shows. Server setting 20 is taken,
  // while 21 and 0 leave the 1 set before. "ThirteenChars" has 13 letters, one over the limit. The
  // lower-case key in the second case shows that key names ignore case.
  const std::vector<Case> cases = {
      {"a named recipient and a department",
       "VQUserName=Alice\r\nVQSectionName=Sales\r\nServerSetting=20\r\nSecurePrintId=77\r\n", 0,
       [&](const OEMDEV &b) {
         EXPECT_EQ(b.nUserType, 1);
         EXPECT_EQ(wide(b, "szUserName"), u"Alice");
         EXPECT_EQ(wide(b, "szDepartmentName"), u"Sales");
         EXPECT_EQ(b.nServerSetting, 20);
       }},
      {"the public user", "vqusername=Public\r\n", 0,
       [&](const OEMDEV &b) {
         EXPECT_EQ(b.nUserType, 0);
         EXPECT_EQ(b.bAttestation, 1);
         EXPECT_EQ(wide(b, "szUserName"), u"") << "no name is stored for the public user";
       }},
      {"server setting 21 is refused, the rest taken", "ServerSetting=21\r\nVQSectionName=Desk\r\n", 14,
       [&](const OEMDEV &b) {
         EXPECT_EQ(b.nServerSetting, 1);
         EXPECT_EQ(wide(b, "szDepartmentName"), u"Desk");
       }},
      {"server setting 0", "ServerSetting=0\r\n", 14, [](const OEMDEV &b) { EXPECT_EQ(b.nServerSetting, 1); }},
      {"a department name longer than 12", "VQSectionName=ThirteenChars\r\n", 14,
       [&](const OEMDEV &b) { EXPECT_EQ(wide(b, "szDepartmentName"), u""); }},
  };
  for (const auto &c : cases) {
    fs::path file = File("personal.ini");
    std::ofstream(file, std::ios::binary) << "[PersonalInfo]\r\n" << c.section;
    // Each case starts from the printer's own settings.
    ChangeUserBlock(u"Printer B", [](OEMDEV &b) {
      b.nUserType = 0;
      b.bAttestation = 0;
      b.nServerSetting = 1;
      SetOEMDevWide(b, *ParseOEMDevKey("szUserName"), u"");
      SetOEMDevWide(b, *ParseOEMDevKey("szDepartmentName"), u"");
    });
    EXPECT_EQ(personal_("Printer B", Narrow(Win(file)).c_str()), c.code) << c.what;
    std::vector<BYTE> dm = StoredDevMode(u"Printer B", 9);
    ASSERT_EQ(dm.size(), kDriverDevModeSize) << c.what;
    c.check(Block(dm));
  }
  // The authentication store holds what the render core reads at print time.
  HKEY key = nullptr;
  ASSERT_EQ(qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(kDriver, u"Printer B").c_str(), &key), 0);
  // size goes in as the room in set; the later query passes no buffer and 0, which makes the
  // registry report the length of the value alone.
  DWORD set = 0, size = sizeof set;
  EXPECT_EQ(RegQueryValueExW(key, u"UserAuthSet", nullptr, nullptr, reinterpret_cast<BYTE *>(&set), &size), 0);
  EXPECT_EQ(set, 1u);
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"UserAuth", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 604u);
  RegCloseKey(key);
  EXPECT_EQ(personal_("No Such Printer", "C:\\settings\\personal.ini"), 1u);
}

// The imported passwords are stored as the dialogs store them, code page 1252 whatever the system's page: a
// user key outside ASCII keeps its letters, and a key with a character 1252 lacks is refused, as the dialogs
// refuse it, rather than stored damaged.
TEST_F(SettingsTransfer, PersonalInfoPasswordsAreCodePage1252WhateverTheSystemsPage) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  // A destructor restores the page, so it also happens when an assertion leaves the test early.
  struct RestorePage {
    ~RestorePage() {
      auto s = qv::platform::settings();
      s.ansi_code_page = 1252;
      qv::platform::save_settings(s);
    }
  } restore;
  auto s = qv::platform::settings();
  // With 1251 the byte 0xE4 means one letter in the system's page and another, ä, in 1252, so a
  // conversion through the wrong page shows in the user key.
  s.ansi_code_page = 1251;
  qv::platform::save_settings(s);
  struct Case {
    const char *what;
    std::string section;  // the file's bytes: the user key's line is 1252, the others the system's page
    DWORD code;
    std::u16string user, department;
  } cases[] = {
      {"a user key outside ASCII", "VQUserName=Alice\r\nVQUserKey=p\xe4ss\r\n", 0, u"p\u00e4ss", u""},
      {"a section key", "VQUserName=Alice\r\nVQSectionKey=dp\r\n", 0, u"", u"dp"},
      // 0xE4 is Cyrillic "de" in code page 1251, which 1252 has no form of.
      {"a section key 1252 lacks", "VQUserName=Alice\r\nVQSectionKey=\xe4\r\n", 14, u"", u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = File("personal.ini");
    std::ofstream(file, std::ios::binary) << "[PersonalInfo]\r\n" << c.section;
    // The passwords and their lengths are wiped so that a refused key shows as empty text rather
    // than as the key of the case before.
    ChangeUserBlock(u"Printer B", [](OEMDEV &b) {
      std::memset(b.UserPass, 0, sizeof b.UserPass);
      std::memset(b.DepartmentPass, 0, sizeof b.DepartmentPass);
      b.nUserPassLen = b.nDepartmentPassLen = 0;
    });
    EXPECT_EQ(personal_("Printer B", Narrow(Win(file)).c_str()), c.code);
    std::vector<BYTE> dm = StoredDevMode(u"Printer B", 9);
    ASSERT_EQ(dm.size(), kDriverDevModeSize);
    EXPECT_EQ(StoredPasswordText(nullptr, Block(dm), kUserPassword), c.user);
    EXPECT_EQ(StoredPasswordText(nullptr, Block(dm), kDepartmentPassword), c.department);
  }
}

// ---- The 2012 build on the demo PostScript printer ----------------------------------------------------------

// The 2012 settings library keeps the device options as the printer data "DevOption", writes "LDCol" for the
// plug-ins and marks the imported block so that the next plug-in sheet applies it; a user without administrator
// access writes no printer data.
class PostScriptSettingsTransfer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnsurePrinter(kPrinter));
    settings_ = LoadLibraryW(Win(qvtest::driver_dir() / "QVPDRA1U.DLL").c_str());
    ASSERT_NE(settings_, nullptr) << GetLastError();
    export_ = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(settings_, "SPRINST_SettingExport")));
    import_ = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(settings_, "SPRINST_SettingImport")));
    ASSERT_TRUE(export_ && import_);
    fs::create_directories(qvtest::root() / "drive_c" / "settings");
  }
  void TearDown() override {
    auto s = qv::platform::settings();
    s.is_admin = true;
    qv::platform::save_settings(s);
    if (settings_) FreeLibrary(settings_);
  }
  static HANDLE Open(const char16_t *printer = kPrinter) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all)) {
      EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
    }
    return h;
  }
  static void SetAdmin(bool admin) {
    auto s = qv::platform::settings();
    s.is_admin = admin;
    qv::platform::save_settings(s);
  }
  // Missing and zero-length values both come back as an empty vector. type, when asked for, is set
  // from the size query, so it means something only beside a non-empty result.
  static std::vector<BYTE> Data(const char16_t *value, DWORD *type = nullptr, const char16_t *printer = kPrinter) {
    HANDLE h = Open(printer);
    DWORD t = 0, needed = 0;
    std::vector<BYTE> data;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(value), &t, nullptr, 0, &needed) == ERROR_MORE_DATA && needed) {
      data.resize(needed);
      GetPrinterDataW(h, const_cast<LPWSTR>(value), &t, data.data(), needed, &needed);
    }
    if (type) *type = t;
    ClosePrinter(h);
    return data;
  }
  static void Remove(const char16_t *value) {
    HANDLE h = Open();
    DeletePrinterDataW(h, const_cast<LPWSTR>(value));
    ClosePrinter(h);
  }
  // The DEVMODE a printer keeps at `level`, whole; empty when it keeps none.
  static std::vector<BYTE> StoredDevModeBytes(DWORD level, const char16_t *printer) {
    HANDLE h = Open(printer);
    DWORD needed = 0;
    GetPrinterW(h, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1), out;
    if (needed && GetPrinterW(h, level, buffer.data(), needed, &needed))
      if (const DEVMODEW *dm = reinterpret_cast<PRINTER_INFO_9W *>(buffer.data())->pDevMode) {
        const BYTE *bytes = reinterpret_cast<const BYTE *>(dm);
        out.assign(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
      }
    ClosePrinter(h);
    return out;
  }
  // A copy of the private block in that DEVMODE (zero when there is none).
  static OEMDEV StoredBlock(DWORD level, const char16_t *printer) {
    OEMDEV block{};
    const std::vector<BYTE> dm = StoredDevModeBytes(level, printer);
    if (dm.size() >= sizeof(DEVMODEW)) {
      // The driver's private bytes begin after dmSize, not after the compiled size of DEVMODEW,
      // because the record itself states the length of its public part.
      const auto *head = reinterpret_cast<const DEVMODEW *>(dm.data());
      const BYTE *extra = dm.data() + head->dmSize;
      // The block's place among the private bytes is searched for, not assumed, and it is copied
      // only if it fits whole; otherwise the zero block is returned.
      if (auto at = FindOEMDevOffset({extra, head->dmDriverExtra}); at && *at + sizeof block <= head->dmDriverExtra)
        std::memcpy(&block, extra + *at, sizeof block);
    }
    return block;
  }
  // The auto-apply mark of the plug-in's block in the DEVMODE the printer keeps at `level` (9 the user's);
  // all ones when it keeps none.
  static uint32_t Mark(DWORD level, const char16_t *printer = kPrinter) {
    const std::vector<BYTE> dm = StoredDevModeBytes(level, printer);
    // All ones differs from both 0 and 1, so a printer without a DEVMODE or without a block cannot
    // pass for one that is unmarked or marked.
    uint32_t mark = 0xFFFFFFFF;
    if (dm.size() >= sizeof(DEVMODEW)) {
      const auto *head = reinterpret_cast<const DEVMODEW *>(dm.data());
      const BYTE *extra = dm.data() + head->dmSize;
      if (auto at = FindOEMDevOffset({extra, head->dmDriverExtra})) std::memcpy(&mark, extra + *at + 44, sizeof mark);
    }
    return mark;
  }
  fs::path File(const char *name) { return qvtest::root() / "drive_c" / "settings" / name; }
  // The overload of Narrow for const char * returns its argument as it is. The string made for the
  // file lives until the end of the full expression, so its pointer is good during the call.
  DWORD Export(const fs::path &file) { return export_(Narrow(kPrinterNarrow), Narrow(Win(file)).c_str()); }
  DWORD Import(const fs::path &file) { return import_(Narrow(kPrinterNarrow), Narrow(Win(file)).c_str()); }
  static const char *Narrow(const char *s) { return s; }
  static std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

  static constexpr const char16_t *kPrinter = u"QV RXT410 PS";
  static constexpr const char *kPrinterNarrow = "QV RXT410 PS";
  HMODULE settings_ = nullptr;
  Transfer export_ = nullptr, import_ = nullptr;
};

TEST_F(PostScriptSettingsTransfer, DevOptionLdColAndTheAutoApplyMark) {
  const fs::path file = File("ps.ini");
  // Without "DevOption" the export takes the default device options.
  Remove(u"DevOption");
  ASSERT_EQ(Export(file), 0u);
  struct Case {
    const char *name;
    bool admin;
  };
  for (const Case c : {Case{"administrator", true}, Case{"user", false}}) {
    SCOPED_TRACE(c.name);
    // Each round clears both values with administrator rights and then switches to the rights
    // under test, so what is found afterwards was written by this round's import.
    SetAdmin(true);
    Remove(u"DevOption");
    Remove(u"LDCol");
    SetAdmin(c.admin);
    ASSERT_EQ(Import(file), 0u);
    DWORD type = 0;
    const std::vector<BYTE> options = Data(u"DevOption", &type);
    EXPECT_EQ(options.size(), c.admin ? sizeof(DeviceOptionBlock) : 0u);
    if (c.admin) {
      EXPECT_EQ(type, DWORD(REG_BINARY));
    }
    const std::vector<BYTE> collate = Data(u"LDCol", &type);
    EXPECT_EQ(collate.size(), c.admin ? 4u : 0u);
    if (c.admin) {
      EXPECT_EQ(type, DWORD(REG_DWORD));
    }
    EXPECT_EQ(Mark(9), 1u) << "the user's DEVMODE carries the mark";
    // The mark is no key of the document: an export of the marked block carries none.
    ASSERT_EQ(Export(File("again.ini")), 0u);
    const std::string again = qvtest::read_file(File("again.ini"));
    EXPECT_FALSE(again.empty());
  }
  // A stored "DevOption" longer than the block is refused (result 4), not cut.
  SetAdmin(true);
  HANDLE h = Open();
  // Eight bytes too many: a copy limited to the block's size would succeed here, and the 4 shows
  // that the length is checked.
  std::vector<BYTE> big(sizeof(DeviceOptionBlock) + 8, 0);
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, big.data(), DWORD(big.size())),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(h);
  EXPECT_EQ(Export(File("big.ini")), 4u);
}

// Each build's import as administrator on a printer of its generation: only the 2012 build stores the device
// options as "DevOption", writes "LDCol" by the model's collate rule (the demo collates with a hard disk) and
// marks the DEVMODE for the plug-in's next sheet.
TEST_F(PostScriptSettingsTransfer, WhatEachBuildsImportStores) {
  ASSERT_NO_FATAL_FAILURE(EnsurePrinter(u"Printer A"));
  {
    // The 2016 import as administrator writes into the stored device settings.
    HANDLE h = Open(u"Printer A");
    DeviceSettingsBlock settings{};
    ASSERT_EQ(ReadStoredDeviceOptions(h, &settings.Options), 0u);
    ASSERT_TRUE(WriteDeviceSettingsData(h, &settings));
    ClosePrinter(h);
  }
  struct Build {
    const char *library;
    const char16_t *printer;
  };
  // The position in this array is the index into the two-element arrays of each case: 0 for
  // QVPDRJ1U.DLL, 1 for QVPDRA1U.DLL.
  const Build builds[2] = {{"QVPDRJ1U.DLL", u"Printer A"}, {"QVPDRA1U.DLL", kPrinter}};
  struct Case {
    const char *name;
    LONG hardDisk;  // the document's selection for the first installed option, "OpHDD"
    size_t optionBytes[2];
    long collate[2];  // -1: no "LDCol"
    uint32_t mark[2];
  };
  // For the second library, selection 1 stores the option block and "LDCol" 1, and selection 0 a
  // block of the same size with "LDCol" 0. The first library stores neither value in either case.
  const Case cases[] = {
      {"with a hard disk", 1, {0, sizeof(DeviceOptionBlock)}, {-1, 1}, {0, 1}},
      {"without one", 0, {0, sizeof(DeviceOptionBlock)}, {-1, 0}, {0, 1}},
  };
  for (int b = 0; b < 2; ++b) {
    HMODULE lib = LoadLibraryW(Win(qvtest::driver_dir() / builds[b].library).c_str());
    ASSERT_NE(lib, nullptr) << builds[b].library;
    auto exporter = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(lib, "SPRINST_SettingExport")));
    auto importer = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(lib, "SPRINST_SettingImport")));
    ASSERT_TRUE(exporter && importer);
    const std::string printer = Narrow(std::u16string(builds[b].printer));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(builds[b].library) + " " + c.name);
      const fs::path file = File("generations.ini");
      ASSERT_EQ(exporter(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
      IniDoc *doc = IniDocLoadFile(Win(file).c_str());
      ASSERT_NE(doc, nullptr);
      // The document numbers options from 1 and the block from 0, so Option1 is read back as
      // Option[0] below.
      ASSERT_TRUE(IniDocSetInt(doc, u"DeviceOption", u"Option1", c.hardDisk));
      ASSERT_TRUE(IniDocSaveFile(doc, Win(file).c_str()));
      IniDocFree(doc);
      // Both values are removed between export and import, so what is there afterwards comes from
      // this import and not from an earlier case.
      for (const char16_t *value : {u"DevOption", u"LDCol"}) {
        HANDLE h = Open(builds[b].printer);
        DeletePrinterDataW(h, const_cast<LPWSTR>(value));
        ClosePrinter(h);
      }
      ASSERT_EQ(importer(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
      const std::vector<BYTE> options = Data(u"DevOption", nullptr, builds[b].printer);
      EXPECT_EQ(options.size(), c.optionBytes[b]);
      if (options.size() == sizeof(DeviceOptionBlock)) {
        EXPECT_EQ(reinterpret_cast<const DeviceOptionBlock *>(options.data())->Option[0], DWORD(c.hardDisk));
      }
      const std::vector<BYTE> collate = Data(u"LDCol", nullptr, builds[b].printer);
      long value = -1;
      if (collate.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, collate.data(), 4);
        value = long(v);
      }
      EXPECT_EQ(value, c.collate[b]);
      EXPECT_EQ(Mark(9, builds[b].printer), c.mark[b]);
      // The custom papers are the printer's in both builds.
      EXPECT_EQ(Data(u"CustomPaperData", nullptr, builds[b].printer).size(), 682u);
    }
    FreeLibrary(lib);
  }
}

// An import by a user without administrator access, in each build on a printer of its generation: the user's
// DEVMODE takes the document (and in the 2012 build the auto-apply mark); the printer's data ("DevOption",
// "CustomPaperData", "LDCol", the 2016 device settings), its default DEVMODE and its shared watermarks stay
// byte for byte as they were, even though the document changes the device options.
TEST_F(PostScriptSettingsTransfer, AUsersImportStoresOnlyTheUsersParts) {
  ASSERT_NO_FATAL_FAILURE(EnsurePrinter(u"Printer A"));
  struct Build {
    const char *library;
    const char16_t *printer;
    uint32_t mark;
  };
  const Build builds[2] = {{"QVPDRJ1U.DLL", u"Printer A", 0}, {"QVPDRA1U.DLL", kPrinter, 1}};
  // These are compared as raw bytes before and after. A value one build does not store gives an
  // empty vector both times, so the check also shows that the import does not create it.
  const char16_t *kPrinterValues[] = {u"DevOption", u"CustomPaperData", u"LDCol", u"Private DevMode01",
                                      u"Private DevMode02"};
  for (const Build &b : builds) {
    SCOPED_TRACE(b.library);
    SetAdmin(true);
    HMODULE lib = LoadLibraryW(Win(qvtest::driver_dir() / b.library).c_str());
    ASSERT_NE(lib, nullptr);
    auto exporter = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(lib, "SPRINST_SettingExport")));
    auto importer = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(lib, "SPRINST_SettingImport")));
    ASSERT_TRUE(exporter && importer);
    const std::string printer = Narrow(std::u16string(b.printer));
    const fs::path file = File("user.ini");
    // An administrator's import gives the printer a default DEVMODE; then the printer's data as an administrator
    // left it: device options with a hard disk, a collate value, the 2016 device settings, one shared watermark.
    ASSERT_EQ(exporter(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
    ASSERT_EQ(importer(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
    {
      HANDLE h = Open(b.printer);
      DeviceSettingsBlock settings{};
      ASSERT_EQ(ReadStoredDeviceOptions(h, &settings.Options), 0u);
      // The printer holds 1 for the first option while the document is set to 0 further down, so
      // an import that wrote the options would change the bytes.
      settings.Options.Option[0] = 1;
      // mark also tells the builds apart: with 1 the options are stored as "DevOption" beside
      // "LDCol", with 0 in the device settings.
      if (b.mark) {
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"DevOption"), REG_BINARY,
                                  reinterpret_cast<BYTE *>(&settings.Options), sizeof settings.Options),
                  DWORD(ERROR_SUCCESS));
        // ComputeLdColValue gives 0 or 1 in the cases tested at the end, so a rewrite with such a
        // value would show against the 7.
        DWORD collate = 7;
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"LDCol"), REG_DWORD, reinterpret_cast<BYTE *>(&collate), 4),
                  DWORD(ERROR_SUCCESS));
      } else {
        ASSERT_TRUE(WriteDeviceSettingsData(h, &settings));
      }
      ClosePrinter(h);
      qv::stores::WatermarkRecord mark{};
      std::strcpy(mark.szKey, "WM_Kept");
      ASSERT_TRUE(qv::stores::WritePublicWatermarks(b.printer, &mark, 1));
    }
    ASSERT_EQ(exporter(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
    IniDoc *doc = IniDocLoadFile(Win(file).c_str());
    ASSERT_NE(doc, nullptr);
    // Picks a number the user's DEVMODE does not hold, 5 if it holds 6 and otherwise 6, so the
    // later match has to come from this import.
    const LONG copies = StoredBlock(9, b.printer).nCopies == 6 ? 5 : 6;
    ASSERT_TRUE(IniDocSetInt(doc, u"OEMDEV", u"nCopies", copies));
    ASSERT_TRUE(IniDocSetInt(doc, u"DeviceOption", u"Option1", 0));
    ASSERT_TRUE(IniDocSaveFile(doc, Win(file).c_str()));
    IniDocFree(doc);

    std::vector<std::vector<BYTE>> dataBefore;
    for (const char16_t *value : kPrinterValues) dataBefore.push_back(Data(value, nullptr, b.printer));
    const std::vector<BYTE> defaultBefore = StoredDevModeBytes(8, b.printer);
    const uint32_t defaultMarkBefore = Mark(8, b.printer);
    // Two empty vectors would compare equal, so the printer's default must exist for the later
    // comparison to mean anything.
    ASSERT_FALSE(defaultBefore.empty());

    SetAdmin(false);
    EXPECT_EQ(importer(printer.c_str(), Narrow(Win(file)).c_str()), 0u);
    SetAdmin(true);

    EXPECT_EQ(StoredBlock(9, b.printer).nCopies, copies) << "the user's DEVMODE takes the document";
    EXPECT_EQ(Mark(9, b.printer), b.mark);
    EXPECT_EQ(StoredDevModeBytes(8, b.printer), defaultBefore) << "the printer's default is untouched";
    EXPECT_EQ(Mark(8, b.printer), defaultMarkBefore);
    for (size_t i = 0; i < std::size(kPrinterValues); ++i)
      EXPECT_EQ(Data(kPrinterValues[i], nullptr, b.printer), dataBefore[i]) << Narrow(std::u16string(kPrinterValues[i]));
    HANDLE h = Open(b.printer);
    qv::stores::WatermarkRecord *pub = nullptr;
    const DWORD count = qv::stores::ReadPublicWatermarks(h, &pub);
    ClosePrinter(h);
    // The count is asserted because the first record is read next; 1 also rules out a second
    // watermark from the document.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(pub[0].szKey, "WM_Kept");
    LocalFree(pub);
    FreeLibrary(lib);
  }
}

// The user's printer-resident profile lists are no part of a settings document: an import leaves them, and one
// that fails (the device options refused, result 5, or the DEVMODE not stored, result 3) leaves them and writes
// nothing after the failed step.
TEST_F(PostScriptSettingsTransfer, ImportsKeepTheProfileListsAndStopAtTheFailedWrite) {
  const fs::path file = File("ps.ini");
  ASSERT_EQ(Export(file), 0u);
  using qv::stores::ResidentList;
  using qv::stores::ResidentProfileRecord;
  const ResidentList kinds[] = {ResidentList::kRgbSource, ResidentList::kSimulation, ResidentList::kDestination};
  // Joins the names of one list with semicolons, in stored order, so one comparison covers count,
  // order and text. The buffer comes from the read and is released here.
  auto stored = [&](ResidentList kind) {
    HANDLE h = Open();
    void *buffer = nullptr;
    DWORD count = 0;
    qv::stores::ReadResidentProfiles(h, kind, &buffer, &count);
    ClosePrinter(h);
    std::u16string names;
    for (DWORD i = 0; buffer && i < count; ++i)
      names += std::u16string(static_cast<ResidentProfileRecord *>(buffer)[i].szProfileName) + u";";
    if (buffer) LocalFree(buffer);
    return names;
  };
  {
    HANDLE h = Open();
    ResidentProfileRecord records[2] = {};
    std::char_traits<char16_t>::copy(records[0].szProfileName, u"Office RGB", 10);
    std::char_traits<char16_t>::copy(records[1].szProfileName, u"Press CMYK", 10);
    for (ResidentList kind : kinds) qv::stores::WriteResidentProfiles(h, kind, records, 2);
    ClosePrinter(h);
  }
  const std::u16string kept = u"Office RGB;Press CMYK;";
  struct Case {
    const char *name;
    bool refuseOptions, refuseUserDevMode;
    DWORD result;
    bool optionsWritten, marked;
  };
  // The table follows the order of the writes: refusing "DevOption" leaves "LDCol", the custom
  // papers and the mark unwritten, while refusing the DEVMODE finds all three pieces of printer
  // data already stored. "stored" has to come last, because it marks the DEVMODE and the cases
  // before it start from an unmarked one.
  const Case cases[] = {
      {"\"DevOption\" refused", true, false, 5, false, false},
      {"the user's DEVMODE refused", false, true, 3, true, false},
      {"stored", false, false, 0, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetAdmin(true);
    Remove(u"DevOption");
    Remove(u"LDCol");
    Remove(u"CustomPaperData");
    // A code of 0 lifts the refusal, so each case sets both switches and none inherits the setting
    // of the last.
    qv::spooler::refuse_printer_data(kPrinter, u"DevOption", c.refuseOptions ? ERROR_ACCESS_DENIED : 0);
    qv::spooler::refuse_set_printer(kPrinter, 9, c.refuseUserDevMode ? ERROR_DISK_FULL : 0);
    const uint32_t markBefore = Mark(9);
    if (!c.marked) {
      EXPECT_NE(markBefore, 1u) << "an earlier import marked the DEVMODE";
    }
    EXPECT_EQ(Import(file), c.result);
    qv::spooler::refuse_printer_data(kPrinter, u"DevOption", 0);
    qv::spooler::refuse_set_printer(kPrinter, 9, 0);
    EXPECT_EQ(Data(u"DevOption").size(), c.optionsWritten ? sizeof(DeviceOptionBlock) : 0u);
    EXPECT_EQ(Data(u"LDCol").size(), c.optionsWritten ? 4u : 0u);
    EXPECT_EQ(Data(u"CustomPaperData").size(), c.optionsWritten ? 682u : 0u);
    EXPECT_EQ(Mark(9), c.marked ? 1u : markBefore);
    for (ResidentList kind : kinds) EXPECT_EQ(stored(kind), kept) << int(kind);
  }
}

// The rule for "LDCol": the model's collate row 1 and the storage the device options select.
TEST(LdColValue, CollateModeAndStorage) {
  OptionItem storage[3] = {}, card[3] = {};
  // Copies at most one byte less than the field; the arrays are zeroed, so the last byte stays a
  // terminator.
  auto key = [](auto &row, const char *k) { std::strncpy(row.head.szKey, k, sizeof row.head.szKey - 1); };
  // Within an option the block's number picks the row: 0 the Dis entry, 1 the Ena entry. nIndex
  // says which element of block.Option holds that number.
  key(storage[0], "DisOpHDD"), key(storage[1], "EnaOpHDD");
  key(card[0], "DisOpMemoryCard1"), key(card[1], "EnaOpMemoryCard1COK");
  DeviceOptionFeature options[3] = {};
  std::strcpy(options[0].szKey, "OpHDD"), options[0].nIndex = 0, options[0].pValues = storage;
  std::strcpy(options[1].szKey, "OpMemoryCard1"), options[1].nIndex = 1, options[1].pValues = card;
  CollateItem rows[3] = {};
  ModelInfo model{};
  model.pCollate = rows;
  struct Case {
    const char *name;
    LONG id, mode;
    DWORD hdd, card;
    DWORD count;  // options the block holds
    DWORD expected;
  };
  // Mode -1 gives 1 even without storage. Mode 1 gives 1 if the hard disk or the card is selected,
  // and with a count of 0 a selected disk is not seen. Mode 2 gives 0, and so does a table whose
  // row is numbered 2, as the value is taken from row 1.
  const Case cases[] = {
      {"mode -1 whatever the options say", 1, -1, 0, 0, 2, 1},
      {"mode 1 with the hard disk", 1, 1, 1, 0, 2, 1},
      {"mode 1 with the memory card", 1, 1, 0, 1, 2, 1},
      {"mode 1 without storage", 1, 1, 0, 0, 2, 0},
      {"mode 1, the hard disk beyond the block's options", 1, 1, 1, 0, 0, 0},
      {"another mode", 1, 2, 1, 1, 2, 0},
      {"no row 1", 2, -1, 1, 1, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    key(rows[0], "CollateOn");
    rows[0].head.nValue = c.id, rows[0].nExtra = c.mode;
    DeviceOptionBlock block{};
    block.OptionCount = c.count, block.Option[0] = c.hdd, block.Option[1] = c.card;
    EXPECT_EQ(ComputeLdColValue(&model, options, TRUE, &block), c.expected);
  }
}

}  // namespace settings_io_test

// Driver installation from printer INFs: the parse as a table over small INFs (decorations per column, model
// scoring, install-section forms, defaults, monitor forms, DriverVer, profiles and dependent files by
// DestinationDirs, the refused inputs), then the demo driver from the media's INF through the driver store,
// and failures that leave the spooler and the driver folders as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo_media.h"
#include "os_version.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"
#include "setuplib/lt_copy_files.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_state.h"
#include "qv/ui_test.h"

namespace inf_install_test {

namespace fs = std::filesystem;

// Parent folders are made first because a stream cannot create them. Binary mode keeps the "\n"
// line ends as given, and an existing file of the same name is replaced.
void write_file(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

// Splits a list of strings that each end in a NUL, with an empty string closing the list:
// "A.DLL\0B.DLL\0\0" gives A.DLL and B.DLL. The step is the length of the entry just added plus
// its NUL, so the body must add before the loop advances. A null pointer gives an empty vector.
std::vector<std::string> multi(const char *p) {
  std::vector<std::string> out;
  for (; p && *p; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

// Building a std::string from a null pointer is undefined, so a field the parse left out becomes a
// text that a table row can expect, as DefaultsWithoutKeys does for the monitor.
std::string str(const char *s) { return s ? s : "(none)"; }

// Ends while still inside [Version], so a body that starts with a DriverVer line adds it to that
// section. Bodies without such a line open their own section first.
constexpr const char *kHeader = "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n";

struct ParseCase {
  const char *name;
  std::string body;  // after [Version]
  LONG column = 9;
  LONG port = 4;
  // What the record must show; an empty map means the parse fails.
  std::map<std::string, std::string> expect;
};

// Flattens the record to text so that a row can name only the fields it is about. Each list entry
// is followed by a semicolon, so two files read "A.DLL;B.DLL;", and a null or empty list reads as
// an empty string.
std::map<std::string, std::string> fields_of(const DriverData &d) {
  std::map<std::string, std::string> m;
  m["mfg"] = str(d.MfgSection);
  m["model"] = str(d.ModelName);
  m["hwid"] = str(d.HardwareId);
  m["install"] = str(d.InstallSection);
  m["driver"] = str(d.DriverInfo6.pDriverPath);
  m["data"] = str(d.DriverInfo6.pDataFile);
  m["config"] = str(d.DriverInfo6.pConfigFile);
  m["monitor"] = str(d.DriverInfo6.pMonitorName);
  m["monitor_dll"] = str(d.MonitorInfo.pDLLName);
  m["version"] = std::to_string(d.DriverVersion);
  m["processor"] = str(d.PrinterTemplate.pPrintProcessor);
  m["subfolder"] = str(d.SubFolderName);
  std::string deps, profiles;
  for (const auto &f : multi(d.DriverInfo6.pDependentFiles)) deps += f + ";";
  for (const auto &f : multi(d.ColorProfiles)) profiles += f + ";";
  m["deps"] = deps;
  m["profiles"] = profiles;
  return m;
}

class InfParse : public testing::TestWithParam<ParseCase> {};

// Writes the row's INF, parses it and compares the record. The kept OS type is dropped first so
// that one left by an earlier test cannot influence the parse.
TEST_P(InfParse, RecordAsTheInfSays) {
  ResetOsTypeCacheA();
  const auto &c = GetParam();
  write_file(u"C:\\media\\t.inf", kHeader + c.body);
  DriverData *d = nullptr;
  int ok = GetDriverData("C:\\media\\t.inf", nullptr, c.column, c.port, &d);
  // A refused INF must answer 0 and also leave no record behind, so there is nothing to free on
  // this path.
  if (c.expect.empty()) {
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(d, nullptr);
    return;
  }
  ASSERT_EQ(ok, 1);
  ASSERT_NE(d, nullptr);
  auto got = fields_of(*d);
  // Only the keys a row lists are compared. A key that fields_of does not set would read as an
  // empty string here, so new keys have to be added there too.
  for (const auto &[k, v] : c.expect) EXPECT_EQ(got[k], v) << k;
  LTfreeDriverData(d);
}

// Each models section holds a different model, so the model name tells which section was picked:
// column 9 takes C from NTamd64.6.0, 7 takes B from NTamd64, and 6 takes A from the undecorated
// one.
const std::string kModels = "[Manufacturer]\nVeldra=Maker,NTamd64,NTamd64.6.0\n[Maker]\nA=SEC\n[Maker.NTamd64]\nB=SEC\n"
                            "[Maker.NTamd64.6.0]\nC=SEC\n[SEC]\nDriverFile=D.DLL\n";
// The model without a hardware id comes first, so taking the first line would fail every row. Port
// 0 must pick Usb One, the earlier of two USB models, while ports 1 and 4 must pick the LPTENUM
// one.
const std::string kScoring = "[Manufacturer]\nV=M\n[M]\nOther=S\nUsb One=S,USBPRINT\\One\nLpt=S,LPTENUM\\Lpt\n"
                             "Usb Two=S,usbprint\\two\n[S]\nDriverFile=D.DLL\n";
// Wraps an install section in a minimal INF with a single model, so that model choice plays no
// part in the row. The dash and slash in its hardware id are there for the sub-folder row, which
// expects maker_model_a.
std::string one_model(const std::string &install) {
  return "[Manufacturer]\nV=M\n[M]\nModel=SEC,USBPRINT\\Maker-Model/A\n" + install;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfParse,
    testing::Values(
        ParseCase{"DecoratedFor9", kModels, 9, 4, {{"mfg", "Maker.NTamd64.6.0"}, {"model", "C"}}},
        ParseCase{"DecoratedFor7", kModels, 7, 4, {{"mfg", "Maker.NTamd64"}, {"model", "B"}}},
        ParseCase{"UndecoratedFor6", kModels, 6, 4, {{"mfg", "Maker"}, {"model", "A"}}},
        ParseCase{"UndecoratedFor0", kModels, 0, 4, {{"mfg", "Maker"}}},
        ParseCase{"UsbPortTakesUsb", kScoring, 9, 0, {{"model", "Usb One"}, {"hwid", "usbprint\\one"}}},
        ParseCase{"ParallelPortTakesLpt", kScoring, 9, 1, {{"model", "Lpt"}}},
        ParseCase{"NetworkPortTakesLpt", kScoring, 9, 4, {{"model", "Lpt"}}},
        ParseCase{"NtX86FormForX64", one_model("[SEC]\nk=1\n[SEC.NT]\nk=1\n[SEC.NTx86]\nDriverFile=X.DLL\n"), 9, 4,
                  {{"install", "SEC.NTx86"}, {"driver", "X.DLL"}}},
        ParseCase{"NtForm", one_model("[SEC]\nk=1\n[SEC.NT]\nDriverFile=N.DLL\n"), 9, 4, {{"install", "SEC.NT"}}},
        ParseCase{"PlainFor9x", one_model("[SEC]\nk=1\n[SEC.NTx86]\nk=1\n"), 0, 4, {{"install", "SEC"}}},
        ParseCase{"DefaultsWithoutKeys", one_model("[SEC]\nk=1\n"), 9, 4,
                  {{"driver", "SEC"}, {"data", "SEC"}, {"config", "SEC"}, {"monitor", "(none)"}, {"processor", "WinPrint"}}},
        ParseCase{"MonitorAsOneQuotedField",
                  one_model("[SEC]\nLanguageMonitor=\"QV Monitor,C:\\x\\QVLM.DLL\"\nPrintProcessor=QVPP,QVPP.DLL\n"), 9, 4,
                  {{"monitor", "QV Monitor"}, {"monitor_dll", "QVLM.DLL"}, {"processor", "QVPP"}}},
        ParseCase{"MonitorAsTwoFields", one_model("[SEC]\nLanguageMonitor=QV Monitor,QVLM.DLL\n"), 9, 4,
                  {{"monitor", "QV Monitor"}, {"monitor_dll", "QVLM.DLL"}}},
        ParseCase{"DriverVerWhole", "DriverVer=07/15/2011,3.1.4.1\n" + one_model("[SEC]\nk=1\n"), 9, 4,
                  {{"version", std::to_string((3ull << 48) + (1ull << 32) + (4ull << 16) + 1)}}},
        ParseCase{"DriverVerShort", "DriverVer=07/15/2011,3.1\n" + one_model("[SEC]\nk=1\n"), 9, 4, {{"version", "0"}}},
        ParseCase{"ProfilesByDefaultDestination",
                  one_model("[SEC]\nCopyFiles=@P.ICM,FILES,NOSUCH\n[FILES]\nA.DLL\nB.DLL\n"
                            "[DestinationDirs]\nDefaultDestDir=66003\nFILES=66000\n"),
                  9, 4, {{"profiles", "P.ICM;"}, {"deps", "A.DLL;B.DLL;"}}},
        ParseCase{"OneFileToDriverDirectory",
                  one_model("[SEC]\nCopyFiles=@P.ICM,PROF\n[PROF]\nX.ICM\n"
                            "[DestinationDirs]\nDefaultDestDir=66000\nPROF=23\n"),
                  9, 4, {{"profiles", "X.ICM;"}, {"deps", "P.ICM;"}}},
        ParseCase{"SubFolderFromHardwareId", one_model("[SEC]\nk=1\n"), 9, 4, {{"subfolder", "maker_model_a"}}},
        ParseCase{"UnsafeHardwareIdRefused", "[Manufacturer]\nV=M\n[M]\nModel=SEC,USBPRINT\\..\n[SEC]\nk=1\n", 9, 4, {}},
        ParseCase{"TenNeedsRefused", one_model("[SEC]\nNeeds=a,b,c,d,e\nNeeds=f,g,h,i,j\n"), 9, 4, {}},
        ParseCase{"NoManufacturer", "[M]\nModel=SEC\n", 9, 4, {}},
        ParseCase{"NoModelsSection", "[Manufacturer]\nV=M\n", 9, 4, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The name is what follows the enumerator's backslash, or the star, with dashes and slashes turned
// into underscores. Refused are names that are empty or only dots, hold a space or another
// backslash, or equal 3 or COLOR, which the spooler's own folders use: the x86 copies land in
// W32X86\3, right beside the sub-folders made from hardware ids.
TEST(InfSubFolderName, KeepsOnlySafeNames) {
  struct Case {
    const char *id, *name;
  } cases[] = {{"lptenum\\vendormodel-x1", "vendormodel_x1"},
               {"*pnp0400", "pnp0400"},
               {"usbprint\\maker-model/a", "maker_model_a"},
               {"usbprint\\a.b_c", "a.b_c"},
               {"usbprint\\..", nullptr},
               {"usbprint\\.", nullptr},
               {"usbprint\\3", nullptr},
               {"usbprint\\COLOR", nullptr},
               {"usbprint\\a\\b", nullptr},
               {"usbprint\\a b", nullptr},
               {"usbprint\\", nullptr}};
  for (const auto &c : cases) {
    char out[MAX_PATH];
    bool ok = MakeHardwareIdFolderName(c.id, out, sizeof out);
    EXPECT_EQ(ok, c.name != nullptr) << c.id;
    // The buffer is compared only after a success. A wrong success is already reported by the line
    // above, and c.name would be null then.
    if (ok && c.name) {
      EXPECT_STREQ(out, c.name);
    }
  }
  // 150 characters would fit the MAX_PATH buffer, so the refusal has to come from a limit on the
  // name itself and not from the size of the output.
  std::string long_id = "usbprint\\" + std::string(150, 'a');
  char out[MAX_PATH];
  EXPECT_FALSE(MakeHardwareIdFolderName(long_id.c_str(), out, sizeof out));
}

// The media's driver folder with the demo driver's files from the build and a colour profile.
class DemoInstall : public testing::Test {
 protected:
  // Media are laid before each test because several tests rename or rewrite files in them. The OS
  // type is forgotten because other tests switch the Windows version.
  void SetUp() override {
    media = LayDemoMedia();
    ResetOsTypeCacheA();
  }
  // The port is fixed at 4, which the parse rows treat as a network port. Column 9 is the default,
  // and the Windows XP tests pass 4 or 6 instead.
  int install(DriverData **d, LONG column = 9) {
    return InstallPrinterDriverFromInf("C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", nullptr, column, 4, nullptr,
                                       d, 0);
  }
  // What the spooler and the driver folders hold.
  static std::string state() {
    // The result is one text that can be compared before and after a run. It holds names and paths
    // but no file contents, so a file overwritten in place would not show.
    std::string out;
    DWORD needed = 0, count = 0;
    // The first call only asks for the size. The extra byte in the buffer keeps it from being
    // empty when no driver is installed.
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed + 1);
    if (EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count))
      for (DWORD i = 0; i < count; ++i)
        out += "driver " + qv::to_utf8(reinterpret_cast<DRIVER_INFO_3W *>(buf.data())[i].pName) + "\n";
    EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
    // The driver records point into this buffer, so their names had to be copied into the text
    // before it is reused for the monitors.
    buf.assign(needed + 1, 0);
    if (EnumMonitorsW(nullptr, 1, buf.data(), needed, &needed, &count))
      for (DWORD i = 0; i < count; ++i)
        out += "monitor " + qv::to_utf8(reinterpret_cast<MONITOR_INFO_1W *>(buf.data())[i].pName) + "\n";
    for (const char16_t *dir : {u"C:\\Windows\\System32\\spool\\drivers", u"C:\\Windows\\System32\\DriverStore"}) {
      auto host = *qv::host_path(dir);
      std::error_code ec;
      // A folder may not exist before the first installation. It is skipped, since the directory
      // iterator would throw on it.
      if (!fs::exists(host, ec)) continue;
      for (const auto &e : fs::recursive_directory_iterator(host)) out += e.path().string() + "\n";
    }
    return out;
  }
  fs::path media;
};

// Follows one installation from the record handed back to what the spooler lists and the files on
// disk.
TEST_F(DemoInstall, InstallsThroughTheDriverStore) {
  DriverData *d = nullptr;
  ASSERT_EQ(install(&d), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->ModelName, "QV RXT410");
  EXPECT_STREQ(d->MfgSection, "QVModels.NTamd64.6.0");
  EXPECT_STREQ(d->HardwareId, "usbprint\\veldrarxt4107a2c");
  EXPECT_STREQ(d->SubFolderName, "veldrarxt4107a2c");
  EXPECT_STREQ(d->OemUrl, "http://printers.example/");
  // The 14 copied files are the 13 dependent files and the one colour profile checked below.
  EXPECT_EQ(d->CopyFileCount, 14);
  EXPECT_EQ(d->CopyFolder, nullptr);  // the store brings the files: no sub-folder
  EXPECT_EQ(multi(d->ColorProfiles), std::vector<std::string>{"QVRXT410.ICM"});
  EXPECT_EQ(multi(d->DriverInfo6.pDependentFiles).size(), 13u);
  EXPECT_STREQ(d->PrinterTemplate.pDatatype, "RAW");
  // Has to stop the test on null, because the next line builds a std::string from the pointer.
  // There, rfind with position 0 matches only at the start, so it checks the prefix.
  ASSERT_NE(d->InstalledInfPath, nullptr);
  EXPECT_EQ(std::string(d->InstalledInfPath).rfind("C:\\Windows\\System32\\DriverStore\\FileRepository\\", 0), 0u);
  // The spooler's record of the driver.
  HANDLE none = nullptr;
  (void)none;
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 6, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  // The strings of this record lie in buf, so buf must stay alive and unchanged through the checks
  // below.
  const auto &di = *reinterpret_cast<const DRIVER_INFO_6A *>(buf.data());
  EXPECT_STREQ(di.pName, "QV RXT410");
  EXPECT_STREQ(di.pDriverPath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1G.DLL");
  EXPECT_STREQ(di.pDataFile, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1D.VMD");
  EXPECT_STREQ(di.pConfigFile, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1C.DLL");
  EXPECT_STREQ(di.pMonitorName, "QV Language Monitor");
  EXPECT_STREQ(di.pszProvider, "VELDRA QUORSEN");
  EXPECT_STREQ(di.pszHardwareID, "usbprint\\veldrarxt4107a2c");
  // The record has 13 dependent files, among them the driver, data and configuration files.
  // Without these three the spooler lists 10.
  EXPECT_EQ(multi(di.pDependentFiles).size(), 10u);  // the main files are not repeated
  EXPECT_TRUE(fs::exists(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1X.DLL")));
  EXPECT_TRUE(fs::exists(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\color\\QVRXT410.ICM")));
  EXPECT_NE(state().find("monitor QV Language Monitor"), std::string::npos);
  LTfreeDriverData(d);
}

TEST_F(DemoInstall, FailuresLeaveNothingBehind) {
  // Taken once for all cases: each failure must lead back to this same state, so anything left by
  // one case would also fail those after it.
  const std::string before = state();
  struct Case {
    const char *name;
    std::function<void()> arrange, undo;
  } cases[] = {
      {"missing file", [&] { fs::rename(media / "QVPDRJ1J.DLL", media / "gone"); },
       [&] { fs::rename(media / "gone", media / "QVPDRJ1J.DLL"); }},
      {"not an administrator",
       [] {
         auto s = qv::platform::settings();
         s.is_admin = false;
         qv::platform::save_settings(s);
       },
       [] {
         auto s = qv::platform::settings();
         s.is_admin = true;
         qv::platform::save_settings(s);
       }},
      {"unsafe hardware id",
       [&] {
         std::string text = qvtest::read_file(media / "QVPCLXL.inf");
         // 25 is the length of the id being replaced: 8 for USBPRINT, 1 for the backslash and 16
         // for the rest. The new id would climb out of the drivers folder if it were used as a
         // folder name.
         text.replace(text.find("USBPRINT\\VeldraRXT4107A2C"), 25, "USBPRINT\\..\\..\\System32");
         std::ofstream(media / "QVPCLXL.inf", std::ios::trunc) << text;
       },
       [&] { fs::copy_file(qvtest::source_dir() / "tests/setup/media/Driver/Drivers/VS64/QVPCLXL.inf",
                           media / "QVPCLXL.inf", fs::copy_options::overwrite_existing); }},
  };
  for (const auto &c : cases) {
    c.arrange();
    // Starts as a non-null value, so that the null check after the call proves that a failed
    // installation clears the caller's pointer.
    DriverData *d = reinterpret_cast<DriverData *>(1);
    EXPECT_EQ(install(&d), 0) << c.name;
    EXPECT_EQ(d, nullptr) << c.name;
    EXPECT_EQ(state(), before) << c.name;
    c.undo();
  }
  // A successful run at the end shows that every undo worked and that the failures above came from
  // what each case had arranged.
  DriverData *d = nullptr;
  EXPECT_EQ(install(&d), 1);
  LTfreeDriverData(d);
}

// The progress a window registered for it receives.
class ProgressSink {
 public:
  // Lies in the range that Windows leaves to applications, so no system message can be taken for
  // progress.
  static constexpr UINT kMessage = WM_APP + 7;
  // The class name is the same for each sink. Registering it again fails, but the class from the
  // first time still serves, so the result is not looked at. The list is emptied before the window
  // becomes the target, so it holds only this sink's messages.
  ProgressSink() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"QvProgressSink";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"QvProgressSink", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    seen().clear();
    LTsetProgressTarget(window_, kMessage);
  }
  // The target is withdrawn before the window goes, so that no later copy posts progress to a
  // destroyed window.
  ~ProgressSink() {
    LTsetProgressTarget(nullptr, 0);
    DestroyWindow(window_);
  }
  // Static because the window procedure has no object to reach. All sinks share the list, so only
  // one should be alive at a time.
  static std::vector<int> &seen() {
    static std::vector<int> v;
    return v;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kMessage) {
      seen().push_back(static_cast<int>(w));
      return 0;
    }
    // Other messages need the default handling, without which the window could not even be
    // created.
    return DefWindowProcW(h, m, w, l);
  }
  HWND window_;
};

// Windows XP (32-bit) on an x86 processor: the copy by file queues runs, not the driver store.
void UseWindowsXp(WORD architecture = 0, DWORD minor = 1) {
  // Only the version and the processor change; other settings, such as is_admin, keep their
  // values. The kept OS type is dropped after the save, so the next query sees the new version.
  auto s = qv::platform::settings();
  s.os_major = 5;
  s.os_minor = minor;
  s.processor_architecture = architecture;
  qv::platform::save_settings(s);
  ResetOsTypeCacheA();
}

bool host_exists(const std::u16string &win_path) {
  std::error_code ec;
  // The error code form answers false when the path cannot be examined, where the other form would
  // throw.
  return fs::exists(*qv::host_path(win_path), ec);
}

TEST_F(DemoInstall, CopiesByTheInfOnWindowsXp) {
  UseWindowsXp();
  ProgressSink progress;
  DriverData *d = nullptr;
  ASSERT_EQ(install(&d, 4), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->MfgSection, "QVModels.NTx86");
  EXPECT_EQ(d->CopyFileCount, 14);
  const std::string sub = "C:\\Windows\\System32\\spool\\drivers\\W32X86\\veldrarxt4107a2c";
  ASSERT_NE(d->CopyFolder, nullptr);
  // Comparing with a std::string compares the text, not the pointers.
  EXPECT_EQ(d->CopyFolder, sub);
  EXPECT_EQ(std::string(d->DriverInfo6.pDriverPath), sub + "\\QVPDRJ1G.DLL");
  ASSERT_NE(d->InstalledInfPath, nullptr);
  EXPECT_STREQ(d->InstalledInfPath, "C:\\Windows\\Inf\\oem0.inf");
  // 5 after the parse, 10 before the commit, then 10 + 70 per file of 14, 85 and 95 around the spooler call.
  std::vector<int> want = {5, 10};
  // The copy has 70 points to share, which is 5 for each of 14 files: 15 after the first, 80 after
  // the last.
  for (int i = 1; i <= 14; ++i) want.push_back(10 + 5 * i);
  want.insert(want.end(), {85, 95});
  EXPECT_EQ(ProgressSink::seen(), want);
  // The spooler's record: the x86 environment, files in its version folder; the sub-folder stays.
  DWORD needed = 0, count = 0;
  // The environment is named here so that the x86 record is the one listed, whatever the current
  // environment is.
  EnumPrinterDriversA(nullptr, const_cast<LPSTR>("Windows NT x86"), 6, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrinterDriversA(nullptr, const_cast<LPSTR>("Windows NT x86"), 6, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto &di = *reinterpret_cast<const DRIVER_INFO_6A *>(buf.data());
  EXPECT_STREQ(di.pName, "QV RXT410");
  EXPECT_STREQ(di.pDriverPath, "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\QVPDRJ1G.DLL");
  EXPECT_STREQ(di.pMonitorName, "QV Language Monitor");
  EXPECT_EQ(multi(di.pDependentFiles).size(), 13u);  // the copy section lists the main files too
  EXPECT_TRUE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\QVPDRJ1X.DLL"));
  EXPECT_TRUE(host_exists(qv::to_utf16(sub) + u"\\QVPDRJ1X.DLL"));
  EXPECT_TRUE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\color\\QVRXT410.ICM"));
  LTfreeDriverData(d);
}

TEST_F(DemoInstall, CopyFailuresOnWindowsXpLeaveNothingBehind) {
  UseWindowsXp();
  // The state lists folders as well as files. These two are made beforehand so that they belong to
  // both snapshots and only what a failed run adds can differ.
  for (const char16_t *dir : {u"C:\\Windows\\System32\\spool\\drivers\\W32X86", u"C:\\Windows\\System32\\spool\\drivers\\color"})
    fs::create_directories(*qv::host_path(dir));
  const std::string before = state();
  struct Case {
    const char *name;
    std::function<void()> arrange, undo;
    // The last value the window must have received. 35 is 10 + 5 * 5, the mark after the fifth of
    // 14 files, so the missing file stops the copy part way; -1 is expected when not even the
    // first copy is allowed.
    int last_progress;
  } cases[] = {
      // The default callback asks for the file; the user cancels.
      {"missing file", [&] {
         fs::rename(media / "QVPDRJ1J.DLL", media / "gone");
         // Arranges the answer to the prompt beforehand, since no user is there to close it.
         qv::ui_test::answer_message_box(u"Files Needed", IDCANCEL);
       },
       [&] { fs::rename(media / "gone", media / "QVPDRJ1J.DLL"); }, 35},
      {"not an administrator",
       [] {
         auto s = qv::platform::settings();
         s.is_admin = false;
         qv::platform::save_settings(s);
       },
       [] {
         auto s = qv::platform::settings();
         s.is_admin = true;
         qv::platform::save_settings(s);
       },
       -1},  // the first copy into the Windows folder is refused
  };
  for (const auto &c : cases) {
    c.arrange();
    // Created anew for each case, which empties the shared list, so back() below cannot return a
    // value from the case before.
    ProgressSink progress;
    DriverData *d = reinterpret_cast<DriverData *>(1);
    EXPECT_EQ(install(&d, 4), 0) << c.name;
    EXPECT_EQ(d, nullptr) << c.name;
    EXPECT_EQ(state(), before) << c.name;
    // Must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(ProgressSink::seen().empty()) << c.name;
    EXPECT_EQ(ProgressSink::seen().back(), c.last_progress) << c.name;
    c.undo();
  }
  // A sub-folder that was there before the run is not the run's to remove.
  const std::u16string sub = u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\veldrarxt4107a2c";
  // Uses the very name the installation derives from the hardware id, so the failing run meets a
  // folder it did not create.
  fs::create_directories(*qv::host_path(sub));
  std::ofstream(*qv::host_path(sub + u"\\keep.txt")) << "kept";
  auto s = qv::platform::settings();
  s.is_admin = false;
  qv::platform::save_settings(s);
  DriverData *d = nullptr;
  EXPECT_EQ(install(&d, 4), 0);
  EXPECT_TRUE(host_exists(sub + u"\\keep.txt"));
}

TEST_F(DemoInstall, SubFolderThatIsALinkIsRefused) {
  UseWindowsXp();
  const std::u16string drivers = u"C:\\Windows\\System32\\spool\\drivers\\W32X86";
  fs::create_directories(*qv::host_path(drivers));
  fs::create_directories(*qv::host_path(u"C:\\elsewhere"));
  // The link stands exactly where the installation wants its sub-folder. Afterwards its target
  // must still be empty and the link still in place, so the run has neither written through it nor
  // removed it.
  fs::create_directory_symlink(*qv::host_path(u"C:\\elsewhere"),
                               fs::path(*qv::host_path(drivers)) / "veldrarxt4107a2c");
  DriverData *d = nullptr;
  EXPECT_EQ(install(&d, 4), 0);
  EXPECT_TRUE(fs::is_empty(*qv::host_path(u"C:\\elsewhere")));
  EXPECT_TRUE(fs::is_symlink(fs::path(*qv::host_path(drivers)) / "veldrarxt4107a2c"));
}

// Windows XP x64 installing x86 drivers: the XP one through the queue's alternate platform, the Vista one by
// re-queuing every file from the source folder; both through a temporary sub-folder that does not stay.
TEST_F(DemoInstall, OtherEnvironmentFromWindowsXpX64) {
  for (LONG column : {4, 6}) {
    UseWindowsXp(9, 2);
    DriverData *d = nullptr;
    ASSERT_EQ(install(&d, column), 1) << column;
    ASSERT_NE(d->CopyFolder, nullptr) << column;
    const std::string folder = d->CopyFolder;
    // Only the start of the name is checked, because the rest of the temporary name is not fixed
    // by the test.
    EXPECT_EQ(folder.rfind("C:\\Windows\\System32\\spool\\drivers\\W32X86\\__PrnSetupTemp_", 0), 0u) << folder;
    // The record still names the folder although it has been removed: CopyFolder tells where the
    // files went through, not where they are.
    EXPECT_FALSE(host_exists(qv::to_utf16(folder))) << column;
    EXPECT_TRUE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\QVPDRJ1X.DLL")) << column;
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, const_cast<LPSTR>("Windows NT x86"), 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed + 1);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, const_cast<LPSTR>("Windows NT x86"), 1, buf.data(), needed, &needed,
                                    &count));
    EXPECT_EQ(count, 1u) << column;
    LTfreeDriverData(d);
    // Removes the driver with its files before the next column. Otherwise the count of 1 and the
    // file in W32X86\3 could be left over from the first round.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, const_cast<LPSTR>("Windows NT x86"), const_cast<LPSTR>("QV RXT410"),
                                       DPD_DELETE_ALL_FILES, 3));
  }
}

// A record whose expected count is wrong (0) still ends its copy share at 80, never beyond.
TEST(CopyProgress, ZeroExpectedFilesGoTo80) {
  UseWindowsXp();
  write_file(u"C:\\m\\t.inf", std::string(kHeader) + "[S]\nCopyFiles=F\n[F]\nA.DLL\nB.DLL\n[DestinationDirs]\nDefaultDestDir=66000\n");
  write_file(u"C:\\m\\A.DLL", "a");
  write_file(u"C:\\m\\B.DLL", "b");
  // Builds the record by hand instead of parsing, which lets the test set a file count that does
  // not fit the INF.
  DriverData *d = LTallocDriverData();
  d->DrvInstOSType = d->PrtInstOSType = 4;
  d->InstallSection = StringPoolAdd(d->Strings, "S");
  d->SubFolderName = StringPoolAdd(d->Strings, "zero");
  d->CopyFileCount = 0;
  ProgressSink progress;
  char folder[MAX_PATH] = {};
  // Starts at a value other than 0, so the check below shows that the copy wrote its answer.
  DWORD reboot = 7;
  EXPECT_EQ(LTcopyFilesByInfFile(kInstTypePrinter, "C:\\m", "C:\\m\\t.inf", d, &reboot, folder, MAX_PATH), 0);
  EXPECT_EQ(reboot, 0u);
  // With no expected files there is nothing to divide the 70 points by, so both files report the
  // end of the range, 80.
  EXPECT_EQ(ProgressSink::seen(), (std::vector<int>{10, 80, 80}));
  EXPECT_STREQ(folder, "C:\\Windows\\System32\\spool\\drivers\\W32X86\\zero");
  EXPECT_TRUE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\zero\\B.DLL"));
  // The folder this copy made goes, with what is in it; a folder it did not make stays.
  EXPECT_EQ(removeFolderTree("C:\\Windows\\System32\\spool\\drivers\\W32X86"), 0);
  // The parent folder was refused just above, as this copy did not make it. The sub-folder is
  // accepted although it still holds A.DLL and B.DLL.
  EXPECT_EQ(removeFolderTree(folder), 1);
  EXPECT_FALSE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\zero"));
  EXPECT_TRUE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86"));
  EXPECT_EQ(LTcopyFilesByInfFile(kInstTypePrinter, "C:\\m", "C:\\m\\none.inf", d, nullptr, folder, MAX_PATH),
            kCopyNoInf);
  LTfreeDriverData(d);
}

// A copy that runs out of room answers the disk-full code and leaves no sub-folder behind.
TEST_F(DemoInstall, FullDiskGivesItsOwnCode) {
  UseWindowsXp();
  DriverData *d = nullptr;
  ASSERT_EQ(GetDriverData("C:\\media\\VS64\\QVPCLXL.inf", nullptr, 4, 4, &d), 1);
  // The test calls the parse and the copy directly, so it sets the expected count itself.
  d->CopyFileCount = 14;
  // Files beyond a few kilobytes cannot be written: the write fails as on a full disk.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  rlimit small = before;
  small.rlim_cur = 16 * 1024;
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the copy can report.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  char folder[MAX_PATH] = {};
  DWORD reboot = 0;
  const int result = LTcopyFilesByInfFile(kInstTypePrinter, "C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", d,
                                          &reboot, folder, sizeof folder);
  // The limit and the handler are put back before the checks, so that neither test output nor
  // later tests run under them.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, kCopyDiskFull);
  EXPECT_EQ(LTgetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(host_exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\veldrarxt4107a2c\\QVPDRJ1G.DLL"));
  LTfreeDriverData(d);
}

// Windows 98 keeps the INF and its catalog in the Windows folder's Inf folders and registers the catalog with
// its catalog tool, here a script that notes its arguments.
TEST(Win9xInstall, InfAndCatalogAreRegistered) {
  SetWindowsVersion(4, 10, 1);
  char system[MAX_PATH] = {}, windows[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string sys(system), win(windows);
  auto host = [](const std::string &p) { return fs::path(*qv::host_path(qv::to_utf16(p))); };
  fs::create_directories(host(sys));
  const fs::path log = qvtest::root() / "sucatreg.log";
  // Writes one argument a line and appends, so the arguments of several runs collect in order. The
  // log does not show where one run ends and the next begins.
  std::ofstream(host(sys + "\\sucatreg.exe")) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " << log.string()
                                              << "\n";
  // The host starts the script as a program, which needs the execute permission.
  fs::permissions(host(sys + "\\sucatreg.exe"), fs::perms::owner_all);
  struct Case {
    const char *catalog_line;
    std::string calls;
  } cases[] = {
      {"CatalogFile=qv9x.cat\n", "/I:" + win + "\\Inf\\qv9x.inf\n/C\n"},
      {"", ""},
  };
  for (const auto &c : cases) {
    // Both the log and the Inf folder are cleared, so the case without a catalog cannot see what
    // the first case left there.
    fs::remove(log);
    fs::remove_all(host(win + "\\Inf"));
    fs::create_directories(host("C:\\media\\9x"));
    std::ofstream(host("C:\\media\\9x\\qv9x.inf"))
        << "[Version]\nSignature=\"$Windows 95$\"\nClass=Printer\nProvider=%Maker%\n" << c.catalog_line
        << "[Manufacturer]\n%Maker%=M\n[M]\n\"QV 9X\" = QV9X, LPTENUM\\QV9X\n"
           "[QV9X]\nCopyFiles=Files\nDriverFile=QV9X.DRV\nDataFile=QV9X.DRV\n[Files]\nQV9X.DRV\n"
           "[DestinationDirs]\nDefaultDestDir=11\n[Strings]\nMaker=\"VELDRA QUORSEN\"\n";
    std::ofstream(host("C:\\media\\9x\\QV9X.DRV")) << "driver";
    std::ofstream(host("C:\\media\\9x\\qv9x.cat")) << "catalog";
    DriverData *d = nullptr;
    ASSERT_EQ(GetDriverData("C:\\media\\9x\\qv9x.inf", nullptr, 0, 4, &d), 1) << c.catalog_line;
    // The path is set only when the INF names a catalog. The catalog file itself lies in the media
    // folder in both cases, so its presence there must not be enough to get it copied.
    if (*c.catalog_line) d->CatalogPath = StringPoolAdd(d->Strings, "C:\\media\\9x\\qv9x.cat");
    d->CopyFileCount = 1;
    // Null is passed for both the reboot flag and the folder buffer; the copy must succeed without
    // them.
    EXPECT_EQ(LTcopyFilesByInfFile(kInstTypePrinter, "C:\\media\\9x", "C:\\media\\9x\\qv9x.inf", d, nullptr, nullptr, 0),
              0)
        << c.catalog_line;
    LTfreeDriverData(d);
    EXPECT_TRUE(fs::exists(host(sys + "\\QV9X.DRV"))) << c.catalog_line;
    EXPECT_TRUE(fs::exists(host(win + "\\Inf\\qv9x.inf"))) << c.catalog_line;
    EXPECT_EQ(fs::exists(host(win + "\\Inf\\Catalog\\qv9x.cat")), *c.catalog_line != 0) << c.catalog_line;
    EXPECT_EQ(qvtest::read_file(log), c.calls) << c.catalog_line;
  }
  // The version setting outlives the test, so it is set to 10.0 again for those that follow.
  SetWindowsVersion(10, 0);
}

}  // namespace inf_install_test

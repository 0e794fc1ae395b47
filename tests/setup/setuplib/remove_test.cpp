// Removal: printers with jobs and connections, ports still in use, one version of a driver, the description
// file's [Uninstall] (files another driver lists stay, registry entries only for the running system), the
// driver's hardware-id sub-folder (kept while another driver shares it), OEM INF copies by their driver, and
// the spooler's stop and start.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../platform/spooler/spooler_fixture.h"
#include "demo_media.h"
#include "engine/os_type.h"
#include "os_version.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_remove.h"

namespace remove_test {

namespace fs = std::filesystem;

// Checks that removal takes what belongs to a driver and leaves what something else still uses.
// The fixtures build an installed state through the spooler or the INF installer; the tests remove
// one thing, look at spooler, registry and disk, and in several cases remove again once the last
// user is gone. Order matters: a printer goes before its port or driver, and a driver before its
// store package. Results differ in sense: the printer and driver calls return 0 for success, while
// the port, description-file and service calls return 0 when nothing was done.
bool exists(const std::u16string &win_path) {
  std::error_code ec;
  return fs::exists(*qv::host_path(win_path), ec);
}

// Creates missing parent folders and replaces an existing file. The path must be one that maps to
// the host, as the result is used without a check.
void write_file(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

// Narrow copies of the spooler fixture's UTF-16 names for the ANSI calls. Being namespace-scope
// strings, they keep the pointers handed out by c_str() valid through each test.
const std::string kTestPrinter = qv::to_utf8(spltest::kPrinter);
const std::string kTestDriver = qv::to_utf8(spltest::kDriver);

class Removal : public testing::Test {
 protected:
  // The printer comes last because it names both the driver and the port.
  void SetUp() override {
    ResetOsTypeCacheA();
    spltest::add_test_driver();
    port = qv::to_utf8(spltest::add_file_port(u"C:\\out\\p.prn"));
    spltest::add_test_printer(qv::to_utf16(port));
  }
  std::string port;
};

TEST_F(Removal, PortInUseStays) {
  // Here 0 means the port was kept, since the printer still uses it. Once the printer is gone the
  // same call returns nonzero.
  EXPECT_EQ(LTDeletePort(port.c_str()), 0);
  EXPECT_EQ(LTDeletePrinter(kTestPrinter.c_str()), 0u);
  EXPECT_NE(LTDeletePort(port.c_str()), 0);
  DWORD needed = 0, count = 0;
  EnumPortsA(nullptr, 1, nullptr, 0, &needed, &count);
  // The extra byte keeps the buffer non-empty even if no port is left and the needed size is 0.
  std::vector<BYTE> buf(needed + 1);
  ASSERT_TRUE(EnumPortsA(nullptr, 1, buf.data(), needed, &needed, &count));
  for (DWORD i = 0; i < count; ++i) EXPECT_STRNE(reinterpret_cast<PORT_INFO_1A *>(buf.data())[i].pName, port.c_str());
}

TEST_F(Removal, PrinterWithJobsIsPurgedAndDeleted) {
  // Starts a document and closes the handle without ending it, which leaves a job for the deletion
  // to deal with.
  HANDLE h = spltest::open(spltest::kPrinter);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"pending"), nullptr, const_cast<LPWSTR>(u"RAW")};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  ClosePrinter(h);
  EXPECT_EQ(LTDeletePrinter(kTestPrinter.c_str()), 0u);
  HANDLE again = nullptr;
  // The deletion's result alone is not enough: opening the printer by name must fail too.
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>(kTestPrinter.c_str()), &again, nullptr));
  EXPECT_NE(LTDeletePrinter("No Such Printer"), 0u);
  EXPECT_NE(LTDeletePrinter("\\\\server\\none"), 0u);
}

TEST_F(Removal, OneVersionOfADriver) {
  // The spooler refuses to delete a driver that a printer still uses, so the printer goes first.
  ASSERT_EQ(LTDeletePrinter(kTestPrinter.c_str()), 0u);
  // A version-2 driver of the same name for x86: the x86 column's version 3 does not name it.
  DRIVER_INFO_6A nt4{};
  nt4.cVersion = 2;
  nt4.pName = const_cast<LPSTR>(kTestDriver.c_str());
  nt4.pEnvironment = const_cast<LPSTR>("Windows NT x86");
  nt4.pDriverPath = const_cast<LPSTR>("C:\\media\\TSTDRV1G.DLL");
  nt4.pDataFile = const_cast<LPSTR>("C:\\media\\TSTDRV1D.VMD");
  nt4.pConfigFile = const_cast<LPSTR>("C:\\media\\TSTDRV1C.DLL");
  ASSERT_TRUE(AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&nt4), APD_COPY_NEW_FILES));
  // The second argument picks one environment and version. 4 looks for the x86 version 3, which is
  // not installed, and fails; 2 removes the version-2 driver added above, and fails when repeated;
  // 9 removes the x64 driver from SetUp.
  EXPECT_NE(LTDeletePrinterDriverEx(kTestDriver.c_str(), 4), 0);
  EXPECT_EQ(LTDeletePrinterDriverEx(kTestDriver.c_str(), 2), 0);
  EXPECT_NE(LTDeletePrinterDriverEx(kTestDriver.c_str(), 2), 0);
  EXPECT_EQ(LTDeletePrinterDriverEx(kTestDriver.c_str(), 9), 0);
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(count, 0u);
  // Its files stay for the [Uninstall] step.
  EXPECT_TRUE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TSTDRV1G.DLL"));
}

TEST_F(Removal, UninstallSectionKeepsWhatAnotherDriverLists) {
  write_file(u"C:\\media\\SHARED.DLL", "shared");
  // Makes the installed test driver list SHARED.DLL, while GONE.DLL is only laid on disk. Both
  // stand in the same folder and in the same delete list, so only the other driver's claim tells
  // them apart.
  ASSERT_TRUE(spltest::install_test_driver(APD_COPY_NEW_FILES, u"TSTDRV1C.DLL", u"SHARED.DLL"));
  write_file(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\GONE.DLL", "gone");
  // DelFiles and DelReg name the sections F and K, and the default destination puts both file
  // names in the x64\3 driver folder checked below.
  write_file(u"C:\\media\\t.unf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n"
                                  "[DriverInfo]\nDriverName=Gone Driver\n"
                                  "[Uninstall]\nDelFiles=F\nDelReg=K\n[F]\nGONE.DLL\nSHARED.DLL\n"
                                  "[K]\nHKLM,\"Software\\Gone\"\n[DestinationDirs]\nDefaultDestDir=66000\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  RegCloseKey(key);
  // For another system's driver the files go, the registry stays.
  int reboot = 7;
  // The reboot flag starts at 7, so the 0 checked next must have been written by the call.
  EXPECT_EQ(LTuninstFromUnf("C:\\media\\t.unf", kOsWinXPx64, &reboot), 1);
  EXPECT_EQ(reboot, 0);
  EXPECT_FALSE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\GONE.DLL"));
  EXPECT_TRUE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\SHARED.DLL"));
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Gone", 0, KEY_READ, &key), 0);
  RegCloseKey(key);
  // For the running system's own the registry entries go too.
  EXPECT_EQ(LTuninstFromUnf("C:\\media\\t.unf", GetOsTypeA(), &reboot), 1);
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Gone", 0, KEY_READ, &key), 0);
  EXPECT_TRUE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\SHARED.DLL"));
  // A description file that does not exist is the case that returns 0.
  EXPECT_EQ(LTuninstFromUnf("C:\\media\\none.unf", GetOsTypeA(), &reboot), 0);
}

TEST(SpoolerService, StopAndStart) {
  ResetOsTypeCacheA();
  EXPECT_EQ(IsSpoolerRunning(), 1);
  EXPECT_EQ(ServiceStart(), 0);  // it runs already
  const DWORD start = GetTickCount();
  EXPECT_EQ(ServiceStop(), 1);
  // Stopping takes at least two seconds. The unsigned difference stays right even if the tick
  // counter wraps between the two readings.
  EXPECT_GE(GetTickCount() - start, 2000u);
  EXPECT_EQ(IsSpoolerRunning(), 0);
  DWORD needed = 0, count = 0;
  // With the service stopped the enumeration itself fails, which is not the same as an empty
  // printer list.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(ServiceStart(), 1);
  EXPECT_EQ(IsSpoolerRunning(), 1);
}

// The part after the comma picks the models section. "V=M,NTamd64.6.0" leads to [M.NTamd64.6.0];
// "V=M,ntamd64" has no section of that decoration and falls back to [M]; a bare "V" has no value,
// so the key itself names the section [V]. An x86 decoration offers nothing to "Windows 4.0",
// hence the null name.
TEST(OemInfName, ModelsSectionByDecoration) {
  ResetOsTypeCacheA();
  struct Case {
    const char *manufacturer, *env, *name;
  } cases[] = {
      {"V=M,NTamd64.6.0", "Windows x64", "Decorated"},
      {"V=M,ntamd64", "Windows x64", "Plain"},
      {"V=M,NTx86", "Windows NT x86", "X86"},
      {"V=M,NTx86", "Windows 4.0", nullptr},
      {"V", "Windows x64", "Key"},
  };
  for (const auto &c : cases) {
    // Each case gets the same INF with all the models sections; only the manufacturer line
    // changes, so the name found shows which section was read.
    write_file(u"C:\\media\\o.inf", std::string("[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n[Manufacturer]\n") +
                                        c.manufacturer + "\n[M]\nPlain=S\n[M.NTamd64.6.0]\nDecorated=S\n"
                                        "[M.NTx86]\nX86=S\n[V]\nKey=S\n");
    char name[300] = {};
    int found = GetOemInfDriverName("C:\\media\\o.inf", c.env, name, sizeof name);
    EXPECT_EQ(found, c.name ? 1 : 0) << c.manufacturer;
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.manufacturer;
    }
  }
}

// The demo driver on Windows XP: its sub-folder, its OEM INF copy, and their removal.
class XpDriver : public testing::Test {
 protected:
  // Saves version 5.1 with architecture 0, which is x86, and only then resets the cached system
  // type, so that the installation below works it out from the new settings.
  void SetUp() override {
    auto s = qv::platform::settings();
    s.os_major = 5;
    s.os_minor = 1;
    s.processor_architecture = 0;
    qv::platform::save_settings(s);
    ResetOsTypeCacheA();
    LayDemoMedia();
    // Puts the source tree's description file beside the INF, over any copy already laid there;
    // the tests pass this path to the file removal.
    fs::copy_file(qvtest::source_dir() / "tests/setup/media/Driver/Drivers/VS64/QVPCLXL.unf",
                  *qv::host_path(u"C:\\media\\VS64\\QVPCLXL.unf"), fs::copy_options::overwrite_existing);
    ASSERT_EQ(InstallPrinterDriverFromInf("C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", nullptr, 4, 4, nullptr,
                                          nullptr, 0),
              1);
  }
  void TearDown() override { ResetOsTypeCacheA(); }
  // The last folder is named after the hardware id without its "usbprint\" prefix, as the second
  // driver's id below shows.
  static constexpr const char16_t *kSub = u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\veldrarxt4107a2c";
};

TEST_F(XpDriver, SubFolderGoesWithTheLastDriverNamingIt) {
  // A second driver with the same hardware id shares the sub-folder.
  DRIVER_INFO_6A other{};
  other.cVersion = 3;
  other.pName = const_cast<LPSTR>("QV RXT410 Copy");
  other.pEnvironment = const_cast<LPSTR>("Windows NT x86");
  const std::string sub = qv::to_utf8(kSub);
  // These strings must outlive the call that adds the driver, because the structure holds only
  // pointers into them.
  const std::string driver = sub + "\\QVPDRJ1G.DLL", data = sub + "\\QVPDRJ1D.VMD", config = sub + "\\QVPDRJ1C.DLL";
  other.pDriverPath = const_cast<LPSTR>(driver.c_str());
  other.pDataFile = const_cast<LPSTR>(data.c_str());
  other.pConfigFile = const_cast<LPSTR>(config.c_str());
  other.pszHardwareID = const_cast<LPSTR>("usbprint\\veldrarxt4107a2c");
  ASSERT_TRUE(AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&other), APD_COPY_NEW_FILES));
  // The copy still names the sub-folder, so the folder stays. The test never deletes QV RXT410's
  // own registration, so that one does not hold the folder: it goes in the second call, when just
  // the copy has been removed.
  LTDeleteDriverFiles("C:\\media\\VS64\\QVPCLXL.unf", "QV RXT410", kOsWinXP);
  EXPECT_TRUE(exists(kSub));
  EXPECT_FALSE(exists(std::u16string(kSub) + u"\\QVPDRJ1X.DLL"));  // the listed files went
  ASSERT_EQ(LTDeletePrinterDriverEx("QV RXT410 Copy", 4), 0);
  LTDeleteDriverFiles("C:\\media\\VS64\\QVPCLXL.unf", "QV RXT410", kOsWinXP);
  EXPECT_FALSE(exists(kSub));
}

TEST_F(XpDriver, OemCopyGoesByItsDriverName) {
  // The installation in SetUp must have left this copy; otherwise the checks that it disappears
  // would prove nothing.
  ASSERT_TRUE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  write_file(u"C:\\Windows\\Inf\\oem1.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n[Manufacturer]\n"
                                            "V=M,NTx86\n[M.NTx86]\nSomeone Else=S\n");
  EXPECT_FALSE(DeleteDriverOEMInf("QV RXT4", "Windows NT x86", 4));  // names compare whole
  EXPECT_TRUE(DeleteDriverOEMInf("QV RXT410", "Windows NT x86", 4));
  EXPECT_FALSE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  EXPECT_TRUE(exists(u"C:\\Windows\\Inf\\oem1.inf"));
}

TEST_F(XpDriver, OemCopyGoesOnlyWithItsProvider) {
  // Another maker's INF naming a model of the same name.
  write_file(u"C:\\Windows\\Inf\\oem1.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=Someone\n"
                                            "[Manufacturer]\nS=M,NTx86\n[M.NTx86]\n\"QV RXT410\"=S\n");
  // Both copies name the model, but neither has this provider, so nothing is deleted and the
  // result is false.
  EXPECT_FALSE(DeleteDriverOEMInf("QV RXT410", "Windows NT x86", 4, "Nobody"));
  EXPECT_TRUE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  EXPECT_TRUE(exists(u"C:\\Windows\\Inf\\oem1.inf"));
  ASSERT_EQ(LTDeletePrinterDriverEx("QV RXT410", 4), 0);
  // With the driver gone, a description file without a provider leaves every copy: none is known to be ours.
  struct Case {
    const char *provider;
    bool ours_gone;
  } cases[] = {{nullptr, false}, {"Other Maker", false}, {"veldra quorsen", true}};
  // The order of the cases counts: the last one deletes oem0.inf, and the earlier ones need it in
  // place. Its lower-case provider and the capitals used in the driver-store test both match the
  // same INF, so case is ignored.
  for (const auto &c : cases) {
    write_file(u"C:\\media\\rxt.unf", std::string("[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n") +
                                          (c.provider ? std::string("Provider=\"") + c.provider + "\"\n" : "") +
                                          "[DriverInfo]\nDriverName=QV RXT410\n[Uninstall]\nDelFiles=None\n[None]\n");
    int reboot = 1;
    EXPECT_EQ(LTuninstFromUnf("C:\\media\\rxt.unf", kOsWinXP, &reboot), 1) << (c.provider ? c.provider : "none");
    // The [Uninstall] section lists no files, so a copy that disappears was found by driver name
    // and provider.
    EXPECT_EQ(exists(u"C:\\Windows\\Inf\\oem0.inf"), !c.ours_gone) << (c.provider ? c.provider : "none");
    EXPECT_TRUE(exists(u"C:\\Windows\\Inf\\oem1.inf")) << (c.provider ? c.provider : "none");
  }
}

// The demo driver on 64-bit Windows 10: installed through the driver store, whose package goes on removal.
class StoreDriver : public testing::Test {
 protected:
  void SetUp() override {
    ResetOsTypeCacheA();
    LayDemoMedia();
    // The 9 selects the x64 driver, the same number later passed to delete it.
    ASSERT_EQ(InstallPrinterDriverFromInf("C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", nullptr, 9, 4, nullptr,
                                          nullptr, 0),
              1);
  }
  // Counts the entries of the driver store's repository, one per package. A folder that does not
  // exist yet counts as 0 instead of throwing.
  static size_t packages() {
    std::error_code ec;
    fs::path repository = *qv::host_path(u"C:\\Windows\\System32\\DriverStore\\FileRepository");
    if (!fs::exists(repository, ec)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(repository), fs::directory_iterator()));
  }
};

TEST_F(StoreDriver, PackageGoesWithItsDescriptionFile) {
  ASSERT_EQ(packages(), 1u);
  ASSERT_TRUE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  // The same model under another provider: its copy must survive while the demo driver's own goes.
  write_file(u"C:\\Windows\\Inf\\oem1.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=Someone\n"
                                            "[Manufacturer]\nS=M,NTamd64\n[M.NTamd64]\n\"QV RXT410\"=S\n");
  // A package an installed driver uses stays.
  EXPECT_FALSE(DeleteDriverStorePackage("QV RXT410", "Windows x64", "VELDRA QUORSEN"));
  EXPECT_EQ(packages(), 1u);
  // The driver has to go first, since its package cannot be removed while it is installed.
  ASSERT_EQ(LTDeletePrinterDriverEx("QV RXT410", 9), 0);
  // The provider is given as a %Maker% token, so it matches only if it is resolved through
  // [Strings] before the comparison.
  write_file(u"C:\\media\\rxt.unf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=%Maker%\n"
                                    "[Strings]\nMaker=\"VELDRA QUORSEN\"\n"
                                    "[DriverInfo]\nDriverName=QV RXT410\n[Uninstall]\nDelFiles=None\n[None]\n");
  int reboot = 1;
  EXPECT_EQ(LTuninstFromUnf("C:\\media\\rxt.unf", kOsVistaX64, &reboot), 1);
  EXPECT_EQ(reboot, 0);
  // One run of the description file clears both traces, the store package and the oem0.inf copy.
  EXPECT_EQ(packages(), 0u);
  EXPECT_FALSE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  EXPECT_TRUE(exists(u"C:\\Windows\\Inf\\oem1.inf"));
}

}  // namespace remove_test

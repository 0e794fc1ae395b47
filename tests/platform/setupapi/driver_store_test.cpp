// The spooler's driver store: a package is uploaded whole from an INF's folder or not at all, a driver is
// installed from it by model name (its files, dependent files, monitor and version as the INF says), and a
// package stays while a driver installed from it does.
#include <gtest/gtest.h>
#include <setupapi.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qvtest.h"

namespace driver_store_test {

namespace fs = std::filesystem;

// Takes a Windows path, maps it to the host and creates the folders above the file. Binary mode
// keeps the bytes as given, without line-end conversion.
void write_file(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

// Changes the administrator flag alone and keeps the other settings. Tests that turn it off turn
// it on again before the next step that needs it.
void set_admin(bool admin) {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  qv::platform::save_settings(s);
}

// The package under test, with traps in it. The same model name leads to different sections for
// amd64 and x86, and the undecorated RX410 section names WRONG.DLL, a file that does not exist in
// the media folder, so using that section would show up. UNIDRV_FILES and UNIDRV.OEM are named but
// not defined here, and the upload has to succeed all the same.
constexpr const char *kInf = R"inf([Version]
Signature="$Windows NT$"
Class=Printer
Provider=%Maker%
DriverVer=07/15/2011,3.1.4.1

[Manufacturer]
%Maker%=Maker,NTamd64,NTx86

[Maker.NTamd64]
"Maker RX 410" = RX410, USBPRINT\MakerRX_410A
"Maker RX 410 (x64 only)" = OTHER

[Maker.NTx86]
"Maker RX 410" = RX410X86

[RX410.NTamd64]
CopyFiles=@MAIN.DLL,RXFILES,PROFILES,UNIDRV_FILES
DataSection=RXDATA
Needs=UNIDRV.OEM

[RX410]
CopyFiles=@WRONG.DLL

[RXDATA]
DriverFile=MAIN.DLL
DataFile=RX.VMD
ConfigFile=UI.DLL
DefaultDataType=RAW
LanguageMonitor="RX Language Monitor,RXLMON.DLL"

[RX410X86]
DriverFile=MAIN.DLL

[RXFILES]
UI.DLL
RX.VMD
EXTRA.DAT

[PROFILES]
RX.ICM

[DestinationDirs]
DefaultDestDir=66000
PROFILES=66003

[Strings]
Maker="Veldra"
)inf";

// Writes a complete package to the media folder before each test, so a test may delete or change
// files there. The helpers upload it and count what the store holds.
class DriverStore : public testing::Test {
 protected:
  void SetUp() override {
    write_file(u"C:\\media\\drv\\rx410.inf", kInf);
    // These are the files the amd64 sections name; the content of each is its own name, which
    // makes them differ.
    for (const char16_t *f : {u"MAIN.DLL", u"UI.DLL", u"RX.VMD", u"EXTRA.DAT", u"RX.ICM"})
      write_file(u"C:\\media\\drv\\" + std::u16string(f), qv::to_utf8(f) + " bytes");
  }
  // Writes `stored` only on success, so a failed upload leaves the caller's string alone. The
  // default flag asks for an upload even if the store has the package; passing 0 lets the existing
  // one answer.
  HRESULT upload(std::u16string &stored, DWORD flags = UPDP_UPLOAD_ALWAYS) {
    WCHAR buf[MAX_PATH];
    // In characters, not bytes: the room going in, and the length used or needed coming out.
    ULONG cch = MAX_PATH;
    HRESULT hr = UploadPrinterDriverPackageW(nullptr, u"C:\\media\\drv\\rx410.inf", nullptr, flags, nullptr, buf, &cch);
    if (SUCCEEDED(hr)) stored = buf;
    return hr;
  }
  static fs::path repository() { return *qv::host_path(u"C:\\Windows\\System32\\DriverStore\\FileRepository"); }
  static size_t packages() {
    std::error_code ec;
    // The repository may not exist before the first upload, and iterating a missing folder would
    // throw, so that case counts as no packages.
    if (!fs::exists(repository(), ec)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(repository()), fs::directory_iterator()));
  }
};

TEST_F(DriverStore, UploadCopiesThePackageWhole) {
  std::u16string stored;
  ASSERT_EQ(upload(stored), S_OK);
  // Searching backwards from position 0 tests for a prefix. What follows the architecture in the
  // folder's name is left open.
  EXPECT_EQ(stored.rfind(u"C:\\Windows\\System32\\DriverStore\\FileRepository\\rx410.inf_amd64_", 0), 0u)
      << qv::to_utf8(stored);
  // The stored path names the INF inside the package, so its parent is the package's folder.
  fs::path folder = fs::path(*qv::host_path(stored)).parent_path();
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorted by character value, which puts the capital names before rx410.inf.
  std::sort(names.begin(), names.end());
  // The x86 model's section adds nothing new; WRONG.DLL belongs to the undecorated section no platform uses.
  EXPECT_EQ(names, (std::vector<std::string>{"EXTRA.DAT", "MAIN.DLL", "RX.ICM", "RX.VMD", "UI.DLL", "rx410.inf"}));
  // Asked again, the same package answers; a short buffer gets the size it needs.
  std::u16string again;
  ASSERT_EQ(upload(again, 0), S_OK);
  EXPECT_EQ(again, stored);
  WCHAR small[8];
  ULONG cch = 8;
  EXPECT_EQ(UploadPrinterDriverPackageW(nullptr, u"C:\\media\\drv\\rx410.inf", nullptr, 0, nullptr, small, &cch),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  // The size needed includes the terminating null.
  EXPECT_EQ(cch, stored.size() + 1);
  char narrow[MAX_PATH];
  cch = MAX_PATH;
  // The narrow call names the environment where the others pass null, and both lead to the same
  // package.
  ASSERT_EQ(UploadPrinterDriverPackageA(nullptr, "C:\\media\\drv\\rx410.inf", "Windows x64", 0, nullptr, narrow, &cch),
            S_OK);
  EXPECT_EQ(qv::to_utf16(narrow), stored);
  // The uploads above, the refused one with the short buffer included, have left a single package.
  EXPECT_EQ(packages(), 1u);
}

TEST_F(DriverStore, FailedUploadLeavesNothing) {
  std::u16string stored;
  // One file missing out of the set is enough to fail the upload, and the store must not keep the
  // ones that were there.
  fs::remove(*qv::host_path(u"C:\\media\\drv\\EXTRA.DAT"));
  EXPECT_EQ(upload(stored), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(packages(), 0u);
  // The file is put back first, so the missing administrator right is the one reason left for the
  // next failure.
  write_file(u"C:\\media\\drv\\EXTRA.DAT", "x");
  set_admin(false);
  EXPECT_EQ(upload(stored), E_ACCESSDENIED);
  EXPECT_EQ(packages(), 0u);
  set_admin(true);
  // An INF of another device class is refused as a printer package, even by an administrator.
  write_file(u"C:\\media\\drv\\usb.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=USB\n");
  WCHAR buf[MAX_PATH];
  ULONG cch = MAX_PATH;
  EXPECT_EQ(UploadPrinterDriverPackageW(nullptr, u"C:\\media\\drv\\usb.inf", nullptr, 0, nullptr, buf, &cch),
            HRESULT_FROM_WIN32(ERROR_CLASS_MISMATCH));
  EXPECT_EQ(packages(), 0u);
}

TEST_F(DriverStore, InstallsTheModelFromThePackage) {
  std::u16string stored;
  ASSERT_EQ(upload(stored), S_OK);
  EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, stored.c_str(), u"Nobody", nullptr, 0),
            HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER));
  // Only a package of the store installs.
  EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, u"C:\\media\\drv\\rx410.inf", u"Maker RX 410", nullptr, 0),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // The model is given in lower case to show that it matches without regard to case; the driver is
  // still registered under the INF's spelling, as pName shows below.
  ASSERT_EQ(InstallPrinterDriverFromPackageA(nullptr, qv::to_utf8(stored).c_str(), "maker rx 410", "Windows x64",
                                             IPDFP_COPY_ALL_FILES),
            S_OK);
  DWORD needed = 0, count = 0;
  // Expected to fall short with no buffer; it is called for the size it leaves in `needed`.
  EnumPrinterDriversW(nullptr, nullptr, 6, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 6, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  // The structure and the strings it points to lie in buf, so d is valid only as long as buf is
  // unchanged.
  const auto &d = *reinterpret_cast<const DRIVER_INFO_6W *>(buf.data());
  const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  EXPECT_EQ(std::u16string(d.pName), u"Maker RX 410");
  EXPECT_EQ(std::u16string(d.pDriverPath), dir + u"MAIN.DLL");
  EXPECT_EQ(std::u16string(d.pDataFile), dir + u"RX.VMD");
  EXPECT_EQ(std::u16string(d.pConfigFile), dir + u"UI.DLL");
  std::vector<std::u16string> deps;
  // The list is strings one after another with an empty one at the end. Each step moves past the
  // string just read and its null.
  for (const WCHAR *p = d.pDependentFiles; p && *p; p += deps.back().size() + 1) deps.emplace_back(p);
  // Only EXTRA.DAT is listed: the driver, data and configuration files have fields of their own,
  // and RX.ICM goes to the colour folder.
  EXPECT_EQ(deps, std::vector<std::u16string>{dir + u"EXTRA.DAT"});
  EXPECT_EQ(std::u16string(d.pMonitorName), u"RX Language Monitor");
  EXPECT_EQ(std::u16string(d.pDefaultDataType), u"RAW");
  // The id comes back in lower case although the INF writes it in mixed case.
  EXPECT_EQ(std::u16string(d.pszHardwareID), u"usbprint\\makerrx_410a");
  // The INF says %Maker% for both the maker and the provider, so these values show that the
  // Strings section was applied.
  EXPECT_EQ(std::u16string(d.pszMfgName), u"Veldra");
  EXPECT_EQ(std::u16string(d.pszProvider), u"Veldra");
  EXPECT_EQ(d.dwlDriverVersion, (3ull << 48) | (1ull << 32) | (4ull << 16) | 1);
  SYSTEMTIME st{};
  // The date in DriverVer is month first, so 07/15/2011 is the 15th of July.
  ASSERT_TRUE(FileTimeToSystemTime(&d.ftDriverDate, &st));
  EXPECT_EQ(st.wYear, 2011);
  EXPECT_EQ(st.wMonth, 7);
  EXPECT_EQ(st.wDay, 15);
  EXPECT_TRUE(fs::exists(*qv::host_path(dir + u"EXTRA.DAT")));
  EXPECT_TRUE(fs::exists(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\color\\RX.ICM")));
}

TEST_F(DriverStore, PackageInUseStays) {
  std::u16string stored;
  ASSERT_EQ(upload(stored), S_OK);
  ASSERT_EQ(InstallPrinterDriverFromPackageW(nullptr, stored.c_str(), u"Maker RX 410", nullptr, 0), S_OK);
  // The installed driver holds its package, so even an administrator cannot delete it yet.
  EXPECT_EQ(DeletePrinterDriverPackageW(nullptr, stored.c_str(), nullptr),
            HRESULT_FROM_WIN32(ERROR_PRINTER_DRIVER_PACKAGE_IN_USE));
  EXPECT_EQ(packages(), 1u);
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"Maker RX 410"), DPD_DELETE_UNUSED_FILES, 0));
  // Checked after the driver is gone, so the refusal comes from the missing right and not from the
  // package being in use.
  set_admin(false);
  EXPECT_EQ(DeletePrinterDriverPackageW(nullptr, stored.c_str(), nullptr), E_ACCESSDENIED);
  set_admin(true);
  EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, qv::to_utf8(stored).c_str(), nullptr), S_OK);
  EXPECT_EQ(packages(), 0u);
  // Once deleted, the path no longer names a package, and a second deletion says so.
  EXPECT_EQ(DeletePrinterDriverPackageW(nullptr, stored.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(DriverStore, PublishedCopyLeadsToTheStoreAndGoesWithIt) {
  std::u16string stored;
  ASSERT_EQ(upload(stored), S_OK);
  // The upload published the INF in the Inf folder.
  const fs::path published = *qv::host_path(u"C:\\Windows\\Inf\\oem0.inf");
  ASSERT_TRUE(fs::exists(published));
  char location[MAX_PATH] = {};
  DWORD need = 0;
  // A bare file name is looked up in the Inf folder; the full path further down gives the same
  // answer.
  ASSERT_TRUE(SetupGetInfDriverStoreLocationA("oem0.inf", nullptr, nullptr, location, MAX_PATH, &need));
  EXPECT_EQ(qv::to_utf16(location), stored);
  EXPECT_EQ(need, stored.size() + 1);
  // The same by the full path and for the AMD64 platform; the x86 platform has no such package.
  SP_ALTPLATFORM_INFO_V2 alt{sizeof alt, VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM, 6, 0, 9, 0, 0, 0};
  ASSERT_TRUE(SetupGetInfDriverStoreLocationA("C:\\Windows\\Inf\\oem0.inf", &alt, nullptr, location, MAX_PATH, &need));
  EXPECT_EQ(qv::to_utf16(location), stored);
  // The rest of the structure stays as it was, so the architecture alone turns the answer into not
  // found.
  alt.ProcessorArchitecture = 0;
  EXPECT_FALSE(SetupGetInfDriverStoreLocationA("oem0.inf", &alt, nullptr, location, MAX_PATH, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  char small[8];
  EXPECT_FALSE(SetupGetInfDriverStoreLocationA("oem0.inf", nullptr, nullptr, small, sizeof small, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The short buffer still reports the full size, with the terminating null, so a caller can
  // allocate and ask again.
  EXPECT_EQ(need, stored.size() + 1);
  // An INF of the Inf folder that no package holds, and one that is not there.
  write_file(u"C:\\Windows\\Inf\\oem7.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n");
  // The two errors differ: an INF that exists but belongs to no package is not found in the store,
  // while a missing INF is a missing file.
  EXPECT_FALSE(SetupGetInfDriverStoreLocationA("oem7.inf", nullptr, nullptr, location, MAX_PATH, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(SetupGetInfDriverStoreLocationA("oem9.inf", nullptr, nullptr, location, MAX_PATH, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Deleting the package takes its published copy (and its .pnf) too, nothing else.
  write_file(u"C:\\Windows\\Inf\\oem0.pnf", "precompiled");
  ASSERT_EQ(DeletePrinterDriverPackageW(nullptr, stored.c_str(), nullptr), S_OK);
  EXPECT_FALSE(fs::exists(published));
  EXPECT_FALSE(fs::exists(*qv::host_path(u"C:\\Windows\\Inf\\oem0.pnf")));
  // oem7.inf sits in the same folder but belongs to no package, so the deletion must leave it
  // alone.
  EXPECT_TRUE(fs::exists(*qv::host_path(u"C:\\Windows\\Inf\\oem7.inf")));
}

}  // namespace driver_store_test

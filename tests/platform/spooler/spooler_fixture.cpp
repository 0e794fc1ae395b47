/*
 * Puts spooler state in place through the same public calls the tests use, and reads back what the
 * test UI driver logged. A driver and a port have to exist before a printer that names them, so
 * callers install the driver, add the port, then add the printer. Most helpers report trouble as
 * test failures themselves, while install_test_driver hands back the result so that a refused
 * install can be tested. Strings go into local copies first because the Win32 records take
 * writable pointers.
 */
#include "spooler_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qvtest.h"
#include "read_file.h"

namespace spltest {
namespace fs = std::filesystem;

void add_test_driver(bool with_ui) {
  fs::path src = qvtest::root() / "drive_c" / "media";
  fs::create_directories(src);
  // Placeholder files, each holding its own name as text; only the UI driver copied below is a
  // real library.
  for (const char *f : {"TSTDRV1G.DLL", "TSTDRV1C.DLL", "TSTDRV1D.VMD", "TSTDRV1H.CHM"}) std::ofstream(src / f) << f;
  if (with_ui) fs::copy_file(QV_TEST_UI_DRIVER, src / "QVTSTUI1.DLL", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(install_test_driver(APD_COPY_NEW_FILES, with_ui ? u"QVTSTUI1.DLL" : u"TSTDRV1C.DLL")) << GetLastError();
}

BOOL install_test_driver(DWORD flags, const std::u16string &ui_file, const std::u16string &extra_dependent) {
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  std::u16string name = kDriver;
  std::u16string drv = u"C:\\media\\TSTDRV1G.DLL", data = u"C:\\media\\TSTDRV1D.VMD";
  std::u16string ui = u"C:\\media\\" + ui_file;
  std::u16string help = u"C:\\media\\TSTDRV1H.CHM";
  // The list ends with an extra null: one file gives path, null, null. The nulls are appended as
  // characters because building a string from a literal stops at its first null.
  std::u16string deps = std::u16string(u"C:\\media\\TSTDRV1C.DLL") + u'\0';
  if (!extra_dependent.empty()) deps += u"C:\\media\\" + extra_dependent + u'\0';
  deps += u'\0';
  di.pName = name.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = ui.data();
  di.pHelpFile = help.data();
  di.pDependentFiles = deps.data();
  return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), flags);
}

std::u16string add_file_port(const std::u16string &windows_file, std::string *host_file) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  // This name opens a command channel to the local port monitor instead of a printer, and adding a
  // port asks for server administration access.
  std::u16string name = u",XcvMonitor Local Port";
  EXPECT_TRUE(OpenPrinterW(name.data(), &xcv, &defaults)) << GetLastError();
  // status starts at 1 so that the success checked below must have been written by the call.
  DWORD needed = 0, status = 1;
  std::u16string port = windows_file;
  // The input size is in bytes with the terminator: C:\out\job.prn has 14 characters, so 30 bytes
  // are sent.
  EXPECT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()),
                       static_cast<DWORD>((port.size() + 1) * 2), nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(xcv);
  if (host_file) *host_file = *qv::host_path(windows_file);
  // Only the folder is created, not the output file.
  fs::create_directories(fs::path(*qv::host_path(windows_file)).parent_path());
  return port;
}

void add_printer(const std::u16string &name, const std::u16string &port) {
  PRINTER_INFO_2W pi{};
  std::u16string n = name, drv = kDriver, p = port, proc = u"winprint";
  pi.pPrinterName = n.data();
  pi.pPortName = p.data();
  pi.pDriverName = drv.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

// Reads the whole record and writes it back with the share name and flag changed, so the other
// settings stay. share_name must live until SetPrinterW returns.
void share_printer(const std::u16string &name, const std::u16string &share) {
  HANDLE h = open(name, PRINTER_ALL_ACCESS);
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, record.data(), needed, &needed)) << GetLastError();
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(record.data());
  std::u16string share_name = share;
  info->pShareName = share_name.data();
  info->Attributes |= PRINTER_ATTRIBUTE_SHARED;
  EXPECT_TRUE(SetPrinterW(h, 2, record.data(), 0)) << GetLastError();
  ClosePrinter(h);
}

void add_test_printer(const std::u16string &port) {
  PRINTER_INFO_2W pi{};
  std::u16string name = kPrinter, drv = kDriver, p = port, proc = u"winprint", comment = u"second floor";
  pi.pPrinterName = name.data();
  pi.pPortName = p.data();
  pi.pDriverName = drv.data();
  pi.pPrintProcessor = proc.data();
  pi.pComment = comment.data();
  // The comment and the bidirectional flag are what the level 2 test looks for; add_printer sets
  // neither.
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

HANDLE open(const std::u16string &name, ACCESS_MASK access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  std::u16string n = name;
  // EXPECT is used because ASSERT cannot return from a non-void function. On failure the caller
  // gets a null handle and the test goes on; on success the caller must close it.
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, &defaults)) << GetLastError();
  return h;
}

std::string read_file(const std::string &host_path) {
  return qvtest::read_file(host_path);
}

std::vector<std::string> ui_driver_log() {
  std::istringstream in(read_file((qvtest::root() / "ui-driver.log").string()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void set_admin(bool admin) {
  // Loads all settings and changes one, so that saving keeps the rest.
  auto s = qv::platform::settings();
  s.is_admin = admin;
  qv::platform::save_settings(s);
}

}  // namespace spltest

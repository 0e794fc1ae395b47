/*
 * Drives the winspool, registry and service-control calls against real spooler state and checks
 * both results and error codes. Every test on the fixture starts with the test driver, a file port
 * and kPrinter already in place; the handle test at the end of the first group runs without them.
 * Where the error code matters, GetLastError is read right after the failing call, before another
 * call can replace it. Records of varying size are fetched in two steps, one call for the size and
 * one for the data. KeyText and Rename serve the last test, which follows a printer's registry key
 * through renames.
 */
#include <cstring>

#include "spooler_fixture.h"

namespace {

using namespace spltest;

class Printers : public ::testing::Test {
 protected:
  // The order counts: a printer names its driver and port, and AddPrinterW refuses unknown ones. A
  // fatal assertion inside a helper returns only from that helper, but GoogleTest then skips the
  // test body.
  void SetUp() override {
    add_test_driver();
    port_ = add_file_port(u"C:\\out\\job.prn");
    add_test_printer(port_);
  }
  // Port name as registered, kept so a test can compare it or put another printer on the same
  // port.
  std::u16string port_;
};

TEST_F(Printers, CreatedPrinterReportsItsDriverPortAndFieldsAtLevel2) {
  HANDLE h = open(kPrinter);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size must exceed the structure because the strings it points to are stored behind it in
  // the same buffer.
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
  std::vector<BYTE> small(needed - 1);
  // One byte short must still be refused. This call also rewrites needed, and the next buffer is
  // sized from it, so a refusal has to report the full size again.
  EXPECT_FALSE(GetPrinterW(h, 2, small.data(), needed - 1, &needed));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
  EXPECT_EQ(std::u16string(pi->pPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(pi->pDriverName), kDriver);
  EXPECT_EQ(std::u16string(pi->pPortName), port_);
  EXPECT_EQ(std::u16string(pi->pComment), u"second floor");
  EXPECT_EQ(std::u16string(pi->pPrintProcessor), u"winprint");
  EXPECT_EQ(std::u16string(pi->pDatatype), u"RAW");
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI);
  // Every string lies inside the caller's buffer.
  for (auto *s : {pi->pPrinterName, pi->pDriverName, pi->pPortName}) {
    // Only the start of each string is tested: it must lie after the fixed structure and before
    // the end of the buffer.
    EXPECT_GE(reinterpret_cast<BYTE *>(s), buf.data() + sizeof(PRINTER_INFO_2W));
    EXPECT_LT(reinterpret_cast<BYTE *>(s), buf.data() + needed);
  }
  ClosePrinter(h);
}

TEST_F(Printers, AnsiFormsConvertNamesAndDevmodes) {
  HANDLE h = nullptr;
  char name[] = "QV Test Printer";
  // No defaults are passed, so this handle has no administer right; the DEVMODE is set through a
  // second handle opened with full access.
  ASSERT_TRUE(OpenPrinterA(name, &h, nullptr));
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmSpecVersion = DM_SPECVERSION;
  // dmDriverExtra counts the private bytes that follow the structure. Filling the buffer with 0x11
  // and copying dm over its front leaves just those eight bytes at 0x11.
  dm.dmDriverExtra = 8;
  // Six bytes are two UTF-16 units and the terminator.
  std::memcpy(dm.dmFormName, u"A4", 6);
  std::vector<BYTE> whole(sizeof dm + 8, 0x11);
  std::memcpy(whole.data(), &dm, sizeof dm);
  HANDLE admin = open(kPrinter, PRINTER_ALL_ACCESS);
  PRINTER_INFO_8W p8{reinterpret_cast<DEVMODEW *>(whole.data())};
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&p8), 0));
  DWORD needed = 0;
  GetPrinterA(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterA(h, 2, buf.data(), needed, &needed));
  auto *pi = reinterpret_cast<PRINTER_INFO_2A *>(buf.data());
  EXPECT_STREQ(pi->pPrinterName, "QV Test Printer");
  ASSERT_NE(pi->pDevMode, nullptr);
  EXPECT_EQ(pi->pDevMode->dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(pi->pDevMode->dmDriverExtra, 8);
  EXPECT_STREQ(reinterpret_cast<char *>(pi->pDevMode->dmFormName), "A4");
  // DEVMODEA is smaller than DEVMODEW, so the private bytes must move to follow the converted
  // structure. Offset 7 is the last of the eight, which shows that the tail was carried over in
  // full length.
  EXPECT_EQ(reinterpret_cast<BYTE *>(pi->pDevMode)[sizeof(DEVMODEA) + 7], 0x11);
  ClosePrinter(h);
  ClosePrinter(admin);
}

TEST_F(Printers, EnumerationListsLocalPrintersAtEveryLevel) {
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    DWORD needed = 0, count = 0;
    // Sizing call; its result is ignored because only needed matters here.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buf.data(), needed, &needed, &count)) << level;
    // SetUp adds one printer, so a count other than 1 means that state leaked in from elsewhere or
    // the level lists wrongly.
    EXPECT_EQ(count, 1u) << level;
  }
  DWORD needed = 0, count = 0;
  // The buffer is null and empty as well, so the level has to be judged before the buffer size for
  // this error to come out.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(Printers, AddingRefusesBadNamesUnknownPortsAndDrivers) {
  // Each row breaks one rule and keeps the other fields valid, so the error has a single cause. A
  // null port stands for the fixture's port.
  struct Case {
    const char16_t *name, *port, *driver;
    DWORD error;
  } cases[] = {
      {u"bad\\name", nullptr, kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"Other", u"NOPORT:", kDriver, ERROR_UNKNOWN_PORT},
      {u"Other", nullptr, u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {kPrinter, nullptr, kDriver, ERROR_PRINTER_ALREADY_EXISTS},
  };
  for (const auto &c : cases) {
    PRINTER_INFO_2W pi{};
    // The record takes writable pointers, so the strings are copied into locals that outlive the
    // AddPrinterW call.
    std::u16string name = c.name, port = c.port ? c.port : port_, drv = c.driver;
    pi.pPrinterName = name.data();
    pi.pPortName = port.data();
    pi.pDriverName = drv.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << std::string(name.begin(), name.end());
  }
}

TEST_F(Printers, NonAdministratorsUseButCannotAdministerPrinters) {
  // Rights are dropped only after SetUp, since adding a printer itself needs them, as the end of
  // this test shows.
  set_admin(false);
  HANDLE h = nullptr;
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, &all));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD v = 1;
  // SetPrinterDataW returns its error code directly, unlike the BOOL calls around it.
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"Key"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeletePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A user keeps a DEVMODE of their own (level 9) without administering the printer.
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmSpecVersion = DM_SPECVERSION;
  PRINTER_INFO_9W p9{&dm};
  EXPECT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&p9), 0)) << GetLastError();
  // The record is blank, yet the expected error is access denied: rights are checked before the
  // names in the record.
  PRINTER_INFO_2W pi{};
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
}

TEST_F(Printers, DefaultPrinterIsPerUserAndFollowsDeletion) {
  WCHAR buf[64];
  DWORD n = 64;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(SetDefaultPrinterW(kPrinter));
  // The count is in characters and goes both ways. The name has 15 characters, so 3 is refused and
  // n comes back as 16, terminator included; the next call succeeds with exactly that count.
  n = 3;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, std::u16string(kPrinter).size() + 1);
  ASSERT_TRUE(GetDefaultPrinterW(buf, &n));
  EXPECT_EQ(std::u16string(buf), kPrinter);
  EXPECT_FALSE(SetDefaultPrinterW(u"Nobody"));
  HANDLE h = open(kPrinter, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  // n is reset before each call because the previous one may have changed it.
  n = 64;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &n));
  // A new printer of the deleted one's name does not inherit its place.
  add_test_printer(port_);
  n = 64;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Printers, StoppedSpoolerServiceRefusesPrinterCalls) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE svc = OpenServiceW(scm, u"Spooler", SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  SERVICE_STATUS st{};
  // The stop is expected to be complete on return: the status must already read stopped, with no
  // polling.
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  HANDLE h = nullptr;
  std::u16string name = kPrinter;
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  // The service is started again here, and the printer from SetUp must open by name afterwards, so
  // it has to survive the restart.
  ASSERT_TRUE(StartServiceW(svc, 0, nullptr));
  EXPECT_FALSE(StartServiceW(svc, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  ASSERT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  ClosePrinter(h);
  EXPECT_EQ(OpenServiceW(scm, u"NoSuchService", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

TEST(PrinterHandles, StrayAndClosedHandlesAreRefused) {
  HANDLE h = nullptr;
  std::u16string name = u"Missing";
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  int junk = 0;
  // A valid, non-null address that was never handed out as a handle; it must be turned down
  // instead of being used as a printer object.
  EXPECT_FALSE(ClosePrinter(&junk));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  std::u16string server;
  // A null name opens the local print server, so this works without any printer. The second close
  // of the same handle must fail.
  ASSERT_TRUE(OpenPrinterW(nullptr, &h, nullptr));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(ClosePrinter(h));
}

}  // namespace

namespace {

const char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

std::u16string KeyText(const std::u16string &printer, const char16_t *value) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + printer;
  WCHAR text[256] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return u"<none>";
  return text;
}

// Reads the full level 2 record, swaps only the name pointer and writes it back, because a level 2
// set supplies all the settings and a blank record would lose the others. False means that either
// the read or the set failed.
bool Rename(HANDLE h, const char16_t *name) {
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(h, 2, buf.data(), needed, &needed)) return false;
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
  pi->pPrinterName = const_cast<LPWSTR>(name);
  return SetPrinterW(h, 2, buf.data(), 0);
}

}  // namespace

// Drivers tell a local printer from a connection by its key, so the key follows every rename with what drivers
// stored in it.
TEST_F(Printers, RenamedPrinterKeyMovesWithItsValues) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + kPrinter;
  const char16_t stored[] = u"kept";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: five units make 10.
  ASSERT_EQ(RegSetValueExW(key, u"DriverNote", 0, REG_SZ, reinterpret_cast<const BYTE *>(stored), sizeof stored),
            ERROR_SUCCESS);
  RegCloseKey(key);
  HANDLE h = open(kPrinter, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(Rename(h, u"Renamed Printer"));
  EXPECT_EQ(KeyText(kPrinter, u"Name"), u"<none>");
  EXPECT_EQ(KeyText(u"Renamed Printer", u"Name"), u"Renamed Printer");
  EXPECT_EQ(KeyText(u"Renamed Printer", u"DriverNote"), u"kept");
  // A change of case keeps the one key and its values.
  ASSERT_TRUE(Rename(h, u"RENAMED Printer"));
  // Registry key names ignore case, so the earlier spelling still finds the key, while the Name
  // value must show the new case.
  EXPECT_EQ(KeyText(u"Renamed Printer", u"Name"), u"RENAMED Printer");
  EXPECT_EQ(KeyText(u"Renamed Printer", u"DriverNote"), u"kept");
  // A refused rename leaves the key alone.
  add_test_printer(port_);
  // The first rename freed kPrinter and add_test_printer took it again, so renaming back now
  // collides with an existing printer.
  EXPECT_FALSE(Rename(h, kPrinter));
  EXPECT_EQ(KeyText(u"RENAMED Printer", u"Name"), u"RENAMED Printer");
  ClosePrinter(h);
}

// The setup library's printer lists, default printer, renaming and sharing over the platform's spooler, with
// the NT 4.0 default-printer form in the "windows" profile section.
#include <gtest/gtest.h>

#include <string>

#include "../../platform/spooler/spooler_fixture.h"
#include "os_version.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_printers.h"

namespace {

// Checks printer lists, the default printer, renaming and sharing through the setup library's
// narrow and wide calls. Each test starts on Windows 10.0 and, where it needs a printer, has the
// fixture add a driver, then a file port, then the printer that joins them. Changes are read back
// through the matching getter, or on NT 4.0 from the profile section itself.
class Printers : public ::testing::Test {
 protected:
  void SetUp() override { SetWindowsVersion(10, 0); }
  void TearDown() override { ResetOsTypeCacheA(); }
  // kPrinter on a file port; returns the port name.
  std::string add_printer() {
    spltest::add_test_driver();
    std::u16string port = spltest::add_file_port(u"C:\\out.prn");
    spltest::add_test_printer(port);
    // Narrows each UTF-16 unit to one char, which keeps the name intact only while it is ASCII.
    return std::string(port.begin(), port.end());
  }
};

TEST_F(Printers, NoPrintersGiveEmptyLists) {
  char **names = nullptr;
  EXPECT_EQ(LTgetPrinterNames(&names), 0);
  // An empty list is still an allocated array holding just its null end entry, and it is freed
  // like a full one.
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);
  LTfreePrinterNames(names);
  LTPrinterA *info = nullptr;
  int ok = 0;
  EXPECT_EQ(LTgetPrintersInfo(&info, &ok), 0);
  // The flag starts at 0, so the call must have set it: with a count of 0 it tells an empty list
  // from a failed query.
  EXPECT_EQ(ok, 1);
  LTfreePrintersInfo(info);
}

TEST_F(Printers, ListsHoldTheLocalPrinter) {
  std::string port = add_printer();
  char **names = nullptr;
  ASSERT_EQ(LTgetPrinterNames(&names), 1);
  EXPECT_STREQ(names[0], "QV Test Printer");
  EXPECT_EQ(names[1], nullptr);
  LTfreePrinterNames(names);
  WCHAR **wide = nullptr;
  ASSERT_EQ(LTgetPrinterNamesW(&wide), 1);
  EXPECT_EQ(std::u16string(wide[0]), u"QV Test Printer");
  LTfreePrinterNamesW(wide);

  LTPrinterA *info = nullptr;
  int ok = 0;
  ASSERT_EQ(LTgetPrintersInfo(&info, &ok), 1);
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(info[0].PrinterName, "QV Test Printer");
  EXPECT_EQ(info[0].PortName, port);
  EXPECT_STREQ(info[0].DriverName, "QV Test Driver");
  EXPECT_STREQ(info[0].ShareName, "");
  EXPECT_EQ(info[1].PrinterName, nullptr);
  LTfreePrintersInfo(info);
}

TEST_F(Printers, RenameAndDefaultPrinter) {
  add_printer();
  ASSERT_EQ(LTRenamePrinterW(nullptr, u"QV Test Printer", u"Office"), 1);
  EXPECT_EQ(LTRenamePrinterA(nullptr, "No Such Printer", "Other"), 0);
  EXPECT_EQ(LTSetDefaultPrinterA(""), 0);
  EXPECT_EQ(LTSetDefaultPrinterA("No Such Printer"), 0);
  ASSERT_EQ(LTSetDefaultPrinterA("Office"), 1);
  char small[4];
  DWORD length = sizeof small;
  // A buffer that is too small makes the call fail and report the size needed: "Office" is 6
  // characters plus the terminator, 7.
  EXPECT_EQ(LTGetDefaultPrinterA(small, &length), 0);
  EXPECT_EQ(length, 7u);
  char name[260];
  length = sizeof name;
  ASSERT_EQ(LTGetDefaultPrinterA(name, &length), 1);
  EXPECT_STREQ(name, "Office");
  WCHAR wide[260];
  DWORD size = sizeof wide;
  ASSERT_EQ(LTGetDefaultPrinterW(wide, &size), 1);
  EXPECT_EQ(std::u16string(wide), u"Office");
  // The wide call counts in bytes, both in and out: 7 units of 2 bytes make 14.
  EXPECT_EQ(size, 14u);
}

TEST_F(Printers, Nt4KeepsTheDefaultInTheWindowsSection) {
  std::string port = add_printer();
  // Switched only after the printer was added, so just the default-printer calls run as NT 4.0.
  SetWindowsVersion(4, 0);
  ASSERT_EQ(LTSetDefaultPrinterA("QV Test Printer"), 1);
  char device[260] = {};
  GetProfileStringA("windows", "device", "", device, sizeof device);
  EXPECT_EQ(std::string(device), "QV Test Printer,QV Test Driver," + port);
  // Without a "Devices" entry the line was built from the printer's driver and port. With one, the
  // entry's text follows the printer name instead.
  ASSERT_TRUE(WriteProfileStringA("Devices", "QV Test Printer", "winspool,Ne00:"));
  ASSERT_EQ(LTSetDefaultPrinterA("QV Test Printer"), 1);
  GetProfileStringA("windows", "device", "", device, sizeof device);
  EXPECT_STREQ(device, "QV Test Printer,winspool,Ne00:");
  char name[260];
  DWORD length = sizeof name;
  ASSERT_EQ(LTGetDefaultPrinterA(name, &length), 1);
  // Only the part before the first comma of the device line comes back as the name.
  EXPECT_STREQ(name, "QV Test Printer");
}

TEST_F(Printers, SharingKeepsTheShareNameWhenTurnedOff) {
  add_printer();
  ASSERT_EQ(LTsetPrinterInfo2A("QV Test Printer", "LabShare", 1), 1);
  char share[260];
  int shared = -1;
  ASSERT_EQ(LTgetPrinterInfo2A("QV Test Printer", share, sizeof share, &shared), 1);
  EXPECT_STREQ(share, "LabShare");
  EXPECT_EQ(shared, 1);
  // A null share name with sharing off must leave the stored name alone, so "LabShare" is still
  // read back below.
  ASSERT_EQ(LTsetPrinterInfo2W(u"QV Test Printer", nullptr, 0), 1);
  WCHAR wide[260];
  // The size here is the element count, 260, not the 520 bytes that the wide default-printer call
  // would be given.
  ASSERT_EQ(LTgetPrinterInfo2W(u"QV Test Printer", wide, 260, &shared), 1);
  EXPECT_EQ(std::u16string(wide), u"LabShare");
  EXPECT_EQ(shared, 0);
  char cut[4];
  // Unlike the default-printer call, a short buffer still succeeds and cuts the text: 4 chars hold
  // "Lab" and the terminator.
  ASSERT_EQ(LTgetPrinterInfo2A("QV Test Printer", cut, sizeof cut, &shared), 1);
  EXPECT_STREQ(cut, "Lab");
  EXPECT_EQ(LTgetPrinterInfo2A("No Such Printer", share, sizeof share, &shared), 0);
}

}  // namespace

/*
 * Exercises the print spooler's forms, its driver installation and the driver's part in
 * DocumentPropertiesW. Most lists and records are fetched with two calls, the first without a
 * buffer to learn the size and the second with a buffer of that size, which must outlive the
 * structures read from it. A driver has to be installed before a printer can use it, and they are
 * removed in the opposite order.
 */
#include <filesystem>

#include "qv/paths.h"
#include "spooler_fixture.h"

namespace {

using namespace spltest;

TEST(Forms, BuiltInFormsAndUserFormsAreListed) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(nullptr, &h, nullptr));
  // Form sizes are in thousandths of a millimetre, so 100000 by 148000 is 100 x 148 mm. The
  // rectangle is left, top, right, bottom and here covers the whole sheet.
  FORM_INFO_1W custom{FORM_USER, const_cast<LPWSTR>(u"Postcard 100x148"), {100000, 148000}, {0, 0, 100000, 148000}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&custom)));
  // A form name can be added only once; the second attempt fails with ERROR_FILE_EXISTS.
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&custom)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // The printable area reaches to 2000 on a sheet 1000 wide, so the form is refused.
  FORM_INFO_1W bad{FORM_USER, const_cast<LPWSTR>(u"Bad"), {1000, 1000}, {0, 0, 2000, 1000}};
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&bad)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));

  DWORD needed = 0, count = 0;
  // Only the needed size matters here, so the result of the call is not checked.
  EnumFormsW(h, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  auto *forms = reinterpret_cast<FORM_INFO_1W *>(buf.data());
  bool a4 = false;
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == u"A4")
      a4 = forms[i].Size.cx == 210000 && forms[i].Size.cy == 297000 && forms[i].Flags == FORM_BUILTIN;
  EXPECT_TRUE(a4);
  // The form added above comes last in the list, after the built-in ones.
  EXPECT_EQ(std::u16string(forms[count - 1].pName), u"Postcard 100x148");

  // Asks with a small p for a form added with a capital one: form names are matched without regard
  // to case.
  GetFormW(h, const_cast<LPWSTR>(u"postcard 100x148"), 1, nullptr, 0, &needed);
  std::vector<BYTE> one(needed);
  ASSERT_TRUE(GetFormW(h, const_cast<LPWSTR>(u"postcard 100x148"), 1, one.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<FORM_INFO_1W *>(one.data())->Size.cy, 148000);
  // Built-in forms cannot be deleted; user forms can.
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"A4")));
  EXPECT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(u"Postcard 100x148")));
  // The buffer is still large enough for this form, so the failure can only come from the name
  // being gone.
  EXPECT_FALSE(GetFormW(h, const_cast<LPWSTR>(u"Postcard 100x148"), 1, one.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
  ClosePrinter(h);
}

TEST(Drivers, AddedDriverFilesLieInTheDriverDirectory) {
  add_test_driver();
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  EXPECT_EQ(std::u16string(dir), u"C:\\Windows\\System32\\spool\\drivers\\x64");
  // The reported directory stops at the environment, x64; the files lie one level deeper, in the
  // folder for driver version 3.
  auto host = qv::host_path(std::u16string(dir) + u"\\3");
  ASSERT_TRUE(host);
  for (const char *f : {"TSTDRV1G.DLL", "TSTDRV1C.DLL", "TSTDRV1D.VMD", "TSTDRV1H.CHM"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*host) / f)) << f;

  add_test_printer(u"NUL:");
  HANDLE h = open(kPrinter);
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed));
  auto *di = reinterpret_cast<DRIVER_INFO_3W *>(buf.data());
  EXPECT_EQ(std::u16string(di->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TSTDRV1G.DLL");
  // pDependentFiles holds several strings, each with its own terminator and an empty one at the
  // end. Building a string from it reads just the first entry.
  EXPECT_EQ(std::u16string(di->pDependentFiles), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TSTDRV1C.DLL");
  ClosePrinter(h);

  std::u16string env = u"Windows x64", name = kDriver;
  // A driver cannot be deleted while a printer uses it. Once the printer is deleted the same call
  // succeeds and takes the files with it.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, env.data(), name.data(), DPD_DELETE_ALL_FILES, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
  h = open(kPrinter, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, env.data(), name.data(), DPD_DELETE_ALL_FILES, 0));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*host) / "TSTDRV1G.DLL"));
}

TEST(Drivers, MissingDriverFilesAreRefused) {
  DRIVER_INFO_3W di{};
  std::u16string name = u"Broken", path = u"C:\\nowhere\\X.DLL";
  di.cVersion = 3;
  di.pName = name.data();
  // All three required files point to one path that does not exist, so the driver is refused.
  di.pDriverPath = di.pDataFile = di.pConfigFile = path.data();
  EXPECT_FALSE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(UiDriver, SpoolerCallsTheUiDriverForNewPrintersAndDocumentProperties) {
  add_test_driver(true);
  add_test_printer(u"NUL:");
  auto log = ui_driver_log();
  ASSERT_FALSE(log.empty());
  // The log already has this entry before the test opens the printer, so adding the printer is
  // what called the UI driver.
  EXPECT_EQ(log[0], "DrvPrinterEvent QV Test Printer 3 1");
  HANDLE h = open(kPrinter);
  std::u16string name = kPrinter;
  // With mode 0 the call returns the bytes needed: the public DEVMODEW plus 16 private bytes of
  // the test driver.
  LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODEW) + 16));
  std::vector<BYTE> out(size);
  // The input has no private part, and dmFields marks the copies as the one setting to take over.
  DEVMODEW in{};
  in.dmSize = sizeof in;
  in.dmFields = DM_COPIES;
  in.dmCopies = 3;
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW *>(out.data()), &in,
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            1);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmCopies, 3);
  // The last of the 16 private bytes is filled although the input brought none, so the driver's
  // own part reaches the output.
  EXPECT_EQ(out[sizeof(DEVMODEW) + 15], 0x5A);
  ClosePrinter(h);
}

TEST(UiDriver, PrinterWithoutUiDriverGetsThePublicDevmode) {
  add_test_driver(false);
  add_test_printer(u"NUL:");
  std::u16string name = kPrinter;
  // The printer is found by name without a handle, and with no UI driver the size has no private
  // bytes added.
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0),
            static_cast<LONG>(sizeof(DEVMODEW)));
  DEVMODEW out{};
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), &out, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(std::u16string(out.dmDeviceName), kPrinter);
  EXPECT_EQ(out.dmSpecVersion, DM_SPECVERSION);
}

}  // namespace

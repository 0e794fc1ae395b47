// Whether a printer sits on a USB port, for printers the spooler really has: a port counts when a USBPRINT
// device of the machine names it, not by its name alone.
#include "usb_port.h"
#include "spooler_fixture.h"

namespace {

// A local port of that name (the local monitor takes any name; the spooler has no USB monitor here).
void AddLocalPort(std::u16string port) {
  HANDLE xcv = nullptr;
  std::u16string monitor = u",XcvMonitor Local Port";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(monitor.data()), &xcv, &defaults));
  DWORD needed = 0, status = 1;
  EXPECT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), static_cast<DWORD>((port.size() + 1) * 2),
                       nullptr, 0, &needed, &status));
  ClosePrinter(xcv);
}

// A USBPRINT device whose "PortName" is `port`.
void PlantUsbDevice(const std::u16string &instance, const std::u16string &port) {
  HKEY key = nullptr;
  const std::u16string path = u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\RXT410\\" + instance + u"\\Device Parameters";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port.c_str()),
                           static_cast<DWORD>((port.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

using qv::auth::IsUsbPrinterPort;

TEST(UsbPrinterPort, ByThePrinterPort) {
  spltest::add_test_driver();
  PlantUsbDevice(u"1&USB001", u"USB001");
  PlantUsbDevice(u"1&USB002", u"USB002");
  struct Case {
    std::u16string port;
    BOOL usb;
  };
  const std::vector<Case> cases = {
      {u"USB001", TRUE}, {u"usb002", TRUE}, {u"LPT1:", FALSE}, {u"USB", FALSE}, {u"USB003", FALSE}};
  for (const Case &c : cases) {
    if (c.port != u"LPT1:") AddLocalPort(c.port);
    std::u16string name = u"P " + c.port;
    PRINTER_INFO_2W info{};
    info.pPrinterName = reinterpret_cast<LPWSTR>(name.data());
    info.pPortName = reinterpret_cast<LPWSTR>(const_cast<char16_t *>(c.port.c_str()));
    info.pDriverName = reinterpret_cast<LPWSTR>(const_cast<char16_t *>(spltest::kDriver));
    info.pPrintProcessor = reinterpret_cast<LPWSTR>(const_cast<char16_t *>(u"winprint"));
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    if (!added) {
      ADD_FAILURE() << "printer on " << std::string(c.port.begin(), c.port.end()) << ": " << GetLastError();
      continue;
    }
    ClosePrinter(added);
    HANDLE printer = spltest::open(name);
    EXPECT_EQ(IsUsbPrinterPort(printer), c.usb) << std::string(c.port.begin(), c.port.end());
    ClosePrinter(printer);
  }
  std::u16string file_port = spltest::add_file_port(u"C:\\out\\job.prn");
  spltest::add_test_printer(file_port);
  HANDLE printer = spltest::open(spltest::kPrinter);
  EXPECT_FALSE(IsUsbPrinterPort(printer));
  ClosePrinter(printer);
  EXPECT_FALSE(IsUsbPrinterPort(nullptr));
}

}  // namespace

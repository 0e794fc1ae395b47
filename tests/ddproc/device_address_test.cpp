// The device address export on real spooler printers: the typed address and its buffer sizes, a TCP/IP port
// answering through its monitor before the registry, a WSD port resolved from planted device keys.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include "devmode.h"
#include "qv/paths.h"
#include "qv/spooler.h"
#include "qvtest.h"
#include "test_printers.h"

namespace {

using AddressFn = BOOL(WINAPI *)(LPCWSTR, const DeviceOptionBlock *, char *, DWORD, DWORD *);

void SetHklmText(const std::u16string &path, const char16_t *name, const std::u16string &value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

class DeviceAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.DLL").string());
    lib_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib_, nullptr);
    address_ = reinterpret_cast<AddressFn>(reinterpret_cast<void *>(GetProcAddress(lib_, "DDProc_GetPrinterIPAddress")));
    ASSERT_NE(address_, nullptr);
  }
  void TearDown() override {
    for (HANDLE h : open_) ClosePrinter(h);
    if (lib_) FreeLibrary(lib_);
  }
  void AddPrinter(const std::u16string &name, const std::u16string &port) {
    open_.push_back(settingstest::AddPrinterOn(name, port, u"QV Address Driver"));
  }
  // The address of a queue from its port, or "<none>".
  std::string FromPort(const char16_t *printer) {
    DeviceOptionBlock options{};
    char out[64];
    DWORD required = 0;
    if (!address_(reinterpret_cast<LPCWSTR>(printer), &options, out, sizeof out, &required)) return "<none>";
    return out;
  }

  HMODULE lib_ = nullptr;
  AddressFn address_ = nullptr;
  std::vector<HANDLE> open_;
};

TEST_F(DeviceAddress, TypedAddressAndItsBufferSize) {
  DeviceOptionBlock options{};
  options.CustomAcquisition = 1;
  std::memcpy(options.IPAddress, u"192.168.1.20", 13 * 2);  // twelve characters
  char out[64];
  std::memset(out, 'x', sizeof out);
  DWORD required = 0;
  ASSERT_TRUE(address_(u"No Such Printer", &options, out, sizeof out, &required));
  EXPECT_STREQ(out, "192.168.1.20");
  char small[5];
  EXPECT_FALSE(address_(u"No Such Printer", &options, small, sizeof small, &required));
  EXPECT_EQ(required, 13u);
  // An empty typed address is no answer, and the queue is not asked.
  options.IPAddress[0] = 0;
  required = 0;
  EXPECT_FALSE(address_(u"No Such Printer", &options, out, sizeof out, &required));
  EXPECT_EQ(required, 0u);
  // A typed address that fills its field is read within it.
  for (auto &c : options.IPAddress) c = u'a';
  EXPECT_FALSE(address_(nullptr, &options, out, sizeof out, &required));
  EXPECT_EQ(required, 65u);
  char room[65];
  ASSERT_TRUE(address_(nullptr, &options, room, sizeof room, &required));
  EXPECT_EQ(std::strlen(room), 64u);
  EXPECT_FALSE(address_(u"No Such Printer", nullptr, out, sizeof out, &required));
}

TEST_F(DeviceAddress, QueuesAnswerFromTheirPorts) {
  settingstest::AddTcpPort(u"IP_10.1.2.3", u"10.1.2.3");
  AddPrinter(u"Tcp Printer", u"IP_10.1.2.3");
  // The monitor's registry copy says otherwise: the monitor's own answer comes first.
  SetHklmText(u"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.1.2.3",
              u"IPAddress", u"10.9.9.9");
  EXPECT_EQ(FromPort(u"Tcp Printer"), "10.1.2.3");

  qv::spooler::add_wsd_port(u"WSD-1", u"urn:uuid:dev-1");
  AddPrinter(u"Wsd Printer", u"WSD-1");
  SetHklmText(u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:dev-1", u"LocationInformation",
              u"http://10.4.4.4:5357/dev-1");
  EXPECT_EQ(FromPort(u"Wsd Printer"), "10.4.4.4");

  EXPECT_EQ(FromPort(u"No Such Printer"), "<none>");
}

}  // namespace

// Web-service device ports: their Xcv channel answers "IPAddress" with nothing and "DeviceID" with the device.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include "qv/spooler.h"

namespace {

TEST(WsdPorts, XcvAnswersDeviceIdAndNoAddress) {
  qv::spooler::add_wsd_port(u"WSD-77", u"urn:uuid:77");
  HANDLE xcv = nullptr;
  std::u16string name = u",XcvPort WSD-77";
  ASSERT_TRUE(OpenPrinterW(name.data(), &xcv, nullptr)) << GetLastError();
  // Starting at 99 proves that the zeros checked below were written by the call.
  DWORD needed = 99, status = 99;
  ASSERT_TRUE(XcvDataW(xcv, u"IPAddress", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  // The call itself succeeds even with no buffer; the shortage is reported in status. The 24 bytes
  // needed are 11 characters and a terminator at two bytes each, which is exactly the size of id.
  ASSERT_TRUE(XcvDataW(xcv, u"DeviceID", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 24u);
  WCHAR id[12];
  ASSERT_TRUE(XcvDataW(xcv, u"DeviceID", nullptr, 0, reinterpret_cast<PBYTE>(id), sizeof id, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(id), u"urn:uuid:77");
  ClosePrinter(xcv);

  BYTE ports[4096];
  DWORD count = 0;
  ASSERT_TRUE(EnumPortsW(nullptr, 2, ports, sizeof ports, &needed, &count));
  bool listed = false;
  for (DWORD i = 0; i < count; ++i) {
    const auto &p = reinterpret_cast<PORT_INFO_2W *>(ports)[i];
    // Finding the name is not enough: listed becomes true only if the port also belongs to the
    // expected monitor.
    if (std::u16string(p.pPortName) == u"WSD-77") listed = std::u16string(p.pMonitorName) == u"WSD Port";
  }
  EXPECT_TRUE(listed);
}

}  // namespace

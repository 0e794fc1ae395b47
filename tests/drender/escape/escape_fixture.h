// The render core installed for a printer on a file port (RenderFixture), with the escape entry and the
// job steps as the engine calls them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "oemdev_block.h"
#include "pclxl_decode.h"
#include "render_fixture.h"
#include "render_pdev.h"

namespace esctest {

class EscapeTest : public rtest::RenderFixture {
 protected:
  ULONG Esc(Device &d, ULONG code, const void *in = nullptr, ULONG cjIn = 0, void *out = nullptr, ULONG cjOut = 0) {
    return entry<PFN_DrvEscape>(INDEX_DrvEscape)(d.so, code, cjIn, const_cast<void *>(in), cjOut, out);
  }
  template <typename T>
  ULONG EscIn(Device &d, ULONG code, const T &in) {
    return Esc(d, code, &in, sizeof in);
  }
  static qv::render::RenderPDEV *Pdev(Device &d) { return reinterpret_cast<qv::render::RenderPDEV *>(d.pdev); }
  static OEMDEV &Block(Device &d) { return Pdev(d)->pDevMode->devmode.block; }

  // The copy of the device record the UI driver reads.
  std::vector<BYTE> Copy(Device &d, ULONG code = 0x10001) {
    std::vector<BYTE> copy(qv::render::kPdevSize);
    EXPECT_EQ(Esc(d, code, nullptr, 0, copy.data(), static_cast<ULONG>(copy.size())), 1u);
    return copy;
  }
  static OEMDEV BlockOf(const std::vector<BYTE> &copy) {
    OEMDEV b;
    std::memcpy(&b, copy.data() + 232, sizeof b);
    return b;
  }
  static DeviceOptionBlock OptionsOf(const std::vector<BYTE> &copy) {
    DeviceOptionBlock o;
    std::memcpy(&o, copy.data() + 7780, sizeof o);
    return o;
  }
  // The block of the job's copy, changed and checksummed, sent back as 0x40004.
  ULONG SendBlock(Device &d, const std::function<void(OEMDEV &)> &change, bool checksum = true) {
    OEMDEV b = BlockOf(Copy(d));
    change(b);
    if (checksum) UpdateOEMDevChecksum(&b);
    return EscIn(d, 0x40004, b);
  }

  // The job spools EMF and its printer asks for user verification and department management.
  DeviceOptionBlock SpoolEmfWithAuthentication(Device &d) {
    DeviceOptionBlock o = OptionsOf(Copy(d));
    o.EMFSpool = 1;
    o.nDeviceWord962 = o.nDeviceWord964 = 1;
    EXPECT_EQ(EscIn(d, 0x40020, o), 1u);
    return o;
  }
  // Pages the driver records: collated copies it makes itself.
  void RecordPages(Device &d) {
    EXPECT_EQ(SendBlock(d, [](OEMDEV &b) {
                b.bCollate = 1;
                b.nCopies = 2;
              }),
              1u);
  }
  // The job that reached the port, decoded.
  qv::pclxl::Job Decoded() {
    std::string out = delivered();
    auto decoded = qv::pclxl::decode_job(std::vector<uint8_t>(out.begin(), out.end()));
    EXPECT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
    return decoded ? *decoded.job : qv::pclxl::Job{};
  }

  // A DEVMODE of the printer with its block changed, for enabling.
  FullDevMode Devmode(const std::function<void(OEMDEV &)> &change) {
    FullDevMode dm = enabled_devmode();
    change(dm.devmode.block);
    UpdateOEMDevChecksum(&dm.devmode.block);
    return dm;
  }

  void StartDoc(Device &d) {
    std::u16string doc = u"Escape job", type = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(job, 0u) << GetLastError();
    ASSERT_TRUE(entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d.so, doc.data(), job));
  }
  void StartPage(Device &d) { ASSERT_TRUE(entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(d.so)); }
  void SendPage(Device &d) { ASSERT_TRUE(entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(d.so)); }
  void EndDoc(Device &d) {
    entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d.so, 0);
    EndDocPrinter(printer());
  }
};

}  // namespace esctest

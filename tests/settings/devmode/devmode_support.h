// What the DEVMODE tests share: the demo model loaded as the process's model (its model-info record, the default
// block built over it and a default option block with a marked IP address), a valid driver DEVMODE made from
// it, and a printer whose driver name the test chooses.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "default_oemdev.h"
#include "devmode.h"
#include "oemdev_block.h"
#include "qvtest.h"

class DemoModel {
 public:
  DemoModel() {
    VmdFile *file = VmdOpenFile((qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string().c_str());
    EXPECT_NE(file, nullptr);
    info_ = BuildModelInfo(file);
    block_ = GetOEMDevTemplate();
    BuildDefaultOEMDev(file, info_, &block_, 1, "A4", u"/nowhere/QVPDRJ1U.DLL", u"QVPDRJ1F.DLL");
    UpdateOEMDevChecksum(&block_);
    VmdCloseFile(file);
    std::memcpy(options_.IPAddress, u"192.0.2.7", sizeof u"192.0.2.7");
    options_.OptionCount = 3;
    install();
  }
  ~DemoModel() {
    SetDevModeModel({});
    FreeModelInfo(info_);
  }
  DemoModel(const DemoModel &) = delete;
  DemoModel &operator=(const DemoModel &) = delete;

  // Makes this the process's model again, after a test changed the record.
  void install() { SetDevModeModel({info_, &block_, &options_, nullptr}); }
  ModelInfo &info() { return *info_; }
  OEMDEV &block() { return block_; }
  const DeviceOptionBlock &options() const { return options_; }

  // A valid driver DEVMODE over the default block.
  std::unique_ptr<DriverDevMode> devmode() const {
    auto dm = std::make_unique<DriverDevMode>();
    std::memset(dm.get(), 0, sizeof *dm);
    dm->dm.dmSpecVersion = DM_SPECVERSION;
    dm->dm.dmDriverVersion = kDevModeDriverVersion;
    dm->dm.dmSize = sizeof(DEVMODEW);
    dm->dm.dmDriverExtra = kDevModeDriverExtra;
    dm->block = block_;
    SealDriverDevMode(dm.get());
    return dm;
  }

 private:
  ModelInfo *info_ = nullptr;
  OEMDEV block_{};
  DeviceOptionBlock options_{};
};

// Installs a driver under `driverName` and a printer on it; returns the printer's name.
inline std::u16string AddPrinterWithDriver(const std::u16string &printerName, const std::u16string &driverName) {
  namespace fs = std::filesystem;
  fs::path src = qvtest::root() / "drive_c" / "media";
  fs::create_directories(src);
  for (const char *f : {"TSTDRV1G.DLL", "TSTDRV1C.DLL", "TSTDRV1D.VMD"}) std::ofstream(src / f) << f;
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  std::u16string name = driverName, drv = u"C:\\media\\TSTDRV1G.DLL", data = u"C:\\media\\TSTDRV1D.VMD",
                 ui = u"C:\\media\\TSTDRV1C.DLL";
  di.pName = name.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = ui.data();
  EXPECT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) << GetLastError();
  PRINTER_INFO_2W pi{};
  std::u16string printer = printerName, port = u"NUL:", proc = u"winprint";
  pi.pPrinterName = printer.data();
  pi.pPortName = port.data();
  pi.pDriverName = name.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  EXPECT_NE(h, nullptr) << GetLastError();
  if (h) ClosePrinter(h);
  return printer;
}

// A printer opened with every right for the test's length.
class OpenedPrinter {
 public:
  explicit OpenedPrinter(const std::u16string &name) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string n = name;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h_, &defaults)) << GetLastError();
  }
  ~OpenedPrinter() {
    if (h_) ClosePrinter(h_);
  }
  OpenedPrinter(const OpenedPrinter &) = delete;
  OpenedPrinter &operator=(const OpenedPrinter &) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

/*
 * Installs the driver for each test and turns its function table into whole devices. SetUp runs in
 * a fixed order: driver files, port, printer, then the render core from the path the spooler
 * reports, and last the table that entry() looks handlers up in. enable and disable use that table
 * to build and take down a device as the engine would, and the two DEVMODE helpers rest on them
 * and on the printer SetUp made.
 */
#include "render_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "qv/ddi.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"
#include "qvtest_driver.h"
#include "spooler_fixture.h"

namespace rtest {
namespace fs = std::filesystem;

namespace {

constexpr const char *kFiles[] = {"QVPDRJ1X.DLL", "QVPDRJ1F.DLL", "QVPDRJ1U.DLL", "QVPDRJ1D.VMD",
                                  "QVPDRJ1M.VMD", "QVPDRJ1_.VMD", "QVPDRJ1C.VMD"};

void InstallDriver() {
  // The host folder drive_c is the C: drive of the Windows paths below, so the files copied here
  // are the ones the spooler is told to install.
  fs::path media = qvtest::root() / "drive_c" / "media";
  fs::create_directories(media);
  for (const char *f : kFiles) fs::copy_file(qvtest::driver_dir() / f, media / f, fs::copy_options::overwrite_existing);
  std::vector<std::u16string> deps;
  for (const char *f : kFiles) deps.push_back(u"C:\\media\\" + std::u16string(f, f + std::char_traits<char>::length(f)));
  ASSERT_EQ(qvtest::add_printer_driver(u"RXT410 Render", u"C:\\media\\QVPDRJ1X.DLL", u"C:\\media\\QVPDRJ1D.VMD",
                                       u"C:\\media\\QVPDRJ1U.DLL", deps, APD_COPY_NEW_FILES),
            0u);
}

}  // namespace

void add_printer(const std::u16string &printer, const std::u16string &driver, const std::u16string &port) {
  PRINTER_INFO_2W pi{};
  // The structure takes pointers to writable strings, hence the local copies, which must outlive
  // the AddPrinterW call.
  std::u16string name = printer, drv = driver, p = port, proc = u"winprint";
  pi.pPrinterName = name.data();
  pi.pPortName = p.data();
  pi.pDriverName = drv.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

void RenderFixture::SetUp() {
  // A fatal assertion inside a helper returns only from the helper; this wrapper makes SetUp stop
  // as well.
  ASSERT_NO_FATAL_FAILURE(InstallDriver());
  port_ = spltest::add_file_port(u"C:\\out\\job.prn", &port_file_);
  ASSERT_NO_FATAL_FAILURE(add_printer(kPrinter, u"RXT410 Render", port_));
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults)) << GetLastError();
  DWORD needed = 0;
  // Expected to fail: it only reports the size needed.
  GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, buffer.data(), needed, &needed)) << GetLastError();
  core_ = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W *>(buffer.data())->pDriverPath);
  ASSERT_NE(core_, nullptr) << GetLastError();
  using Query = ULONG(WINAPI *)(DRVFN *, ULONG);
  auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(GetProcAddress(core_, "QueryFunctionTblPtr")));
  ASSERT_NE(query, nullptr);
  // With no array the query returns the number of entries; the second call fills them in.
  std::vector<DRVFN> fns(query(nullptr, 0));
  ASSERT_EQ(query(fns.data(), static_cast<ULONG>(fns.size())), fns.size());
  for (const DRVFN &f : fns) table_[f.iFunc] = f.pfn;
}

void RenderFixture::TearDown() {
  if (printer_) ClosePrinter(printer_);
}

std::string RenderFixture::delivered() const {
  return qvtest::read_file(port_file_);
}

RenderFixture::Device RenderFixture::enable(const DEVMODEW *dm) {
  Device d;
  auto enable_pdev = entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  auto enable_surface = entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  std::u16string name = kPrinter, port = port_;
  // The driver wants an HDEV before its own record exists, so a temporary one is registered. It is
  // replaced by one bound to the new pdev, which DrvCompletePDEV then passes to the driver.
  d.hdev = qv::ddi::register_device(nullptr);
  d.pdev = enable_pdev(const_cast<DEVMODEW *>(dm), port.data(), 0, nullptr, sizeof d.gdi,
                       reinterpret_cast<ULONG *>(&d.gdi), sizeof d.dev, &d.dev, d.hdev, name.data(), printer_);
  qv::ddi::unregister_device(d.hdev);
  if (d.pdev == nullptr) return d;
  d.hdev = qv::ddi::register_device(d.pdev);
  complete(d.pdev, d.hdev);
  d.surface = enable_surface(d.pdev);
  if (d.surface) d.so = EngLockSurface(d.surface);
  return d;
}

// Undoes enable in reverse order, skipping steps that never succeeded. Clearing d makes a second
// call harmless.
void RenderFixture::disable(Device &d) {
  if (d.so) EngUnlockSurface(d.so);
  if (d.surface) entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(d.pdev);
  if (d.pdev) entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(d.pdev);
  if (d.hdev) qv::ddi::unregister_device(d.hdev);
  d = Device{};
}

// The record is copied out before the device is disabled, since it lives inside it.
FullDevMode RenderFixture::enabled_devmode() {
  Device d = enable();
  EXPECT_NE(d.pdev, nullptr);
  FullDevMode copy{};
  // The working record sits 8 bytes into the device record, as the UI driver's copy shows it.
  if (d.pdev) std::memcpy(&copy, reinterpret_cast<const BYTE *>(d.pdev) + 8, sizeof copy);
  disable(d);
  return copy;
}

bool RenderFixture::store_printer_defaults(FullDevMode &stored) {
  HANDLE admin = nullptr;
  std::u16string name = kPrinter;
  // The fixture's own handle has only PRINTER_ACCESS_USE, so changing the defaults needs a second
  // one.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &admin, &defaults)) return false;
  PRINTER_INFO_8W level8{&stored.devmode.dm};
  // The settings are saved only if the DEVMODE was accepted; the handle is closed either way.
  bool ok = SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&level8), 0) &&
            SavePrivateDevModePrinterData(admin, &stored.settings);
  ClosePrinter(admin);
  return ok;
}

}  // namespace rtest

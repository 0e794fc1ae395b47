// Random DEVMODEs from applications through the UI driver's own entry points: the spooler's conversion and the
// document sheets' answer without user interface must read only the bytes the DEVMODE claims and write only
// into the buffer the caller gave, whatever the sizes, fields and modes say.
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Driver {
  Driver() {
    const char *root = std::getenv("QV_PLATFORM_ROOT");
    fs::path folder = fs::path(root ? root : ".") / "drive_c" / "media";
    fs::create_directories(folder);
    for (const char *f : {"QVPDRJ1C.DLL", "QVPDRJ1D.VMD", "QVPDRJ1S.DLL", "QVPDRJ1R.DLL", "QVPDRJ1G.DLL"})
      fs::copy_file(fs::path(QV_DRIVER_DIR) / f, folder / f, fs::copy_options::overwrite_existing);
    fs::copy_file(QV_FAKE_SETTINGS_LIBRARY, folder / "QVPDRJ1U.DLL", fs::copy_options::overwrite_existing);
    std::u16string driver = u"RXT410 PCL", gpd = u"C:\\media\\QVPDRJ1G.DLL", data = u"C:\\media\\QVPDRJ1D.VMD",
                   config = u"C:\\media\\QVPDRJ1C.DLL";
    static const char16_t kDependents[] = u"C:\\media\\QVPDRJ1S.DLL\0C:\\media\\QVPDRJ1R.DLL\0C:\\media\\QVPDRJ1U.DLL\0";
    std::u16string deps(kDependents, std::size(kDependents));  // each name ends in a zero, the list in two
    DRIVER_INFO_3W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDriverPath = gpd.data();
    di.pDataFile = data.data();
    di.pConfigFile = config.data();
    di.pDependentFiles = deps.data();
    AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES);
    PRINTER_INFO_2W pi{};
    std::u16string port = u"NUL:", processor = u"winprint";
    pi.pPrinterName = name.data();
    pi.pPortName = port.data();
    pi.pDriverName = driver.data();
    pi.pPrintProcessor = processor.data();
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (!printer) OpenPrinterW(name.data(), &printer, nullptr);  // left from an earlier run
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    if (!printer || !GetPrinterDriverW(printer, nullptr, 3, info.data(), DWORD(info.size()), &needed)) std::abort();
    HMODULE ui = LoadLibraryW(reinterpret_cast<DRIVER_INFO_3W *>(info.data())->pConfigFile);
    if (!ui) std::abort();
    convert = reinterpret_cast<PFN_DrvConvertDevMode>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvConvertDevMode")));
    sheets = reinterpret_cast<PFN_DrvDocumentPropertySheets>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvDocumentPropertySheets")));
    if (!convert || !sheets) std::abort();
  }
  std::u16string name = u"Fuzz Printer";
  HANDLE printer = nullptr;
  PFN_DrvConvertDevMode convert = nullptr;
  PFN_DrvDocumentPropertySheets sheets = nullptr;
};

constexpr std::size_t kDriverSize = 7632;

// The DEVMODE an application hands over: the input, grown with zeros to what its header claims, as a caller's
// buffer holds at least dmSize + dmDriverExtra bytes.
std::vector<BYTE> ApplicationDevMode(const uint8_t *data, std::size_t size) {
  std::vector<BYTE> dm(data, data + size);
  if (dm.size() < offsetof(DEVMODEW, dmDriverExtra) + 2) dm.resize(offsetof(DEVMODEW, dmDriverExtra) + 2);
  WORD dmSize = 0, extra = 0;
  std::memcpy(&dmSize, dm.data() + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&extra, dm.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  if (dm.size() < std::size_t(dmSize) + extra) dm.resize(std::size_t(dmSize) + extra);
  return dm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Driver driver;
  std::vector<BYTE> in = ApplicationDevMode(data, size);
  auto *dmIn = reinterpret_cast<DEVMODEW *>(in.data());
  BYTE choice = size ? data[size - 1] : 0;

  // The conversion, with an output buffer exactly as large as the caller says, too small or just enough.
  LONG capacity = (choice & 1) ? LONG(kDriverSize) : LONG(choice) * 30;
  std::vector<BYTE> out(std::size_t(capacity) ? std::size_t(capacity) : 1);
  LONG needed = capacity;
  driver.convert(driver.name.data(), dmIn, reinterpret_cast<DEVMODEW *>(out.data()), &needed, CDM_CONVERT);
  needed = capacity;
  driver.convert(driver.name.data(), dmIn, reinterpret_cast<DEVMODEW *>(out.data()), &needed, CDM_CONVERT351);

  // The document sheets without a sheet: the merge of pdmIn into a pdmOut of the size the header asks for.
  std::vector<BYTE> sheetOut(kDriverSize);
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = driver.printer;
  header.pszPrinterName = driver.name.data();
  header.pdmIn = dmIn;
  header.pdmOut = reinterpret_cast<DEVMODEW *>(sheetOut.data());
  static const DWORD kModes[] = {0, DM_COPY, DM_UPDATE | DM_COPY, DM_MODIFY | DM_COPY, DM_UPDATE};
  header.fMode = kModes[choice % std::size(kModes)];
  driver.sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  return 0;
}

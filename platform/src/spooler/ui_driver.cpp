/*
 * Finds, loads and calls a printer's UI driver, for printer events and for DocumentProperties
 * calls that show no dialog. ui_driver_path turns a printer name into a file through the database,
 * LoadedDriver holds that module for one call, and the entry point found in it does the work.
 * DocumentPropertiesW hands prompting calls to prompt_document_properties and fills in a plain
 * DEVMODE itself when there is no entry point. DocumentPropertiesA converts its buffers and goes
 * through the wide function, first for the size and then, unless the size was the question, for
 * the result.
 */
#include "ui_driver.h"

#include <winddiui.h>

#include <cstring>

#include "convert.h"
#include "handles.h"
#include "state.h"
#include "ui_sheets.h"

namespace qv::spooler {
namespace {

// A module loaded for one call and freed after it.
class LoadedDriver {
 public:
  // An empty path leaves module_ null, as a failed load does, and get then returns null, so
  // callers need one test for a missing file, module or entry point. Pointers from get are usable
  // only while this object lives.
  explicit LoadedDriver(const std::u16string &path) : module_(path.empty() ? nullptr : LoadLibraryW(path.c_str())) {}
  ~LoadedDriver() {
    if (module_) FreeLibrary(module_);
  }
  LoadedDriver(const LoadedDriver &) = delete;
  LoadedDriver &operator=(const LoadedDriver &) = delete;
  template <class F>
  F get(const char *name) const {
    // Through void(*)(), the one cast between function types the compiler accepts unasked.
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

// Default DEVMODE for a printer whose driver answers nothing: the public part only.
DEVMODEW plain_devmode(std::u16string_view printer) {
  DEVMODEW dm{};
  // At most 31 characters go into the 32-character dmDeviceName and the zeroed struct supplies the
  // terminator, so a 40-character name keeps its first 31.
  size_t n = printer.size() < CCHDEVICENAME - 1 ? printer.size() : CCHDEVICENAME - 1;
  std::memcpy(dm.dmDeviceName, printer.data(), n * 2);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmDuplex = DMDUP_SIMPLEX;
  return dm;
}

}  // namespace

std::u16string ui_driver_path(std::u16string_view printer) {
  // Both lookups share one read transaction, so the driver matches the printer record just read. A
  // missing printer, driver or config file name gives an empty path, which LoadedDriver treats as
  // no driver.
  return db::read([&](db::Db &db) -> std::u16string {
    auto p = find_printer(db, printer);
    if (!p) return {};
    auto d = find_driver(db, p->driver_name, kEnvironment);
    if (!d || d->config_file.empty()) return {};
    return driver_version_directory(*d) + u"\\" + d->config_file;
  });
}

bool send_printer_event(std::u16string_view printer, int event, DWORD flags) {
  LoadedDriver ui(ui_driver_path(printer));
  auto fn = ui.get<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  if (!fn) return false;
  // The entry point wants a writable, terminated string, which a view does not promise.
  std::u16string name(printer);
  return fn(name.data(), event, flags, 0) != FALSE;
}

}  // namespace qv::spooler

using namespace qv::spooler;

// Without a prompt the UI driver answers through DrvDocumentPropertySheets with no sheet (the documented
// call for sizes and merges); a printer whose driver has no UI file gets the plain public DEVMODE.
QVAPI LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                      PDEVMODEW pDevModeInput, DWORD fMode) {
  // Set only when the caller gave no handle, so the close at the end never touches a caller's
  // handle.
  HANDLE own = nullptr;
  if (!hPrinter) {
    if (!OpenPrinterW(pDeviceName, &own, nullptr)) return -1;
    hPrinter = own;
  }
  LONG result = -1;
  if (SplHandle *h = lookup_printer(hPrinter)) {
    std::u16string name = h->name;
    if (fMode & DM_PROMPT) {
      result = prompt_document_properties(hWnd, hPrinter, name, pDevModeOutput, pDevModeInput, fMode);
    } else {
      LoadedDriver ui(guarded<std::u16string>({}, [&] { return ui_driver_path(name); }));
      auto fn = ui.get<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
      if (fn) {
        DOCUMENTPROPERTYHEADER dph{};
        dph.cbSize = sizeof dph;
        dph.hPrinter = hPrinter;
        dph.pszPrinterName = name.data();
        // The flags decide, not the pointers: a buffer passed without its flag reaches the driver
        // as null.
        dph.pdmIn = (fMode & DM_IN_BUFFER) ? pDevModeInput : nullptr;
        dph.pdmOut = (fMode & DM_OUT_BUFFER) ? pDevModeOutput : nullptr;
        dph.fMode = fMode;
        LONG r = fn(nullptr, reinterpret_cast<LPARAM>(&dph));
        // Mode 0 asks for the buffer size: a positive return is that size, otherwise cbOut is
        // used, so a return of 0 with cbOut at 1200 gives 1200.
        result = fMode == 0 ? (r > 0 ? r : static_cast<LONG>(dph.cbOut)) : r;
      } else {
        DEVMODEW dm = plain_devmode(name);
        if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
          // The public fields the caller set override the defaults.
          const DEVMODEW &in = *pDevModeInput;
          // dm keeps all six of its dmFields bits; the caller's bits only choose whose value is
          // used. Input with just DM_COPIES and 3 copies gives three copies on portrait A4.
          if (in.dmFields & DM_ORIENTATION) dm.dmOrientation = in.dmOrientation;
          if (in.dmFields & DM_PAPERSIZE) dm.dmPaperSize = in.dmPaperSize;
          if (in.dmFields & DM_COPIES) dm.dmCopies = in.dmCopies;
          if (in.dmFields & DM_DEFAULTSOURCE) dm.dmDefaultSource = in.dmDefaultSource;
          if (in.dmFields & DM_COLOR) dm.dmColor = in.dmColor;
          if (in.dmFields & DM_DUPLEX) dm.dmDuplex = in.dmDuplex;
        }
        if (fMode == 0) {
          result = sizeof(DEVMODEW);
        } else {
          if ((fMode & DM_OUT_BUFFER) && pDevModeOutput) std::memcpy(pDevModeOutput, &dm, sizeof dm);
          result = 1;  // IDOK
        }
      }
    }
  }
  if (own) ClosePrinter(own);
  return result;
}

QVAPI LONG WINAPI DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                      PDEVMODEA pDevModeInput, DWORD fMode) {
  std::u16string device = from_ansi(pDeviceName);
  std::vector<uint8_t> in_w;
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
    auto converted = devmode_from_ansi(pDevModeInput);
    if (!converted) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    in_w = *converted;
  }
  // Mode 0 never prompts, and its answer sizes the wide buffer, which must also hold the driver's
  // private data. For the plain DEVMODE it is 220, which an ANSI size query reports as 156.
  LONG size = DocumentPropertiesW(hWnd, hPrinter, device.empty() ? nullptr : device.data(), nullptr, nullptr, 0);
  if (size <= 0) return size;
  // The ANSI public part is 64 bytes shorter than the wide one.
  if (fMode == 0) return size - 64;
  std::vector<uint8_t> out_w(static_cast<size_t>(size));
  LONG r = DocumentPropertiesW(hWnd, hPrinter, device.empty() ? nullptr : device.data(),
                               reinterpret_cast<PDEVMODEW>(out_w.data()),
                               in_w.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(in_w.data()),
                               fMode | (in_w.empty() ? 0 : DM_IN_BUFFER));
  if (r > 0 && (fMode & DM_OUT_BUFFER) && pDevModeOutput) {
    auto a = devmode_to_ansi(out_w);
    std::memcpy(pDevModeOutput, a.data(), a.size());
  }
  return r;
}

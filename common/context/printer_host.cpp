// The printer's host address for a sheet: the address the device options name, or the one behind the port.
#include <cstring>

#include "port_address.h"
#include "settings_helpers.h"
#include "sheet_context.h"

namespace {

constexpr BYTE kAcquireFromPort = 0;
constexpr BYTE kAcquireManual = 2;

}  // namespace

void GetPrinterHostAddress(ULONG_PTR, HANDLE printer, const DeviceOptionBlock *options, char *out64) {
  if (!out64) return;
  if (!options) {
    out64[kPrinterHostChars - 1] = '\0';
    return;
  }
  if (options->CustomAcquisition == kAcquireManual) {
    // The manual address comes from printer data and documents: read within its 64 characters.
    std::memset(out64, 0, kPrinterHostChars);
    int n = 0;
    while (n < 64 && options->IPAddress[n]) ++n;
    if (n) WideCharToMultiByte(CP_ACP, 0, options->IPAddress, n, out64, kPrinterHostChars - 1, nullptr, nullptr);
    out64[kPrinterHostChars - 1] = '\0';
    return;
  }
  if (options->CustomAcquisition != kAcquireFromPort) {
    out64[kPrinterHostChars - 1] = '\0';
    return;
  }
  std::memset(out64, 0, kPrinterHostChars);
  WCHAR name[MAX_PATH] = {};
  if (!printer || printer == INVALID_HANDLE_VALUE || !GetPrinterName(printer, name, MAX_PATH)) return;
  HANDLE own = nullptr;
  if (!OpenPrinterW(name, &own, nullptr)) return;
  DWORD size = 0;
  if (!GetPrinterAddressAndClose(name, out64, &size, &own)) std::memset(out64, 0, kPrinterHostChars);
}

void RefreshPrinterHost(ULONG_PTR, const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return;
  GetPrinterHostAddress(0, GetSheetPrinter(ctx), GetSheetDeviceOptions(ctx), ui->szPrinterHost);
}

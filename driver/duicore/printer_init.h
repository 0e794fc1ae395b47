// Printer initialisation: the per-printer defaults the settings library and the render core expect, laid down
// once per printer and marked by the printer data "InitializeData".
#pragma once

#include <windows.h>

#include <memory>

struct PrinterCloser {
  void operator()(HANDLE h) const { ClosePrinter(h); }
};
using ScopedPrinter = std::unique_ptr<void, PrinterCloser>;
// The printer opened by name; access 0 asks for no particular rights. Null when it does not open.
ScopedPrinter OpenScopedPrinter(LPCWSTR name, ACCESS_MASK access);

// Refreshes the printer's address printer data through the settings library; nothing without it.
void RefreshPrinterAddress(LPCWSTR printerName);
// FALSE only when "InitializeData" reads 0 (written as 0 when missing); a printer that cannot be opened or read
// counts as initialised.
BOOL IsPrinterInitialized(LPCWSTR printerName);
BOOL SetInitializeDataFlag(LPCWSTR printerName);

extern "C" QV_EXPORT BOOL WINAPI _UduPrinterEventInitialize(LPCWSTR printerName);

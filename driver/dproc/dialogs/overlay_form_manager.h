// Overlay Form file Management (127 with the printer's forms beside the driver's list, 194 with the driver's
// list alone): the forms kept in the printer that the driver offers, moved between the two lists, registered by
// name (New) and edited (file name, display name, location). OK rebuilds the sheet's printer form list.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sheet_context.h"

constexpr int kManageOvlFormTemplate = 127, kManageOvlForm2Template = 194;

INT_PTR CALLBACK ManageOvlFormDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A form the printer reports: its display name, its file name in the printer and the storage key.
struct PrinterFormReport {
  std::string displayName, fileName, storage;
};
// Where the dialog learns the printer's forms: by default the device-data library's overlay table (type 2) for
// the sheet's printer address; tests put their own.
using PrinterFormQuery = std::vector<PrinterFormReport> (*)(const SheetContext *ctx);
void SetPrinterFormQuery(PrinterFormQuery query);

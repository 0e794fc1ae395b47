// Header / Footer Detail (template 185): which of the device's own header/footer settings the job uses, what
// that setting prints, and what the driver adds: the share number in the header and/or footer with its start,
// the pages, the text colour and the header and footer positions.
#pragma once

#include <windows.h>

#include <string>

#include "device_refresh.h"
#include "header_footer_rows.h"
#include "option_item.h"
#include "sheet_context.h"

constexpr int kHeaderFooterTemplate = 185;
constexpr int kDeviceHeaderFooterCount = qv::devlink::kDeviceHeaderFooterRecords;

using qv::devlink::DeviceHeaderFooterRecord;

// What the device told a sheet of its header/footer settings: nothing until a fetch; a fetch may find none.
struct DeviceHeaderFooterList {
  bool fetched = false;
  bool empty = false;
  DeviceHeaderFooterRecord records[kDeviceHeaderFooterCount] = {};
};
// The list of the sheet whose page or dialog is open; opening either takes the sheet's records into it. The
// setting rows take the records' names.
DeviceHeaderFooterList &DeviceHeaderFooters();
void ApplyDeviceHeaderFooterNames();
// The sheet's header/footer records (from the list it last fetched from the device or its middle server) into
// the open list and the setting rows: the model's names back first, then each setting the device uses ("On",
// at most 20) under the device's name. A sheet that never had a list shows none, whatever another sheet had.
void ApplyServerStampItems(HWND window, const SheetContext *ctx);


// The display text of a key of the dialog's display strings; empty for a key it lacks.
std::u16string GetHeaderFooterDetailText(const char *key);

// The date and time text of a device setting's formats; empty when a format has no row.
std::u16string HeaderFooterDateTimeText(WORD dateFormat, WORD timeFormat);

INT_PTR CALLBACK HeaderFooterEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A list view's cell: column 0 inserts the row, a further column sets its text.
void SetListViewCell(HWND list, int row, int column, const std::u16string &text);

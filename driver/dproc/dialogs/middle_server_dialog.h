// The middle-server authentication dialog: built in memory from the server's own items, laid out in pixels,
// its answers kept in the interim answers record. From the Basics page (with the sheet) or at print time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "auth_popup_args.h"
#include "devmode.h"
#include "linkapi_session.h"
#include "oemdev.h"
#include "sheet_context.h"

// The zone combo box's rows: "None" (-1), then -12:00 to +13:00 by half hours, each (hours << 16) | minutes
// with the minutes signed only for the zone half an hour behind.
struct InterimZoneRow {
  LONG value;
  std::u16string text;
};
const std::vector<InterimZoneRow> &InterimZoneRows();
// A zone row's value as the answer's hours and minutes texts ("-0" and "30" for -00:30; both empty for none),
// and the value of stored texts (-1 when the hours text is empty).
void InterimZoneTexts(LONG value, std::string &hours, std::string &minutes);
LONG InterimZoneValue(const std::string &hours, const std::string &minutes);

// 1 after OK, 2 otherwise (also when the dialog could not be shown).
INT_PTR OpenMiddleServerDialog(const SheetContext *ctx, HWND owner, OEMDEV *settings, DeviceOptionBlock *options,
                               HANDLE printer, qv::devlink::LinkApiCache *cache);
// From a sheet's page: the dialog's result, or -1 when the sheet's device has no middle server.
INT_PTR OpenMiddleServerFromSheet(HWND page, const SheetContext *ctx);
INT_PTR CALLBACK InterimAuthDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

extern "C" QV_EXPORT INT_PTR WINAPI Popup_MiddleServerAuthenticDlg(AuthPopupArgs *args);

// Style Setting (template 116): the N-up kind or poster, the page order on the sheet, the border round each
// page and the poster's paste border; Booklet Setting (template 134): the booklet's opening direction and its
// border line. Both list rows of their own option tables with a picture strip cell beside each row.
#pragma once

#include <windows.h>

#include "oemdev.h"
#include "option_item.h"
#include "page_common.h"

constexpr int kNupStyleTemplate = 116;
constexpr int kBookletStyleTemplate = 134;

// The option tables the two dialogs list (rows end with an empty key); texts from the model, by key.
enum class NupStyleTable { Kinds, LayoutGroup0, LayoutGroup1, LayoutGroup2, Border, BookletPortrait, BookletLandscape };
const OptionItem *NupStyleRows(NupStyleTable table);

// The page-order rows of a block's GetNupKind group (group 0's for -1).
NupStyleTable LayoutTableOf(const OEMDEV &block);

// The picture of a row of combo 1025 (N-up kind), 1405 (page order), 1578 (border kind) or 1590 (booklet
// direction): strip pair and cell. `driverBooklet` is the model's booklet-by-driver flag, `posterMarked` whether
// a poster row conflicts with the settings.
ComboPicture NupStylePicture(int comboId, const OEMDEV &block, LONG value, bool driverBooklet, bool posterMarked);

INT_PTR CALLBACK SetNupStyleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SetBookletStyleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

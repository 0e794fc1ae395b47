// The media-type list views of the paper dialogs: the column table, the rule of which media properties a model
// shows, the device media-status list 1844 (columns, rows from the tray media records, owner drawing) and the
// paint subclass that repaints whole rows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "devmode.h"
#include "media_type_lists.h"
#include "model_info.h"
#include "sheet_context.h"

struct MediaColumn {
  const char16_t *caption;
  const char *key;
};
// Tray, Size, Orientation, Type, Weight, Color, Hole; the row after the last has a null key.
const MediaColumn *MediaColumns();

// Whether a media property (a column key) applies to the paper dialogs of `model`: never size and orientation;
// weight, colour and hole only with their switches; then by the media-dialog type (1 all, 2 all but weight, 3
// only tray and type, any other none).
bool IsMediaPropertyShown(const ModelInfo *model, std::string_view key);

constexpr int kTrayMediaStatusList = 1844;
constexpr LONG kAutoTrayId = 7;
constexpr int kTrayMediaRowsMax = 10;  // the block holds ten tray media records

// The model and the media-status texts the status list reads; the process's by default.
struct TrayMediaModel {
  const ModelInfo *info = nullptr;
  const MediaTypeLists *lists = nullptr;
};
TrayMediaModel ProcessTrayMediaModel();

// The columns of the status list for a model: every column but weight (type 2 or 3, or its switch off), colour
// and hole (type 3, or their switches off).
std::vector<const MediaColumn *> TrayMediaStatusColumns(const ModelInfo *model);
// The status list's rows: the first ten trays of the model but the automatic one, each as its display-name row
// (the tray's own name when the display-name list gives none) with the tray's own key.
std::vector<TrayMediaItem> TrayMediaStatusRows(const ModelInfo *model);
// The text of the option row with `value`; empty when no row has it.
std::u16string MediaOptionText(const void *list, LONG value);

// The sheet's acquired tray status: the ten tray records the device link last acquired for the sheet, or null
// when it has none. The store behind it is the device link's; without a source nothing is acquired.
using AcquiredTrayStatusSource = const SourceTrayEntry *(*)(const SheetContext *ctx);
void SetAcquiredTrayStatusSource(AcquiredTrayStatusSource source);
// Copies the acquired tray status, when the sheet has one, over the ten tray records of its device options;
// whether it did.
bool CopyAcquiredTrayStatus(const SheetContext *ctx);

// Columns and image list of list view 1844 (icons 473, 474 of the image library, the system warning icon).
void InitTrayMediaColumns(HWND dialog, const TrayMediaModel &model = ProcessTrayMediaModel());
HIMAGELIST CreateTrayMediaImageList();
// Rows of 1844 from the tray media records (their keys and ids are written for the listed trays); the number of
// columns filled (4 to 7). The last visible row stays visible.
int FillTrayMediaListView(HWND dialog, const SheetContext *ctx);
int FillTrayMediaListView(HWND dialog, DeviceOptionBlock *options, const TrayMediaModel &model);
// WM_DRAWITEM of 1844.
void DrawTrayMediaRow(HWND dialog, const DRAWITEMSTRUCT *item, int columns,
                      const TrayMediaModel &model = ProcessTrayMediaModel(),
                      const DeviceOptionBlock *options = nullptr);

// Draws image `index` of the status list's images (0 portrait, 1 landscape, 2 the warning icon) at 16 x 16.
void DrawTrayMediaImage(HDC dc, int index, int x, int y);

// The paint subclass: WM_PAINT widens the clip box to the whole client width before the list paints, so a row is
// always repainted whole. Install keeps the replaced procedure on the window; Remove puts it back. Exported for
// the device-data library's media dialogs, which subclass by hand and keep the replaced procedure in the
// window property kFullRowRepaintPrevious (dialog_functions.h) the same way.
QV_EXPORT LRESULT CALLBACK FullRowRepaintListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
// A text combo's item as the media combos of the hosted dialogs show it: background by selection, the item's
// text, the focus rectangle.
QV_EXPORT void WINAPI DevOvlDlg_DrawComboItem(HWND dialog, const DRAWITEMSTRUCT *item);
void InstallFullRowRepaint(HWND list);
void RemoveFullRowRepaint(HWND list);

// The text of a list-view cell.
std::u16string ListViewCellText(HWND list, int item, int column);

// What the pages and dialogs show of the constraint pass: the hint line (light-bulb icon 1015 and text 1016),
// the balloon icons beside restricted controls with their tooltips, and the control and preview tooltips.
// The pass fills the hint lists and the icon rows (constraint_hints.h); this side places and draws them.
#pragma once

#include <windows.h>

#include <string>

#include "sheet_context.h"

constexpr int kHintIconId = 1015;
constexpr int kHintTextId = 1016;
constexpr DWORD kHintChars = 2048;
constexpr int kHintBulbImage = 410;
constexpr int kHintBulbMask = 411;

struct HintLayout {
  BOOL computed;
  RECT icon;  // dialog client coordinates
  RECT edit;
};

// ---- Hint line ----

// The hint row a dialog id uses: 2286/2287 share 126, 2225 uses 115, 2516/2517 use 194 when the model's
// printer-overlay manager type is 2 and 127 otherwise; every other id stands for itself.
int HintRowId(int dialogId);
// Rebuilds the hint line: the situation line and the row's HintStr texts; shows the hint controls at their
// template places when there is text, shrinks them to nothing when there is none. Nothing while My Tab
// dispatches for a hosted page (when `checkMyTab`).
void ShowDialogHint(HWND dialog, const SheetContext *ctx, int dialogId, BOOL checkMyTab);
// Appends the dialog's situation line (a HintStr text chosen by the dialog's state); TRUE when it did.
BOOL BuildSituationHints(HWND dialog, const SheetContext *ctx, int dialogId, WCHAR *buffer);
// Whether the file name of the profile (2286: edit 1543, lists 1538 and 1533) or form (2517: edit 1572, lists
// 1568 and 1563) dialog with the selected item's location is free in both lists.
bool IsUniqueProfileNameInLists(HWND dialog);
bool IsUniqueFormNameInLists(HWND dialog);
// The text (at most `limit` characters of it) with each "\n" escape and each bare line feed as CR LF.
std::u16string LinesAsCrLf(const WCHAR *text, size_t limit);
// The text with each "\n" as CR LF into the control.
void SetHintText(HWND dialog, int controlId, const WCHAR *text);
// The light bulb (410 over mask 411) centred in the item.
void DrawHintIcon(HWND dialog, const DRAWITEMSTRUCT *item);
// The dialog's recorded hint layout, computed from its controls on first use; null for a dialog without a
// hint row. ForgetHintLayout drops what is recorded of a dialog (icon places and hint layout) when it ends.
HintLayout *FindHintLayout(HWND dialog, int dialogId);
void ComputeHintLayout(HWND dialog, HintLayout *layout);
void ForgetHintLayout(HWND dialog);
void ShowHintControls(HWND dialog, int dialogId);
void HideHintControls(HWND dialog, int dialogId);
BOOL GetChildRectInParent(HWND dialog, int controlId, RECT *rect);

// ---- Constraint icons ----

// The balloon of an icon: its image and mask bitmap ids.
void StopIconBitmaps(int iconId, int *image, int *mask);
// Records where every icon of the table lies on the dialog (before any is drawn or hidden); the dialog's hint
// layout is then taken afresh on first use.
void StoreStopIconRects(HWND dialog);
// Places and draws the icon when its row is pending, shrinks and disables it otherwise; an icon the dialog
// lacks is left alone, and one carrying kUnavailableControlProperty (the model does not offer it) stays hidden.
// Without a DRAWITEMSTRUCT the icon's own client area is drawn.
inline constexpr const char16_t *kUnavailableControlProperty = u"QvUnavailable";
void DrawDialogStopIcon(HWND dialog, int iconId, const DRAWITEMSTRUCT *item);
// Every icon of the table the dialog holds (after a constraint pass).
void PlaceDialogStopIcons(HWND dialog);
// An icon outside the table: shown at `rect` with balloon 198/199, or shrunk and disabled.
void PlaceStopIconButton(HWND dialog, int iconId, const DRAWITEMSTRUCT *item, const RECT *rect, BOOL show);
BOOL IsStopIconClear(HWND dialog, int iconId);
BOOL GetControlClientRect(HWND dialog, int controlId, RECT *rect);
BOOL ScreenRectToClient(HWND window, RECT *rect);
// Re-creates the tooltip window of one icon (owned by the icon control) with its one tool; null when the
// row or the control is absent.
HWND RecreateStopIconTooltip(HWND dialog, int iconId);
void RecreateStopIconTooltips(HWND dialog);
HWND CreateTooltipWindow(HWND owner);
// The page's own tooltip window the constraint pass is given, made with the page and destroyed with it (each
// page its own, so one sheet's pass never hands another sheet's window on).
HWND PageTooltipWindow(HWND page);
void CreatePageTooltipWindow(HWND page);
void DestroyPageTooltipWindow(HWND page);

// ---- Control, area and preview tooltips ----

void SetControlTooltipText(HWND control, HWND tooltip, int slot);
void AddAreaTooltip(HWND window, HWND tooltip, const WCHAR *text, const RECT *area);
// The preview tips' texts: the model's "ViewTipsStr" texts of `ids`, one a line, its "\n" escapes as line
// breaks; 151 and 152 are formats filled with the block's watermark title.
std::u16string PreviewAreaTipText(const OEMDEV *block, const int ids[], int count);
// The tip of an area given in control 1123's coordinates, as tool `toolId` of the dialog.
void SetPreviewAreaTooltip(HWND dialog, HWND tooltip, const RECT *area, const int ids[], int count,
                           UINT_PTR toolId = 0);
// The tip text of a number: by default the model's "ViewTipsStr" text as the start-up loaded it; a function set
// here takes its place (tests), null gives the default back.
using ViewTipTextFn = BOOL (*)(int tipNumber, WCHAR *text, int capacity);
void SetViewTipText(ViewTipTextFn fn);

extern "C" {
QV_EXPORT void WINAPI DispHintControl(HWND dialog, const SheetContext *ctx, int dialogId);
QV_EXPORT void WINAPI StoreStopIconRectExp(HWND dialog);
QV_EXPORT HWND WINAPI CreateToolWnd(HWND dialog);
QV_EXPORT void WINAPI ReqDrawStopInfoIconExp(HWND dialog, int iconId, const DRAWITEMSTRUCT *item);
}

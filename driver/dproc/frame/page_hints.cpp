/*
 * Shows the hint line of a dialog and places, draws and explains its constraint icons.
 * ShowDialogHint gathers the lines that fit the present situation, adds the stored ones of the
 * dialog's hint row, and then moves the hint controls to their recorded place or empties them.
 * DrawDialogStopIcon does the same for an icon, guided by the bPending flag of its table row.
 * Hiding means shrinking to an empty rectangle at the origin, so places must be recorded before
 * the first shrink. Two maps keyed by window hold those places.
 */
#include "page_hints.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "constraint_hints.h"
#include "custom_paper.h"
#include "message_texts.h"
#include "devmode.h"
#include "dialog_functions.h"
#include "easyset_hooks.h"
#include "model_info.h"
#include "number_texts.h"
#include "oemdev.h"
#include "page_frame.h"
#include "settings_helpers.h"
#include "sheet_state.h"
#include "win/strings.h"

using qv::stores::PoolText;
using qv::stores::TextPool;

namespace {

// Windows reuses window handles, so entries of closed windows must go before a new dialog can
// inherit them; StoreStopIconRects and ForgetHintLayout remove them.
std::map<HWND, HintLayout> g_hintLayouts;
std::map<HWND, std::map<int, RECT>> g_iconRects;

// The balloon shapes other than 198/199.
constexpr int kBalloon202[] = {2279, 2217, 2218, 2222, 1219, 3159, 2501, 1927, 2194, 2192, 2193, 2191,
                               2195, 2196, 3176, 3179, 3202, 3205, 3208, 2340, 2200, 2201, 2202, 2207,
                               2208, 2303, 1995, 2236, 2260, 2264, 2262, 2528, 2591, 2271, 2518, 2519,
                               2521, 2283, 2284, 2503, 2523, 2532, 2533, 2534, 2535, 2545, 2546};
constexpr int kBalloon403[] = {1929, 2538};
constexpr int kBalloon405[] = {2226, 2231, 2232, 2233};

template <size_t N>
bool In(const int (&ids)[N], int id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Reads the same DWORD that MyDialogBox zeroes, so a dialog opened from My Tab is not taken for My
// Tab itself.
bool MyTabDispatching(const SheetContext *ctx) {
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui || !ui->myTabState) return false;
  DWORD marker = 0;
  std::memcpy(&marker, ui->myTabState, sizeof marker);
  return marker != 0;
}

// Unlike in the availability rules, a null context is not the UI driver host here.
bool UiDriverHost(const SheetContext *ctx) { return ctx && !IsPluginHost(ctx); }

// Mask with AND, image with XOR at (x, y); FALSE when a bitmap is missing.
BOOL DrawBalloon(HDC dc, int x, int y, int image, int mask) {
  HINSTANCE lib = GetImgResInst();
  HBITMAP bitmaps[2] = {LoadBitmapW(lib, MAKEINTRESOURCEW(mask)), LoadBitmapW(lib, MAKEINTRESOURCEW(image))};
  BOOL drawn = FALSE;
  if (bitmaps[0] && bitmaps[1]) {
    HDC source = CreateCompatibleDC(dc);
    // The mask has to go first: AND clears the balloon's shape on the background, then XOR puts
    // the image into the cleared area. In the other order the mask would cut into the image.
    for (int i = 0; i < 2; ++i) {
      BITMAP bm{};
      GetObjectW(bitmaps[i], sizeof bm, &bm);
      HGDIOBJ old = SelectObject(source, bitmaps[i]);
      BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, source, 0, 0, i == 0 ? SRCAND : SRCINVERT);
      // A bitmap still selected into a DC cannot be deleted, so the old one goes back before the
      // loop below frees both.
      SelectObject(source, old);
    }
    DeleteDC(source);
    drawn = TRUE;
  }
  for (HBITMAP b : bitmaps)
    if (b) DeleteObject(b);
  return drawn;
}

// A missing bitmap gives 0 by 0, which makes ComputeHintLayout keep the icon's template size.
SIZE BitmapSize(int id) {
  HBITMAP b = LoadBitmapW(GetImgResInst(), MAKEINTRESOURCEW(id));
  if (!b) return {0, 0};
  const SIZE s = GetBitmapSize(b);
  DeleteObject(b);
  return s;
}

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Icons are placed again on every draw, so an unchanged rectangle is left alone to avoid a
// needless move and repaint.
void MoveTo(HWND control, const RECT &r) {
  RECT now{};
  GetChildRectInParent(GetParent(control), GetDlgCtrlID(control), &now);
  if (!SameRect(now, r)) MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The tool of the icon's tooltip follows the icon's client area.
void UpdateIconTool(HWND tooltip, HWND icon) {
  // The handle comes from the icon's table row and may outlive its window.
  if (!tooltip || !IsWindow(tooltip)) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = icon;
  // The tooltip finds a tool by window and id together, so this must match the id 0 that AddTool
  // uses by default.
  tool.uId = 0;
  GetClientRect(icon, &tool.rect);
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// With a draw item the balloon goes to the top left of its rectangle; without one it is painted at
// once into the control's own DC.
void DrawInto(HWND control, const DRAWITEMSTRUCT *item, int image, int mask) {
  if (item) {
    DrawBalloon(item->hDC, item->rcItem.left, item->rcItem.top, image, mask);
    return;
  }
  if (HDC dc = GetDC(control)) {
    DrawBalloon(dc, 0, 0, image, mask);
    ReleaseDC(control, dc);
  }
}

// The control loses its place by this, so only a recorded rectangle can bring it back. It is
// disabled too, so that an empty button cannot take the focus.
void Shrink(HWND control) {
  MoveTo(control, RECT{0, 0, 0, 0});
  EnableWindow(control, FALSE);
}

void AddTool(HWND tooltip, HWND window, const RECT &rect, WCHAR *text, UINT_PTR id = 0) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // With this flag the tooltip watches the window's mouse messages itself and nobody has to relay
  // them.
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = id;
  tool.rect = rect;
  // The tooltip control copies the text, so callers may pass a buffer that ends with their
  // function.
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Setting a maximum width is what makes the tooltip honour line breaks. It appears without delay
// and stays for 30000 ms, that is 30 seconds.
void TooltipTimes(HWND tooltip) {
  SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 1024);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
}

// Where each icon of the table lies on the dialog now.
std::map<int, RECT> &RecordIconRects(HWND dialog) {
  std::map<int, RECT> &rects = g_iconRects[dialog];
  // The old places are dropped first, so calling this after icons were shrunk would record empty
  // rectangles for them.
  rects.clear();
  for (StopIconRow *row = StopIconTable(); row && row->nIconControl; ++row) {
    RECT r{};
    // Icons of the table that this dialog does not have get no entry.
    if (GetControlClientRect(dialog, row->nIconControl, &r)) rects[row->nIconControl] = r;
  }
  return rects;
}

// The constraint pass places the icons of every dialog it runs for through the frame.
void PaintStopIcon(HWND dialog, LONG iconId, const void *item) {
  DrawDialogStopIcon(dialog, int(iconId), static_cast<const DRAWITEMSTRUCT *>(item));
}
// The variable exists only for its initialiser: the comma expression registers the painter during
// static initialisation and then yields true.
[[maybe_unused]] const bool kStopIconPainterSet = (SetStopIconPainter(PaintStopIcon), true);

}  // namespace

// ---- Hint line ----

int HintRowId(int dialogId) {
  // Several dialogs share a row of the hint table. For 2516 and 2517 the overlay manager type
  // decides: type 2 gives 194, another type or no model gives 127. Any other dialog uses its own
  // id.
  switch (dialogId) {
    case 2286: case 2287: return 126;
    case 2225: return 115;
    case 2516: case 2517: {
      const ModelInfo *m = GetDevModeModel().info;
      return m && m->PrinterOverlay_MgrType == 2 ? 194 : 127;
    }
  }
  return dialogId;
}

BOOL GetChildRectInParent(HWND dialog, int controlId, RECT *rect) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !rect || !GetWindowRect(control, rect)) return FALSE;
  return ScreenRectToClient(dialog, rect);
}

BOOL ScreenRectToClient(HWND window, RECT *rect) {
  if (!window || !rect) return FALSE;
  // Both corners are converted before the result is written, so a failed conversion leaves the
  // rectangle as it was.
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  if (!ScreenToClient(window, &corners[0]) || !ScreenToClient(window, &corners[1])) return FALSE;
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return TRUE;
}

BOOL GetControlClientRect(HWND dialog, int controlId, RECT *rect) { return GetChildRectInParent(dialog, controlId, rect); }

void ComputeHintLayout(HWND dialog, HintLayout *layout) {
  // Measured once per window: after HideHintControls a second reading would find empty rectangles.
  if (!layout || layout->computed) return;
  GetChildRectInParent(dialog, kHintTextId, &layout->edit);
  GetChildRectInParent(dialog, kHintIconId, &layout->icon);
  // The icon is at least as large as the bulb, about its centre.
  const SIZE bulb = BitmapSize(kHintBulbImage);
  RECT &r = layout->icon;
  if (r.right - r.left < bulb.cx) {
    // The odd pixel goes to the right: an icon from 10 to 26 and a bulb 21 wide give grow 5, so
    // the icon runs from 8 to 29.
    const LONG grow = bulb.cx - (r.right - r.left);
    r.left -= grow / 2, r.right += grow - grow / 2;
  }
  if (r.bottom - r.top < bulb.cy) {
    const LONG grow = bulb.cy - (r.bottom - r.top);
    r.top -= grow / 2, r.bottom += grow - grow / 2;
  }
  layout->computed = TRUE;
}

// Null for a dialog without a hint row; otherwise the entry is made and measured on first use. The
// pointer survives the adding of other windows, since map entries do not move, but not the removal
// of this one.
HintLayout *FindHintLayout(HWND dialog, int dialogId) {
  if (!dialog || !FindHintList(HintRowId(dialogId))) return nullptr;
  HintLayout &layout = g_hintLayouts[dialog];
  ComputeHintLayout(dialog, &layout);
  return &layout;
}

// Meant for a window that is going away: measuring it again later would take shrunken controls for
// their real places.
void ForgetHintLayout(HWND dialog) {
  g_hintLayouts.erase(dialog);
  g_iconRects.erase(dialog);
}

void ShowHintControls(HWND dialog, int dialogId) {
  const HintLayout *layout = FindHintLayout(dialog, dialogId);
  if (!layout) return;
  if (HWND edit = GetDlgItem(dialog, kHintTextId)) MoveTo(edit, layout->edit);
  if (HWND icon = GetDlgItem(dialog, kHintIconId)) MoveTo(icon, layout->icon);
}

void HideHintControls(HWND dialog, int dialogId) {
  // This is more than a test: it records the places before the controls are emptied below.
  if (!FindHintLayout(dialog, dialogId)) return;
  for (int id : {kHintTextId, kHintIconId})
    if (HWND c = GetDlgItem(dialog, id)) MoveTo(c, RECT{0, 0, 0, 0});
}

// Edit controls break lines only at a CR and LF pair, so a written backslash-n and a lone LF both
// become one, while an existing pair stays single. For example a, LF, b comes out as a, CR, LF, b.
// The limit counts characters read, not characters produced.
std::u16string LinesAsCrLf(const WCHAR *text, size_t limit) {
  std::u16string out;
  for (size_t i = 0; text && text[i] && i < limit; ++i) {
    if (text[i] == u'\\' && text[i + 1] == u'n') {
      out += u"\r\n";
      ++i;
    } else if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
      out += u"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

void SetHintText(HWND dialog, int controlId, const WCHAR *text) {
  // Null leaves the shown text alone; an empty string clears it.
  if (!text) return;
  const std::u16string shown = LinesAsCrLf(text, SIZE_MAX);
  SetDlgItemTextW(dialog, controlId, reinterpret_cast<LPCWSTR>(shown.c_str()));
}

namespace {

std::u16string ControlText(HWND dialog, int controlId, int chars) {
  // The count excludes the terminator, hence the extra element; longer text is cut.
  std::vector<WCHAR> text(size_t(chars) + 1, 0);
  GetDlgItemTextW(dialog, controlId, text.data(), chars + 1);
  return text.data();
}

std::u16string ListText(HWND list, int item, int column) {
  WCHAR text[MAX_PATH + 1] = {};
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = text;
  lv.cchTextMax = MAX_PATH + 1;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&lv));
  return text;
}

// The stored custom papers of the sheet's printer.
int CustomPaperCount(const SheetContext *ctx) {
  HANDLE printer = ctx ? GetSheetPrinter(ctx) : nullptr;
  qv::stores::CustomPaperData data{};
  // Papers that cannot be read count as none, so 2225 then shows its hint and 115 does not.
  if (!printer || !qv::stores::ReadCustomPaperData(printer, &data)) return 0;
  return data.count;
}

// Whether the name of `editId` with the location of the selected item of `own` is used by another item of
// `own` or by any item of `other` (name in column 0, location in column 2, ignoring case). Nothing selected:
// unique.
bool IsUniqueNameInLists(HWND dialog, int ownId, int otherId, int editId) {
  HWND own = GetDlgItem(dialog, ownId), other = GetDlgItem(dialog, otherId);
  // Starting from -1 makes the search begin at the first item.
  const int selected = own ? int(SendMessageW(own, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)) : -1;
  if (selected < 0) return true;
  const std::u16string name = ControlText(dialog, editId, MAX_PATH);
  const std::u16string location = ListText(own, selected, 2);
  // The item being edited is skipped in its own list, or it would clash with itself; -1 skips
  // nothing in the other list. A missing list counts as empty.
  auto clashes = [&](HWND list, int skip) {
    const int count = list ? int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
      if (i == skip) continue;
      if (_wcsicmp(ListText(list, i, 0).c_str(), name.c_str()) == 0 &&
          _wcsicmp(ListText(list, i, 2).c_str(), location.c_str()) == 0)
        return true;
    }
    return false;
  };
  return !clashes(own, selected) && !clashes(other, -1);
}

// The file-name situation of the profile (2286) and form (2517) dialogs: empty, not a short name where the
// model wants one, or already in the lists.
int FileNameSituation(HWND dialog, int editId, LONG nameType, int ownList, int otherList) {
  // The first check that hits decides, so an empty name gives 202 and is never looked up in the
  // lists. The result is a slot of the hint texts, 0 for no hint.
  if (ControlText(dialog, editId, MAX_PATH).empty()) return 202;
  if (nameType == 2 && !IsValid83FileName(ControlText(dialog, editId, MAX_PATH).c_str())) return 203;
  if (!IsUniqueNameInLists(dialog, ownList, otherList, editId)) return 204;
  return 0;
}

}  // namespace

bool IsUniqueProfileNameInLists(HWND dialog) { return IsUniqueNameInLists(dialog, 1538, 1533, 1543); }
bool IsUniqueFormNameInLists(HWND dialog) { return IsUniqueNameInLists(dialog, 1568, 1563, 1572); }

// Appends to the buffer, which must already hold a terminated string and have room for kHintChars.
// TRUE means at least one line was added; a slot whose text is empty adds nothing and counts as no
// hint.
BOOL BuildSituationHints(HWND dialog, const SheetContext *ctx, int dialogId, WCHAR *buffer) {
  auto append = [&](int slot) {
    std::u16string text = PoolText(TextPool::Hint, slot);
    if (text.empty()) return FALSE;
    text.resize(std::min<size_t>(text.size(), qv::stores::kPoolTextChars));
    AppendHintLine(buffer, kHintChars, reinterpret_cast<const WCHAR *>(text.c_str()));
    return TRUE;
  };
  const OEMDEV *b = ctx ? GetWorkOEMDev(ctx) : nullptr;
  switch (dialogId) {
    case 101: return b && b->nDuplex == 3 ? append(75) : FALSE;
    case 102: case 156: case 177: case 207: return append(304);
    case 112: return b && b->bNup && (b->bFrontCover || b->bBackCover) ? append(130) : FALSE;
    // The context is tested separately because UiDriverHost is also false for null.
    case 151: return ctx && !UiDriverHost(ctx) ? append(13) : FALSE;
    case 115: return CustomPaperCount(ctx) > 0 && ControlText(dialog, 1553, 20).empty() ? append(291) : FALSE;
    // With 9 stored papers the hint shows, with 10 it does not.
    case 2225: return CustomPaperCount(ctx) < 10 ? append(290) : FALSE;
    case 131: {
      const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
      const LONG flags = ui ? ui->authenticationFlags : 0;
      // Bit 3 wins over bit 4: flags 24 give slot 51, 16 gives 12 and 0 gives 50. A missing sheet
      // state counts as 0.
      return append(flags & (1L << 3) ? 51 : flags & (1L << 4) ? 12 : 50);
    }
    case 2286:
    case 2517: {
      const ModelInfo *m = GetDevModeModel().info;
      // Without a model the name type is 0, so the short-name check is left out.
      const int slot = dialogId == 2286
                           ? FileNameSituation(dialog, 1543, m ? m->ColorProfile_FileName : 0, 1538, 1533)
                           : FileNameSituation(dialog, 1572, m ? m->PrinterOverlay_FileName : 0, 1568, 1563);
      return slot ? append(slot) : FALSE;
    }
    case 2287: {
      const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
      const bool any = ui && (ui->nRgbSourceProfiles || ui->nSimulationProfiles || ui->nDestinationProfiles);
      return append(any ? 262 : 261);
    }
    case 168: {
      // The Edit Easy Set dialog may get two lines: the entry's rights, then an empty name.
      int slots[3] = {};
      const int n = EasySetHooks().editSituation ? EasySetHooks().editSituation(dialog, ctx, slots, 3) : 0;
      BOOL any = FALSE;
      // The append call stands left of the or, so later slots are still added after one has
      // succeeded; swapped, the loop would stop appending at the first success.
      for (int i = 0; i < n; ++i) any = append(slots[i]) || any;
      return any;
    }
    case 2516: {
      HWND forms = GetDlgItem(dialog, 1563);
      // A missing list is treated like an empty one and gives 200.
      return append(forms && SendMessageW(forms, LVM_GETITEMCOUNT, 0, 0) > 0 ? 201 : 200);
    }
  }
  return FALSE;
}

void ShowDialogHint(HWND dialog, const SheetContext *ctx, int dialogId, BOOL checkMyTab) {
  // While My Tab is dispatching, the current hint line is left untouched, neither updated nor
  // hidden.
  if (checkMyTab && MyTabDispatching(ctx)) return;
  std::vector<WCHAR> buffer(kHintChars, 0);
  // The situation lines go into the buffer first and so stand above the stored ones.
  const BOOL situation = BuildSituationHints(dialog, ctx, dialogId, buffer.data());
  const HintListRow *row = FindHintList(HintRowId(dialogId));
  if (row && row->bActive) {
    // The row's list ends at nCount or at the first id of 0, whichever comes first.
    for (LONG i = 0; i < row->nCount && row->anIds[i]; ++i) {
      const std::u16string text = PoolText(TextPool::Hint, row->anIds[i]);
      AppendHintLine(buffer.data(), kHintChars, reinterpret_cast<const WCHAR *>(text.c_str()));
    }
  } else if (!situation) {
    HideHintControls(dialog, dialogId);
    return;
  }
  // Also reached with an inactive row when the situation gave a line; then only that line is
  // shown.
  ShowHintControls(dialog, dialogId);
  SetHintText(dialog, kHintTextId, buffer.data());
}

void DrawHintIcon(HWND dialog, const DRAWITEMSTRUCT *item) {
  (void)dialog;
  if (!item) return;
  const SIZE s = BitmapSize(kHintBulbImage);
  const RECT &r = item->rcItem;
  // Centred: a 20-pixel bulb in a 30-pixel rectangle starts 5 pixels in. ComputeHintLayout has
  // grown the icon so that the bulb fits.
  DrawBalloon(item->hDC, r.left + (r.right - r.left - s.cx) / 2, r.top + (r.bottom - r.top - s.cy) / 2,
              kHintBulbImage, kHintBulbMask);
}

// ---- Constraint icons ----

void StopIconBitmaps(int iconId, int *image, int *mask) {
  // An id outside the three lists gets 198, and the mask is the bitmap numbered one after the
  // image.
  int i = 198;
  if (In(kBalloon202, iconId)) i = 202;
  else if (In(kBalloon403, iconId)) i = 403;
  else if (In(kBalloon405, iconId)) i = 405;
  *image = i;
  *mask = i + 1;
}

// Call it while the icons and hint controls still lie where the template put them. Records of
// other live windows are kept.
void StoreStopIconRects(HWND dialog) {
  // Every dialog records its places at WM_INITDIALOG: what a closed window left behind goes, and the hint
  // layout of this window is taken afresh.
  for (auto it = g_iconRects.begin(); it != g_iconRects.end();)
    it = IsWindow(it->first) ? std::next(it) : g_iconRects.erase(it);
  // The erase call returns the next entry, so the iterator moves on exactly once either way.
  for (auto it = g_hintLayouts.begin(); it != g_hintLayouts.end();)
    it = IsWindow(it->first) && it->first != dialog ? std::next(it) : g_hintLayouts.erase(it);
  RecordIconRects(dialog);
}

// Brings one icon in line with its table row: back in its place and drawn when the constraint is
// pending, shrunk when it is not. An id without a row or a control in this dialog is ignored.
void DrawDialogStopIcon(HWND dialog, int iconId, const DRAWITEMSTRUCT *item) {
  const StopIconRow *row = FindStopIconRow(iconId);
  HWND control = GetDlgItem(dialog, iconId);
  if (!row || !control) return;
  // A control marked unavailable is hidden whatever its constraint says, and its size is kept.
  if (GetPropW(control, kUnavailableControlProperty)) {
    ShowWindow(control, SW_HIDE);
    return;
  }
  // A dialog that recorded no places (one the device-data library hosts, say) has them taken before its first
  // icon is shrunk, so a later restriction brings the icon back where its template put it.
  auto found = g_iconRects.find(dialog);
  std::map<int, RECT> &rects = found != g_iconRects.end() ? found->second : RecordIconRects(dialog);
  RECT r{};
  // An icon without a recorded place is drawn where it lies now.
  if (rects.count(iconId)) r = rects[iconId];
  else GetChildRectInParent(dialog, iconId, &r);
  if (!row->bPending) {
    Shrink(control);
    return;
  }
  MoveTo(control, r);
  ShowWindow(control, SW_SHOW);
  EnableVisibleControl(control, TRUE);
  // Must follow the move, since the tool takes over the icon's present client area, which is empty
  // while the icon is shrunk.
  UpdateIconTool(row->hTooltip, control);
  int image = 0, mask = 0;
  StopIconBitmaps(iconId, &image, &mask);
  DrawInto(control, item, image, mask);
}

// The null item makes pending icons paint straight away instead of waiting for a draw message.
void PlaceDialogStopIcons(HWND dialog) {
  for (StopIconRow *row = StopIconTable(); row && row->nIconControl; ++row)
    if (GetDlgItem(dialog, row->nIconControl)) DrawDialogStopIcon(dialog, row->nIconControl, nullptr);
}

// For icons whose state the caller knows: place and visibility come from the arguments, not from
// the table. The balloon is fixed to 198 and no tooltip is updated.
void PlaceStopIconButton(HWND dialog, int iconId, const DRAWITEMSTRUCT *item, const RECT *rect, BOOL show) {
  HWND control = GetDlgItem(dialog, iconId);
  if (!control) return;
  if (!show || !rect) {
    Shrink(control);
    return;
  }
  MoveTo(control, *rect);
  ShowWindow(control, SW_SHOW);
  EnableVisibleControl(control, TRUE);
  DrawInto(control, item, 198, 199);
}

BOOL IsStopIconClear(HWND dialog, int iconId) {
  (void)dialog;
  const StopIconRow *row = FindStopIconRow(iconId);
  // An icon the table does not know counts as clear.
  return !row || !row->bPending;
}

HWND CreateTooltipWindow(HWND owner) {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
  // Registers the tooltip class, without which the window below could not be created.
  InitCommonControlsEx(&init);
  // The owner takes this popup down with it when it is destroyed. TTS_ALWAYSTIP lets tips appear
  // in an inactive window too.
  return CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
}

HWND RecreateStopIconTooltip(HWND dialog, int iconId) {
  StopIconRow *row = FindStopIconRow(iconId);
  HWND control = GetDlgItem(dialog, iconId);
  if (!row || !control) return nullptr;
  // The row has room for one handle, so calling this for a second dialog with the same icon takes
  // the tooltip away from the first.
  if (row->hTooltip && IsWindow(row->hTooltip)) DestroyWindow(row->hTooltip);
  row->hTooltip = CreateTooltipWindow(control);
  if (!row->hTooltip) return nullptr;
  RECT client{};
  GetClientRect(control, &client);
  AddTool(row->hTooltip, control, client, row->szTip);
  TooltipTimes(row->hTooltip);
  return row->hTooltip;
}

constexpr const char16_t *kTooltipProperty = u"QvPageStopTips";

HWND PageTooltipWindow(HWND page) { return static_cast<HWND>(GetPropW(page, kTooltipProperty)); }

void CreatePageTooltipWindow(HWND page) {
  // A page keeps one tooltip window at most, so the earlier one goes first. If creation fails, no
  // property is set and PageTooltipWindow returns null.
  DestroyPageTooltipWindow(page);
  if (HWND tip = CreateTooltipWindow(page)) SetPropW(page, kTooltipProperty, tip);
}

void DestroyPageTooltipWindow(HWND page) {
  // Removing the property hands back the handle, so a second call finds nothing and does no harm.
  if (HWND tip = static_cast<HWND>(RemovePropW(page, kTooltipProperty))) DestroyWindow(tip);
}

void RecreateStopIconTooltips(HWND dialog) {
  for (StopIconRow *row = StopIconTable(); row && row->nIconControl; ++row)
    if (GetDlgItem(dialog, row->nIconControl)) RecreateStopIconTooltip(dialog, row->nIconControl);
}

// ---- Control, area and preview tooltips ----

void AddAreaTooltip(HWND window, HWND tooltip, const WCHAR *text, const RECT *area) {
  if (!window || !tooltip || !text || !area) return;
  // The escapes are expanded in place, so the caller's constant text is copied, terminator
  // included.
  std::vector<WCHAR> copy(text, text + std::char_traits<char16_t>::length(text) + 1);
  ExpandNewlineEscapes(copy.data());
  AddTool(tooltip, window, *area, copy.data());
  TooltipTimes(tooltip);
}

void SetControlTooltipText(HWND control, HWND tooltip, int slot) {
  if (!control || !tooltip || slot == -1) return;
  const std::u16string text = PoolText(TextPool::ToolChip, slot);
  RECT client{};
  // The area is measured once; the tool does not follow a later change of the control's size.
  GetClientRect(control, &client);
  AddAreaTooltip(control, tooltip, reinterpret_cast<const WCHAR *>(text.c_str()), &client);
}

namespace {
ViewTipTextFn g_viewTipText = nullptr;
}

// Once set, the function supplies the preview texts in place of the ViewTips pool; null switches
// back to the pool.
void SetViewTipText(ViewTipTextFn fn) { g_viewTipText = fn; }

std::u16string PreviewAreaTipText(const OEMDEV *block, const int ids[], int count) {
  std::u16string title;
  if (block)
    for (size_t i = 0; i < std::size(block->WmkInfo.szWmkTitle) && block->WmkInfo.szWmkTitle[i]; ++i)
      title += block->WmkInfo.szWmkTitle[i];
  std::u16string joined;
  for (int i = 0; ids && i < count; ++i) {
    // Filled with zeros, so a function that writes nothing yields an empty line.
    std::vector<WCHAR> text(qv::stores::kPoolTextChars, 0);
    if (g_viewTipText) {
      g_viewTipText(ids[i], text.data(), int(text.size()));
    } else {
      const std::u16string model = PoolText(TextPool::ViewTips, ids[i]);
      lstrcpynW(text.data(), reinterpret_cast<const WCHAR *>(model.c_str()), int(text.size()));
    }
    // The model's escapes turn into line breaks before the title goes in: a title's own text stays as typed.
    ExpandNewlineEscapes(text.data());
    std::u16string line = reinterpret_cast<const char16_t *>(text.data());
    // Model formats: filled with the watermark's title only when the format asks for exactly that.
    if (ids[i] == 151 || ids[i] == 152) line = qv::format_checked(line, {std::u16string_view(title)}).value_or(line);
    // The break goes in only after some text, so an empty first text leaves no blank line at the
    // top.
    if (!joined.empty()) joined += u"\r\n";
    joined += line;
  }
  return joined;
}

void SetPreviewAreaTooltip(HWND dialog, HWND tooltip, const RECT *area, const int ids[], int count, UINT_PTR toolId) {
  if (!tooltip || !area || !ids || count <= 0) return;
  RECT pane{};
  if (!GetChildRectInParent(dialog, 1123, &pane)) return;
  RECT r = *area;
  // The area is relative to the preview pane but the tool belongs to the dialog. With the pane at
  // 200, 40 an area starting at 10, 10 moves to 210, 50.
  OffsetRect(&r, pane.left, pane.top);
  std::u16string text = PreviewAreaTipText(GetWorkOEMDev(GetSheetContext(dialog)), ids, count);
  // Several areas share the dialog as their window, so the id is what tells their tools apart.
  AddTool(tooltip, dialog, r, reinterpret_cast<WCHAR *>(text.data()), toolId);
  TooltipTimes(tooltip);
}

// ---- Exports ----

extern "C" {

QV_EXPORT void WINAPI DispHintControl(HWND dialog, const SheetContext *ctx, int dialogId) {
  ShowDialogHint(dialog, ctx, dialogId, TRUE);
}

QV_EXPORT void WINAPI StoreStopIconRectExp(HWND dialog) { StoreStopIconRects(dialog); }

QV_EXPORT HWND WINAPI CreateToolWnd(HWND dialog) {
  RecreateStopIconTooltips(dialog);
  // This window is separate from the icon tooltips just made, and each call creates another one.
  return CreateTooltipWindow(dialog);
}

QV_EXPORT void WINAPI ReqDrawStopInfoIconExp(HWND dialog, int iconId, const DRAWITEMSTRUCT *item) {
  DrawDialogStopIcon(dialog, iconId, item);
}

}

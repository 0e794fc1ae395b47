// The Quality page: colour mode, resolution, toner save, colour separation and glossy mode.
#include <prsht.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "devmode.h"
#include "option_item.h"
#include "dialog_functions.h"
#include "message_texts.h"
#include "model_generation.h"
#include "page_common.h"
#include "preview.h"
#include "quality_controls.h"

namespace {

constexpr int kColorCombo = 1833, kFullColor = 1060, kGrayscale = 1061, kResolution = 1013, kTonerSave = 1009,
              kSeparation = 1310, kGlossy = 1298, kDefault = 1032, kColorMatch = 1028, kColorDetail = 1007,
              kCompression = 1300, kPattern = 1307, kEdgeCheck = 2347, kEdgeType = 2348, kPrintBlackCheck = 2355,
              kPrintBlack = 2356, kAutoTrapping = 3156, kBlackOverPrint = 3157, kBlackOverPrintKind = 3158,
              kTrappingIcon = 3159, kOverPrintIcon = 3160;
constexpr UINT kHelpContext = 6000;
constexpr int kIcmTemplate = 129;  // ICM Setting
constexpr int kColorAdjustTemplate = 197, kFontSettingTemplate = 121;
// A type-2 model's button opens the Color Adjust dialog with its pages instead.
constexpr int kColorAdjustPagesTemplate = 146;
int ColorAdjustTemplate() {
  const ModelInfo *m = PageModel();
  return m && m->Dlg_ColorAdjust && m->Dlg_ColorAdjustType == 2 ? kColorAdjustPagesTemplate : kColorAdjustTemplate;
}
constexpr int kLockList[] = {1236, 1123, 1130, 1131, 1132, 1133, 1134, 1292, 1060, 1061, 1832, 1833, 1834, 1835,
                             2355, 2356, 1019, 1028, 1165, 1013, 1304, 1307, 1298, 1310, 1009, 2256, 2258, 1299,
                             3156, 3157, 3158, 1300, 1129, 1032};

OEMDEV &Block(HWND page) { return *GetWorkOEMDev(GetSheetContext(page)); }
void Check(HWND page, int id, LONG on) { ShowCheck(page, id, on); }

void StoreResolution(OEMDEV &b) { StoreResolutionRow(b); }

void ShowColorMode(HWND page, const OEMDEV &b) {
  SelectComboValue(page, kColorCombo, b.nColorMode);
  if (b.nColorMode == 0 || b.nColorMode == 1) {
    Check(page, kFullColor, b.nColorMode == 0);
    Check(page, kGrayscale, b.nColorMode == 1);
  }
}

bool MonoDriver(HWND page) {
  HANDLE printer = GetSheetPrinter(GetSheetContext(page));
  return printer && IsMonoDriver(printer, nullptr);
}

RECT ChildRect(HWND page, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

bool HasVisibleStyle(HWND c) { return c && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE); }

// Where a control ends on the page; a drop-down combo's window also holds the room its list drops into, so it
// ends with its selection field.
int ShownBottom(HWND page, HWND c) {
  const RECT r = ChildRect(page, c);
  WCHAR cls[16] = {};
  GetClassNameW(c, cls, 16);
  if (std::u16string_view(cls) != u"ComboBox") return r.bottom;
  return std::min<int>(r.bottom, r.top + int(SendMessageW(c, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 4);
}

}  // namespace

// The print-black row goes one gap under the colour selection (the two-colour combo while it shows), and the
// controls of the column below it move down as far as the row needs. The page is not shown yet: the controls'
// own styles say what shows.
static void PlacePrintBlackRow(HWND page) {
  HWND check = GetDlgItem(page, kPrintBlackCheck);
  if (!HasVisibleStyle(check)) return;
  HWND anchor = nullptr;
  for (int id : {1835, kColorCombo, 1292})
    if (HWND c = GetDlgItem(page, id); HasVisibleStyle(c) && !anchor) anchor = c;
  if (!anchor) return;
  RECT gap{0, 0, 0, 3};
  MapDialogRect(page, &gap);
  const RECT a = ChildRect(page, anchor), row = ChildRect(page, check);
  const int shift = ShownBottom(page, anchor) + gap.bottom - row.top;
  const int rowIds[] = {kPrintBlackCheck, kPrintBlack, 2354};
  int bottom = row.bottom + shift;
  for (int id : rowIds)
    if (HWND c = GetDlgItem(page, id)) {
      const RECT r = ChildRect(page, c);
      if (HasVisibleStyle(c)) bottom = std::max(bottom, ShownBottom(page, c) + shift);
      SetWindowPos(c, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  // The first control of the column below the row's old place must start a gap under its new bottom.
  int below = INT_MAX;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (!HasVisibleStyle(c) || c == anchor || id == kDefault || id == 1015 || id == 1016 ||
        std::find(std::begin(rowIds), std::end(rowIds), id) != std::end(rowIds))
      continue;
    const RECT r = ChildRect(page, c);
    if (r.left >= a.left && r.top >= row.top) below = std::min<int>(below, r.top);
  }
  const int push = below == INT_MAX ? 0 : bottom + gap.bottom - below;
  if (push <= 0) return;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    // The page's bottom row (Default and the hint line) stays where every page has it.
    if (c == anchor || id == kDefault || id == 1015 || id == 1016 ||
        std::find(std::begin(rowIds), std::end(rowIds), id) != std::end(rowIds))
      continue;
    const RECT r = ChildRect(page, c);
    if (r.left >= a.left && r.top >= below)
      SetWindowPos(c, nullptr, r.left, r.top + push, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void LayoutQualityPageRows(HWND page, const SheetContext *, BOOL hasDetailDialog) {
  PlacePrintBlackRow(page);
  if (hasDetailDialog) return;
  // Without a dialog behind it the detail button is hidden: the colour matching row moves down so that its list
  // ends where the button ended, instead of leaving the button's gap under it.
  HWND button = GetDlgItem(page, kColorDetail), list = GetDlgItem(page, 1028);
  if (!button || !list) return;
  const int shift = ChildRect(page, button).bottom - ShownBottom(page, list);
  if (shift <= 0) return;
  for (int id : {1117, 1019, 1028})
    if (HWND c = GetDlgItem(page, id)) {
      const RECT r = ChildRect(page, c);
      SetWindowPos(c, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

namespace {

// ICM or custom colour matching, each with its dialog behind the detail button.
bool HasColorMatchDialog() {
  for (const OptionItem *row = QualityOptionTable(QualityList::kColorMatch); row && row->head.szKey[0]; ++row)
    if (std::strncmp(row->head.szKey, "Color_ICM", kOptionKeyChars) == 0 ||
        std::strncmp(row->head.szKey, "Color_Custom", kOptionKeyChars) == 0)
      return true;
  return false;
}

// The enable rules after every change and at activation; visibility was settled at initialisation.
void UpdateControls(HWND page) {
  const OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  ShowControl(page, kSeparation, m && m->ColorSeparation && (b.nColorMode == 0 || b.nColorMode == 2 || b.nColorMode == 3));
  const bool twoColors = b.nColorMode == 2 && m && m->TwoColor;
  ShowControl(page, 1834, twoColors);
  ShowControl(page, 1835, twoColors);
  ShowDlgItem(page, 2220, !twoColors);
  if (MonoDriver(page)) {
    for (int id : {1832, 1833, 2280, 1834, 1835, 1060, 1061, 1292}) ShowControl(page, id, FALSE);
    ShowDlgItem(page, 2220, FALSE);
  }
  if (!IsPluginHost(GetSheetContext(page))) {
    const bool off = m && m->ImageCompression && b.nColorMode == 1;
    ShowControl(page, 1299, !off);
    ShowControl(page, 1300, !off);
  }
  // The colour-matching detail dialog exists for ICM (on the first page of the sheet) and the custom setting.
  ShowControl(page, kColorDetail,
              (b.nColorMatch == 7 && GetSheetPageIndex(GetSheetContext(page)) == 0) || b.nColorMatch == 8);
  ShowControl(page, kEdgeType,
              b.bEdgeType && SendDlgItemMessageW(page, kEdgeType, CB_GETCOUNT, 0, 0) > 1);
  EnablePrinterInfoButton(page, GetSheetContext(page));
  // Print with black applies to grayscale only.
  const bool gray = b.nColorMode == 1;
  ShowControl(page, kPrintBlackCheck, gray);
  ShowControl(page, kPrintBlack, gray && b.bPrintBlack);
  ShowControl(page, 2354, !gray);
  // The PostScript printers' trapping and black overprint apply to colour only; the overprint's kind while it
  // is on. A control the model leaves out stays hidden.
  if (m && LibraryGeneration() == ModelGeneration::k2012) {
    if (m->AutoTrapping) ShowControl(page, kAutoTrapping, !gray);
    if (m->BlackOverPrint) ShowControl(page, kBlackOverPrint, !gray);
    if (m->BlackOverPrint_op) ShowControl(page, kBlackOverPrintKind, !gray && b.bBlackOverPrint);
  }
  ApplyLockList(page, GetSheetContext(page), kLockList, std::size(kLockList));
}

// The 2012 template keeps the trapping and overprint rows without room: they take the free rows of the right
// column below the last control shown there, one check box a row ending in its stop icon, the overprint's kind
// under its check box. Rows the model does not offer take no room.
void PlaceOverprintRow(HWND page) {
  const ModelInfo *m = PageModel();
  if (!m || LibraryGeneration() != ModelGeneration::k2012 || !(m->AutoTrapping || m->BlackOverPrint)) return;
  RECT unit{124, 0, 246, 3};
  MapDialogRect(page, &unit);
  LONG below = 0;
  // The buttons and check boxes at the column's foot (a list's window reaches down over its drop-down part).
  for (int id : {1295, 1301, 1009, 1310, 1298}) {
    HWND c = GetDlgItem(page, id);
    // At initialisation the page itself is not shown yet: the controls' own style says which are.
    if (!c || !(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    below = std::max(below, r.bottom);
  }
  RECT row{0, 0, 0, 10};
  MapDialogRect(page, &row);
  RECT list{0, 0, 0, 12};
  MapDialogRect(page, &list);
  const LONG left = unit.left, width = unit.right - unit.left, gap = unit.bottom, icon = row.bottom;
  const SheetContext *ctx = GetSheetContext(page);
  auto place = [&](int id, LONG x, LONG y, LONG w, LONG h) {
    HWND c = GetDlgItem(page, id);
    if (!c || !IsPageControlAvailable(ctx, kQualityPageId, id)) return false;
    MoveWindow(c, x, y, w, h, FALSE);
    ShowWindow(c, SW_SHOWNA);
    return true;
  };
  LONG top = below + gap;
  const struct {
    int check, icon;
  } rows[] = {{kAutoTrapping, kTrappingIcon}, {kBlackOverPrint, kOverPrintIcon}};
  for (const auto &r : rows) {
    const bool shown = place(r.check, left, top, width - icon, row.bottom);
    place(r.icon, left + width - icon, top, icon, icon);
    if (shown) top += row.bottom + gap;
  }
  // The kind's list lines up with the check box's text, short of the icons' column.
  place(kBlackOverPrintKind, left + icon, top, width - 2 * icon, list.bottom * 8);
}

void FillAndShow(HWND page) {
  const ModelInfo *m = PageModel();
  const OEMDEV &b = Block(page);
  FillOptionCombo(page, kResolution, m ? m->pResolution : nullptr);
  FillOptionCombo(page, kColorCombo, m ? m->pSelectColor : nullptr);
  FillOptionCombo(page, kColorMatch, QualityOptionTable(QualityList::kColorMatch));
  FillOptionCombo(page, kCompression, QualityOptionTable(QualityList::kCompression));
  FillOptionCombo(page, kPattern, QualityOptionTable(QualityList::kPattern));
  FillOptionCombo(page, kEdgeType, QualityOptionTable(QualityList::kEdgeType));
  FillOptionCombo(page, kPrintBlack, QualityOptionTable(QualityList::kPrintBlack));
  ShowColorMode(page, b);
  SelectComboValue(page, kColorMatch, b.nColorMatch);
  SelectComboValue(page, kEdgeType, b.nEdgeType);
  Check(page, kEdgeCheck, b.bEdgeType);
  const SheetContext *ctx = GetSheetContext(page);
  ShowResolutionSelection(page, ctx);
  ShowTonerSaveCheck(page, ctx);
  ShowCompressionSelection(page, ctx);
  ShowColorPatternSelection(page, ctx);
  ShowPrintBlackCheck(page, ctx);
  ShowPrintBlackSelection(page, ctx);
  Check(page, kSeparation, b.bColorSeparation);
  Check(page, kGlossy, b.bGlossyMode);
  FillOptionCombo(page, kBlackOverPrintKind, QualityOptionTable(QualityList::kBlackOverPrint));
  SelectComboValue(page, kBlackOverPrintKind, b.nBlackOverPrint);
  Check(page, kAutoTrapping, b.bAutoTrapping);
  Check(page, kBlackOverPrint, b.bBlackOverPrint);
  UpdateControls(page);
}

INT_PTR OnCombo(HWND page, int id, BlockField field, std::function<void()> followUp = {}) {
  return OptionComboChange(page, id, field, std::move(followUp), [=] { UpdateControls(page); });
}

INT_PTR OnCheck(HWND page, int id, BlockField field) {
  return CheckBoxChange(page, id, field, {}, [=] { UpdateControls(page); });
}

// The page's own option table behind a combo, or null.
const OptionItem *OwnTable(UINT id) {
  switch (id) {
    case kColorMatch: return QualityOptionTable(QualityList::kColorMatch);
    case kCompression: return QualityOptionTable(QualityList::kCompression);
    case kPattern: return QualityOptionTable(QualityList::kPattern);
    case kEdgeType: return QualityOptionTable(QualityList::kEdgeType);
    case kPrintBlack: return QualityOptionTable(QualityList::kPrintBlack);
    case kBlackOverPrintKind: return QualityOptionTable(QualityList::kBlackOverPrint);
  }
  return nullptr;
}

INT_PTR OnDrawItem(HWND, const DRAWITEMSTRUCT *item) {
  const ModelInfo *m = PageModel();
  if (item->CtlID == kColorCombo) DrawOptionComboItem(item, m ? m->pSelectColor : nullptr);
  else if (item->CtlID == kResolution) DrawOptionComboItem(item, m ? m->pResolution : nullptr);
  else if (const OptionItem *table = OwnTable(item->CtlID)) DrawOptionComboItem(item, table);
  else if (item->CtlType == ODT_COMBOBOX) DrawOptionComboItem(item, nullptr);
  else return 0;
  return 1;
}

void ReadAll(HWND page) {
  OEMDEV &b = Block(page);
  LONG v = 0;
  if (IsWindowVisible(GetDlgItem(page, kColorCombo))) {
    if (SelectedComboValue(page, kColorCombo, &v)) b.nColorMode = static_cast<BYTE>(v);
  } else if (IsWindowVisible(GetDlgItem(page, kFullColor))) {
    b.nColorMode = IsDlgButtonChecked(page, kFullColor) == BST_CHECKED ? 0 : 1;
  }
  const SheetContext *ctx = GetSheetContext(page);
  if (IsWindowVisible(GetDlgItem(page, kResolution))) StoreResolutionSelection(page, ctx);
  if (IsWindowVisible(GetDlgItem(page, kTonerSave))) StoreTonerSaveCheck(page, ctx);
  if (IsWindowVisible(GetDlgItem(page, 1300))) StoreCompressionSelection(page, ctx);
  if (IsWindowVisible(GetDlgItem(page, 1307))) StoreColorPatternSelection(page, ctx);
  for (auto [id, field] : {std::pair{kColorMatch, &b.nColorMatch}, std::pair{kEdgeType, &b.nEdgeType},
                           std::pair{kBlackOverPrintKind, &b.nBlackOverPrint}})
    if (IsWindowVisible(GetDlgItem(page, id)) && SelectedComboValue(page, id, &v)) *field = static_cast<BYTE>(v);
  for (auto [id, field] : {std::pair{kSeparation, &b.bColorSeparation},
                           std::pair{kGlossy, &b.bGlossyMode}, std::pair{kEdgeCheck, &b.bEdgeType},
                           std::pair{kAutoTrapping, &b.bAutoTrapping}, std::pair{kBlackOverPrint, &b.bBlackOverPrint}})
    if (IsWindowVisible(GetDlgItem(page, id))) *field = IsDlgButtonChecked(page, id) == BST_CHECKED;
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kColorCombo: {
      if (code != CBN_SELENDOK) return 0;
      const INT_PTR r = OnCombo(page, id, Field(b.nColorMode));
      // Forced full colour warns every time the choice ends on it.
      if (b.nColorMode == 3) qv::stores::MessageBoxFromSlots(page, 7, 446, 0, MB_OK | MB_ICONWARNING, 0, 0);
      return r;
    }
    case kColorDetail: {
      // ICM matching opens ICM Setting; the custom setting is the device-data library's dialog.
      if (code != BN_CLICKED || (b.nColorMatch != 7 && b.nColorMatch != 8)) return 0;
      if ((b.nColorMatch == 7 ? OpenSubDialog(page, kIcmTemplate) : OpenColorSettingFromPage(page)) == 1)
        NotifyPageChanged(page);
      UpdateControls(page);
      RepaintPreview(page);
      return 1;
    }
    case 1295:
    case 1301:
      if (code != BN_CLICKED) return 0;
      if (OpenSubDialog(page, id == 1295 ? ColorAdjustTemplate() : kFontSettingTemplate) == 1)
        NotifyDialogAccepted(page);
      UpdateControls(page);
      RepaintPreview(page);
      return 1;
    case kFullColor:
    case kGrayscale:
      if (code != BN_CLICKED) return 0;
      return RunChangeCycle(page, id,
                            {Field(b.nColorMode),
                             [page, &b] {
                               b.nColorMode = IsDlgButtonChecked(page, kFullColor) == BST_CHECKED ? 0 : 1;
                               return true;
                             },
                             [page, &b] { ShowColorMode(page, b); }, {}, [page] { UpdateControls(page); }});
    case kResolution:
      return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.byResolution), [page] {
        StoreResolutionSelection(page, GetSheetContext(page));
        // The watermark's size may differ at the new resolution.
        FitWatermarkToResolutions(GetSheetContext(page), &Block(page));
      })
                                  : 0;
    case kTonerSave: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bTonerSave)) : 0;
    case kColorMatch: return code == CBN_SELENDOK || code == LBN_SELCHANGE ? OnCombo(page, id, Field(b.nColorMatch)) : 0;
    case kCompression: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nCompressMode)) : 0;
    case kPattern: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nColorPattern)) : 0;
    case kEdgeType: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nEdgeType)) : 0;
    case kPrintBlack: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nPrintBlack)) : 0;
    case kEdgeCheck: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bEdgeType)) : 0;
    case kPrintBlackCheck: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bPrintBlack)) : 0;
    case kSeparation: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bColorSeparation)) : 0;
    case kGlossy: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bGlossyMode)) : 0;
    case kAutoTrapping: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bAutoTrapping)) : 0;
    case kBlackOverPrint: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bBlackOverPrint)) : 0;
    case kBlackOverPrintKind: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nBlackOverPrint)) : 0;
    case 1129: return 1;
    case kDefault:
      if (code != BN_CLICKED) return 0;
      {
        // A colour mode the administrator fixed stays.
        bool changed = !IsSheetSettingFixed(GetSheetContext(page), "SelectColor") &&
                       CopyDefaultFields(b, {{offsetof(OEMDEV, nColorMode), 1}});
        changed |= CopyDefaultFields(
            b, {{offsetof(OEMDEV, byResolution), 1},
                {offsetof(OEMDEV, bTonerSave), 1}, {offsetof(OEMDEV, bColorSeparation), 1},
                {offsetof(OEMDEV, bGlossyMode), 1}, {offsetof(OEMDEV, nColorMatch), 1},
                {offsetof(OEMDEV, nCompressMode), 1}, {offsetof(OEMDEV, nColorPattern), 1},
                {offsetof(OEMDEV, bEdgeType), 1}, {offsetof(OEMDEV, nEdgeType), 1},
                {offsetof(OEMDEV, bPrintBlack), 1}, {offsetof(OEMDEV, nPrintBlack), 1},
                {offsetof(OEMDEV, bAutoTrapping), 1}, {offsetof(OEMDEV, bBlackOverPrint), 1},
                {offsetof(OEMDEV, nBlackOverPrint), 1}});
        StoreResolution(b);
        FinishDefault(page, changed);
        FillAndShow(page);
        return 1;
      }
  }
  return 0;
}

}  // namespace

void DocQuality_UpdateStates(HWND window) { UpdateControls(window); }

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocQualityProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kQualityPageId, kHelpContext,
      [](HWND page, const SheetContext *ctx) {
        HideUnavailable(page, ctx, kQualityPageId,
                        {1295, 1297, 1165, 1013, 1310, 1168, 2347, 2346, 2348, 1832, 1833, 2280, 1292, 1060, 1061,
                         1834, 1835, 2355, 2354, 2356, 1304, 1307, 1299, 1300, 2544, 1298, 2213, 1009,
                         1167, 2256, 2257, 2258, 2259, 3156, 3157, 3158, 3159, 3160});
        // The detail button and its icon are there when the model's colour matching has a row with a dialog.
        const bool detail = HasColorMatchDialog();
        for (int id : {kColorDetail, 1119}) ShowAvailable(page, id, detail);
        LayoutQualityPageRows(page, ctx, detail);
        PlaceOverprintRow(page);
        // The icons' places are where the rows now are.
        StoreStopIconRects(page);
        ApplyLockList(page, ctx, kLockList, std::size(kLockList));
      },
      nullptr,
      [](UINT id) -> UINT {
        switch (id) {
          case 1013: case 1028: case 1300: case 1307: case 1833: case 1835: case 2348: case 2356: case 3158:
            return 16;
        }
        return 0;
      },
      OnDrawItem, OnCommand,
      [](HWND page) {
        RunPageConstraints(page, 0);
        if (FixPosterSettingOfSheet(GetSheetContext(page))) NotifyPageChanged(page);
        RunPageConstraints(page, 0);
        FillAndShow(page);
      },
      [](HWND page) -> INT_PTR {
        ReadAll(page);  // the page can always be left
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return 0;
      },
      0, 0, true};
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}

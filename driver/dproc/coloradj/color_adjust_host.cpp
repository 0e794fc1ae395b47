// The Color Adjust dialog (146) on the setting-dialog frame: "All"/"Per" and the object type, a tab control
// over the page area, the five pages created inside frame 1890, the check message to each page at OK and the
// block back from the restore point on Cancel.
#include <commctrl.h>

#include <algorithm>

#include "color_page_procs.h"
#include "color_pages.h"
#include "dialog_functions.h"
#include "download_tool.h"
#include "message_texts.h"
#include "option_rows.h"
#include "page_common.h"
#include "profile_manager.h"

namespace {

struct PageEntry {
  int templateId;
  DLGPROC procedure;
  HWND ColorPageSlots::*slot;
};
// The page table, in its order.
const PageEntry kPages[] = {{kColorMatchingTemplate, &ColAdjColMatchingPageProc, &ColorPageSlots::matching},
                            {kIccProfileTemplate, &ColAdjIccProfPageProc, &ColorPageSlots::icc},
                            {kColorBalanceTemplate, &ColAdjColBalancePageProc, &ColorPageSlots::balance},
                            {kColorOtherTemplate, &ColAdjColOtherPageProc, &ColorPageSlots::other},
                            {kObjectType2Template, &ColAdjDummyPageProc, &ColorPageSlots::objectType2}};

constexpr UINT kHostShown = WM_APP + 1010;

const HelpIdPair kHelp[] = {{1740, 6160}, {1741, 6170}, {1739, 6170}, {1528, 6171}, {1393, 6172},
                            {1877, DWORD(-1)}, {1878, DWORD(-1)}, {0, 0}};

const OptionItem *ObjectRows() {
  static OptionItem rows[4];
  static const bool loaded = [] {
    const OptionRowSpec specs[] = {{"CM_ObjectText", 0, u"Text"}, {"CM_ObjectPhoto", 1, u"Photo"},
                                   {"CM_ObjectFigure", 2, u"Graphics"}};
    BuildOptionRows(rows, specs, 3);
    LoadOptionRowTexts({{"ColAdj_EachObject", rows}});
    return true;
  }();
  (void)loaded;
  return rows;
}

// The pages behind the tabs, by tab position.
std::vector<int> TabPages(const SheetContext *ctx) {
  if (!IsPluginHost(ctx)) return {kColorMatchingTemplate, kColorBalanceTemplate, kColorOtherTemplate};
  const ModelInfo *m = PageModel();
  if (m && m->ColorAdjustIccProf) return {kColorMatchingTemplate, kIccProfileTemplate, kColorOtherTemplate};
  return {kColorMatchingTemplate, kColorOtherTemplate};
}

HWND PageWindow(const SheetContext *ctx, int templateId) {
  for (const PageEntry &p : kPages)
    if (p.templateId == templateId) return ColorSlots(ctx).*p.slot;
  return nullptr;
}

void HideAllPages(const SheetContext *ctx) {
  for (const PageEntry &p : kPages)
    if (HWND w = ColorSlots(ctx).*p.slot) ShowWindow(w, SW_HIDE);
}

// Every page shows the block again, then the rule decides what is visible.
void RefreshAll(HWND host, const SheetContext *ctx) {
  for (const PageEntry &p : kPages)
    if (HWND w = ColorSlots(ctx).*p.slot) SendMessageW(w, kColorPageRefresh, 0, 0);
  HideAllPages(ctx);
  RefreshColorPages(host, ctx);
}

// Only the pages this sheet can show are made: the ICC page on the plug-in's sheets of models that want it, the
// balance page on the UI driver's; a page never shown would otherwise read and store at refresh and OK.
bool PageApplies(const SheetContext *ctx, int templateId) {
  const ModelInfo *m = PageModel();
  if (templateId == kIccProfileTemplate) return IsPluginHost(ctx) && m && m->ColorAdjustIccProf;
  if (templateId == kColorBalanceTemplate) return !IsPluginHost(ctx);
  return true;
}

void CreatePages(HWND host, const SheetContext *ctx) {
  RECT area{};
  if (HWND frame = GetDlgItem(host, kHostFrame)) {
    GetWindowRect(frame, &area);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT *>(&area), 2);
  }
  for (const PageEntry &p : kPages) {
    if (!PageApplies(ctx, p.templateId)) continue;
    HWND w = CreateDialogParamW(PageTemplateLibrary(), MAKEINTRESOURCEW(p.templateId), host, p.procedure,
                                reinterpret_cast<LPARAM>(ctx));
    if (!w) continue;
    // The rules find a page's controls by the page's window id: its template id.
    SetWindowLongPtrW(w, GWLP_ID, p.templateId);
    ColorSlots(ctx).*p.slot = w;
    SetWindowPos(w, HWND_TOP, area.left + 2, area.top + 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(w, SW_HIDE);
  }
}

void FillTabs(HWND host, const SheetContext *ctx) {
  HWND tabs = GetDlgItem(host, kHostTabs);
  if (!tabs) return;
  SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
  int at = 0;
  for (int id : TabPages(ctx)) {
    WCHAR title[64] = {};
    if (HWND w = PageWindow(ctx, id)) GetWindowTextW(w, title, 64);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(at++), reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(tabs, TCM_SETCURSEL, WPARAM(ColorSlots(ctx).tab), 0);
}

void Start(HWND host, const SheetContext *ctx) {
  InstallColorPageUpdaters();
  ColorPageSlots &slots = ColorSlots(ctx);
  slots = ColorPageSlots{};
  slots.host = host;
  HWND list = GetDlgItem(host, kHostObjectList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const OptionItem *r = ObjectRows(); r->head.szKey[0]; ++r) {
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->szText));
    SendMessageW(list, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(r));
  }
  SetMatchSettingsRadios(host, ctx);
  SelectObjectTypeItem(host, ctx);
  // After the restore point: Cancel also undoes what the start-up rules change.
  RunDialogConstraints(host, 0);
  CreatePages(host, ctx);
  for (const PageEntry &p : kPages)
    if (HWND w = slots.*p.slot) SendMessageW(w, kColorPageRefresh, 0, 0);
  FillTabs(host, ctx);
  HideAllPages(ctx);
  RefreshColorPages(host, ctx);
  // Once the dialog shows: what the rule enables only when visible is decided again.
  PostMessageW(host, kHostShown, 0, 0);
}

// "All"/"Per" or the object: the rules for the control, the refusal undone, then every page anew.
void ChangeObjectChoice(HWND host, const SheetContext *ctx, int controlId, BYTE OEMDevColorAdjust::*field, BYTE value) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const BYTE kept = b->ColorAdjustMFP.*field;
  b->ColorAdjustMFP.*field = value;
  const int r = RunDialogConstraints(host, controlId);
  if (r == kConstraintDeclined || r == kConstraintWarned) b->ColorAdjustMFP.*field = kept;
  SetMatchSettingsRadios(host, ctx);
  SelectObjectTypeItem(host, ctx);
  RefreshAll(host, ctx);
}

INT_PTR Command(HWND host, const SheetContext *ctx, WORD id, WORD code) {
  switch (id) {
    case kHostAllRadio:
    case kHostEachRadio:
      if (code == BN_CLICKED)
        ChangeObjectChoice(host, ctx, id, &OEMDevColorAdjust::nMatchSettings, id == kHostAllRadio ? 0 : 1);
      return TRUE;
    case kHostObjectList:
      if (code == LBN_SELCHANGE) {
        HWND list = GetDlgItem(host, kHostObjectList);
        const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
        const auto *row = reinterpret_cast<const OptionItem *>(SendMessageW(list, LB_GETITEMDATA, WPARAM(at), 0));
        if (at != LB_ERR && row)
          ChangeObjectChoice(host, ctx, id, &OEMDevColorAdjust::nMatchType, BYTE(row->head.nValue));
      }
      return TRUE;
    case kHostDownloadManager:
      if (code == BN_CLICKED && !StartDownloadManager())
        qv::stores::MessageBoxFromSlots(host, 8, 410, 0, MB_OK | MB_ICONWARNING, 0, 0);
      return TRUE;
    case kHostManageProfiles:
      // The ICC page lists the sheet's resident profiles: it shows the lists the manager stored.
      if (code == BN_CLICKED && OpenProfileManagement(host, ctx) == IDOK) RefreshAll(host, ctx);
      return TRUE;
  }
  return -1;
}

INT_PTR Notify(HWND host, const SheetContext *ctx, NMHDR *header) {
  if (header->idFrom != UINT_PTR(kHostTabs) || header->code != TCN_SELCHANGE) return -1;
  const LRESULT at = SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0);
  ColorSlots(ctx).tab = LONG(std::max<LRESULT>(at, 0));
  HideAllPages(ctx);
  RefreshColorPages(host, ctx);
  return TRUE;
}

// OK: every page reads its controls; one that refuses keeps the dialog open.
bool Accept(HWND, const SheetContext *ctx) {
  for (const PageEntry &p : kPages) {
    HWND w = ColorSlots(ctx).*p.slot;
    if (!w) continue;
    SetWindowLongPtrW(w, DWLP_MSGRESULT, 1);
    SendMessageW(w, kColorPageCheck, 0, 0);
    if (GetWindowLongPtrW(w, DWLP_MSGRESULT) == 0) return false;
  }
  return true;
}

void Destroy(HWND host) {
  if (const SheetContext *ctx = DialogContext(host)) ColorSlots(ctx).host = nullptr;
}

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hintId = kColorAdjustHostTemplate;
    s.helpIds = kHelp;
    s.helpContext = 6160;
    s.initConstraints = false;
    s.fill = &Start;
    s.accept = &Accept;
    s.command = &Command;
    s.notify = &Notify;
    s.destroy = &Destroy;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK ColorAdjustHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kColorPageChanged) return TRUE;  // the block holds the change already
  if (message == kHostShown) {
    if (const SheetContext *ctx = DialogContext(dialog)) RefreshColorPages(dialog, ctx);
    return TRUE;
  }
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}

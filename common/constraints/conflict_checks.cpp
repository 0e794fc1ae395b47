// The printer facts, the neighbouring services, and the layout and finishing conflicts of a pass.
#include <winspool.h>

#include <cstring>
#include <map>
#include <string>

#include "check_support.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "layout_geometry.h"
#include "settings_helpers.h"

using namespace qv::checks;
using qv::stores::TextPool;

// ---- Facts ----

BOOL HasPrinterAdminRight(HANDLE printer) {
  // Access is fixed when a printer handle is opened, so the handle passed in can't answer the
  // question. The printer is opened again by name asking for administer access, and the success of
  // that call is the result.
  WCHAR name[260] = {};
  if (!GetPrinterName(printer, name, 260) || !name[0]) return FALSE;
  PRINTER_DEFAULTSW want{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  if (!OpenPrinterW(name, &h, &want) || !h) return FALSE;
  ClosePrinter(h);
  return TRUE;
}

ConstraintFacts ReadConstraintFacts(const SheetContext *ctx) {
  ConstraintFacts f{};
  // Set before the early return, so bHost holds even when the printer can't be asked. The other
  // facts then stay 0, and bValid tells that apart from real zeros.
  f.bHost = ctx && !IsPluginHost(ctx);
  HANDLE printer = ctx ? GetSheetPrinter(ctx) : nullptr;
  WCHAR name[260] = {};
  if (!printer || printer == INVALID_HANDLE_VALUE || !GetPrinterName(printer, name, 260) || !name[0]) return f;
  f.bAdmin = HasPrinterAdminRight(printer);
  f.bRawOnly = IsRawOnlyPrinter(printer);
  f.bNt6 = IsVistaOrLater();
  f.bLocal = !IsPrinterConnection(printer);
  f.bMono = IsMonoDriver(printer, name);
  f.bValid = 1;
  return f;
}

// ---- Services ----

PerPageEditState &ProcessPerPageEditState() {
  static PerPageEditState s{};
  return s;
}

MediaDialogState &ProcessMediaDialogState() {
  static MediaDialogState s{};
  return s;
}

namespace {

const void *SheetKey(const SheetContext *ctx) {
  if (!ctx || !ctx->lParam) return nullptr;
  // The page record comes first so that nested records of one page share a key. The key is an
  // address that is only compared, never read through.
  if (const PluginPageRecord *page = GetPluginPageRecord(ctx)) return page;
  return reinterpret_cast<const void *>(ctx->lParam);
}

std::map<const void *, MediaDialogState> &SheetMediaDialogStates() {
  // A map keeps references to its other elements valid through inserts and erases, so a state
  // handed out for one sheet survives other sheets coming and going. It dies only when its own key
  // is erased.
  static std::map<const void *, MediaDialogState> states;
  return states;
}

}  // namespace

MediaDialogState &SheetMediaDialogState(const SheetContext *ctx) {
  const void *key = SheetKey(ctx);
  // The first request for a sheet creates a zeroed record, that is nMode 0, no dialog open. As
  // keys are addresses, a record not cleared would be found again by a later sheet at the same
  // address.
  return key ? SheetMediaDialogStates()[key] : ProcessMediaDialogState();
}

void ClearSheetMediaDialogState(const SheetContext *ctx) {
  if (const void *key = SheetKey(ctx)) SheetMediaDialogStates().erase(key);
  else ProcessMediaDialogState() = MediaDialogState{};
}

ConstraintServices &ProcessConstraintServices() {
  static ConstraintServices s{};
  return s;
}

namespace qv::checks {

LONG AskDevice(DeviceFinishingCheck check, const SheetContext *ctx, LONG changed) {
  if (!check) return 1;  // without the library: available, and the message shown
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  // A sheet without UI state passes 0 for both values.
  LONG a = ui ? ui->bCustomPaperTables : 0, b = ui ? ui->bPaperTablesBuilt : 0;
  return check(ctx, changed, a, b);
}

}  // namespace qv::checks

// ---- Layout and finishing ----

namespace {

constexpr int kGroupSize = 4;

// A separate flag records the lookup, so an option the table lacks is remembered as null and not
// searched for again. The pointers refer to the option tables, so ForgetLayoutOptionItems has to
// run when those are rebuilt.
struct CachedItems {
  bool looked[4] = {};
  OptionItemHead *items[4] = {};
};
CachedItems g_items;  // Booklet, 2x2, 3x3, 4x4: looked up once per table

OptionItemHead *Layout(int i) {
  // The order matters: callers use index 0 for the booklet, and MarkNup walks 1 to 3 for the N-up
  // kinds.
  static const std::pair<const WCHAR *, const char *> keys[4] = {
      {u"DoubleSides", "Booklet"}, {u"Nup_op", "2x2"}, {u"Nup_op", "3x3"}, {u"Nup_op", "4x4"}};
  if (!g_items.looked[i]) {
    g_items.items[i] = FindOptionItem(keys[i].first, keys[i].second);
    g_items.looked[i] = true;
  }
  return g_items.items[i];
}

void MarkLayout(int i) {
  if (OptionItemHead *o = Layout(i)) o->bConflict = 1;
}

void MarkNup() {
  for (int i = 1; i < 4; ++i) MarkLayout(i);
}

bool Poster(LONG nNup) { return nNup >= 7 && nNup <= 9; }

const FinishingOptionItem *FindFinishing(const FinishingOptionItem *table, LONG value) {
  // A row with an empty key ends the table; a null table gives no match.
  for (const FinishingOptionItem *row = table; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == value) return row;
  return nullptr;  // an unknown value is no match
}

const LONG *PositionGroup(const FinishingOptionItem *row, LONG position) {
  if (!row || position < kLeftBinding || position > kTopBinding) return nullptr;
  // anPosition is flat, four values for each binding position starting with kLeftBinding. Position
  // kLeftBinding + 1 therefore starts at index 4.
  return row->anPosition + (position - kLeftBinding) * kGroupSize;
}

LONG DeviceFinishing(const ModelInfo *model, const FinishingOptionItem *table, DeviceFinishingCheck check, LONG value,
                     LONG position, LONG *replacement, const SheetContext *ctx, LONG changed) {
  // The device is asked before the table is read; an answer of 0 means no change message.
  if (!model || !AskDevice(check, ctx, changed)) return 0;
  const LONG *group = PositionGroup(FindFinishing(table, value), position);
  // The first value of the group switches the change on. The third is the replacement setting and
  // the fourth the message slot returned. On the early returns *replacement is not written, so the
  // caller must not read it after a 0 without having set it.
  if (!group || !group[0]) return 0;
  if (replacement) *replacement = group[2];
  return group[3];
}

}  // namespace

// EvaluateBookletNupAvailability only sets these marks, so they have to be cleared before it runs
// or marks of an earlier state remain.
void ResetLayoutOptionMarks(HWND, LONG) {
  for (int i = 0; i < 4; ++i)
    if (OptionItemHead *o = Layout(i)) o->bConflict = 0;
}

void ForgetLayoutOptionItems() { g_items = {}; }

void SetOptionConflictMark(const WCHAR *feature, const char *option, BOOL mark) {
  OptionItemHead *o = FindOptionItem(feature, option);
  if (!o) return;
  if (mark) o->bConflict = 1;
  else if (!IsInPassMarkList(o)) o->bConflict = 0;
}

LONG IsStapleAvailableOnDevice(const ModelInfo *model, LONG value, LONG position, LONG *replacement,
                               const SheetContext *ctx, LONG changed) {
  return DeviceFinishing(model, model ? model->pStaple : nullptr, ProcessConstraintServices().availableStaple, value,
                         position, replacement, ctx, changed);
}

LONG IsPunchAvailableOnDevice(const ModelInfo *model, LONG value, LONG position, LONG *replacement,
                              const SheetContext *ctx, LONG changed) {
  return DeviceFinishing(model, model ? model->pHolePunch : nullptr, ProcessConstraintServices().availablePunch, value,
                         position, replacement, ctx, changed);
}

LONG StaplePunchPositionWarning(HWND dialog, LONG changed, WCHAR *text, DWORD capacity) {
  (void)dialog;
  const ModelInfo *model = Model();
  const OEMDEV *block = WorkBlock();
  if (!text || !capacity || !model || !block) return 0;
  const FinishingOptionItem *table = nullptr;
  LONG value = 0;
  // Only the staple control (1047) and the punch control (1050) have a table; any other control
  // gives 0.
  if (changed == 1047) table = model->pStaple, value = Get("Staple_op");
  else if (changed == 1050) table = model->pHolePunch, value = Get("HolePunch_op");
  else return 0;
  const LONG *group =
      PositionGroup(FindFinishing(table, value), GetBindingPosition(model, block->nOrientation, *block));
  // The second value of the group is the warning slot, apart from the change message that
  // DeviceFinishing returns.
  if (!group || !group[1]) return 0;
  // Text already in the buffer means the header is there, so it is not written twice.
  bool header = text[0] != 0;
  AppendPoolSlot(text, capacity, TextPool::CstMessage, group[1], header);
  return 1;
}

LONG EvaluateBookletNupAvailability(HWND dialog, LONG changed, WCHAR *text, DWORD capacity, LONG textMode) {
  const ModelInfo *model = Model();
  const SheetContext *ctx = PassContext();
  if (!model || !ctx || !WorkBlock()) return 0;
  const ConstraintFacts &f = PassFacts();
  // Without text mode or a buffer, warn does nothing but the marks are still set, so a call can be
  // made for the marks alone.
  bool texts = textMode && text && capacity;
  LONG appended = 0;
  auto warn = [&](int slot) {
    if (!texts) return;
    bool header = text[0] != 0;
    AppendPoolSlot(text, capacity, TextPool::CstMessage, slot, header);
    appended = 1;
  };
  LONG nup = Get("Nup_op"), duplex = Get("DoubleSides");
  bool bNup = Get("Nup") != 0, scaleAuto = Get("Zoom") != 0, booklet = model->BookletPrint != 0;
  bool bookletKind = duplex == 3 || duplex == 4;
  // 1. The finishing position against the binding edge.
  if (texts && (changed == 1610 || ((changed == 1047 || changed == 1050) && !model->BindingEdge)))
    appended |= StaplePunchPositionWarning(dialog, changed, text, capacity);
  // 2-3. What the spooling cannot carry.
  auto spoolingWarnings = [&](int slot) {
    // The warning needs the user to have just changed the control concerned: 1025 with N-up on and
    // Nup_op 7 to 9, or 1286 with DoubleSides 3 or 4. The marks below are set whichever control
    // changed.
    if ((changed == 1025 && bNup && Poster(nup)) || (changed == 1286 && bookletKind && booklet)) warn(slot);
    if (booklet) MarkLayout(0);
    MarkNup();
  };
  // The three branches exclude each other. A raw-only queue gives slot 71, host item 419 on gives
  // slot 70, and otherwise only the booklet is checked, when Zoom is 0. Pages hosted by the UI
  // driver get no warning or mark from any of them.
  if (f.bRawOnly) {
    if (!f.bHost) spoolingWarnings(71);
  } else if (f.bHost || !IsHostItem419On(ctx)) {
    if (!scaleAuto && !f.bHost) {
      if (changed == 1286 && bookletKind && booklet) warn(72);
      if (booklet) MarkLayout(0);
    }
  } else {
    spoolingWarnings(70);
  }
  // 4. Poster kinds need a fixed zoom.
  if (!scaleAuto) {
    if (changed == 1025 && bNup && Poster(nup) && model->Poster) warn(72);
    MarkNup();
  }
  // 5. The per-page setting dialog's edit state.
  if (changed == 1610) {
    const PerPageEditState &s = ProcessPerPageEditState();
    // szValue holds two characters and no terminator, hence the bounded compare. "05" warns, "00"
    // does not, and neither does a value with only its first character filled.
    if (s.nKind == 4 && s.szValue[0] && s.szValue[1] && std::strncmp(s.szValue, "00", 2) != 0) warn(140);
  }
  // 6. The host overlay against the spooling.
  bool emf = model->EMFSpool && DeviceEmfSpool();
  LONG overlayMode = model->SoftOverlay_DlgType, overlaySwitch = Get("Overlay_Switch");
  if (overlayMode == 2 && f.bHost && f.bValid && f.bLocal) {
    auto hostCheck = [&](const char *option, bool createTest, int slot) {
      // The option is marked on every evaluation, while the warning waits until control 3104 is
      // the one changed. There Overlay_Switch 1 goes with the create check and 2 with the print
      // check.
      SetOptionConflictMark(u"Overlay_Switch", option, TRUE);
      if (changed != 3104) return;
      bool create = createTest ? Get("Ovl_Create") != 0 : Get("Overlay") != 0;
      if ((overlayMode == 1 && create) || (overlayMode == 2 && overlaySwitch == (createTest ? 1 : 2))) warn(slot);
    };
    // Before NT 6.0 EMF spooling rules out both creating and printing an overlay; from 6.0 on only
    // printing. The checks add up: on 6.0 with EMF, Watermark and SeparatePage all on and the
    // switch at 2, slots 141, 142 and 144 are appended in that order.
    if (!f.bNt6 && emf) hostCheck("Ovl_Host_Create", true, 141);
    if (emf) hostCheck("Ovl_Host_Print", false, 141);
    if (f.bNt6 && Get("Watermark")) hostCheck("Ovl_Host_Print", false, 142);
    if (f.bNt6 && Get("SeparatePage")) hostCheck("Ovl_Host_Print", false, 144);
  }
  // 7. Password copy cannot be spooled as EMF before NT 6.0.
  if (f.bHost && !f.bNt6 && f.bLocal && emf && model->CopyProtect == 2) {
    // The mark depends on copy protection being on, the warning on control 3175 having just been
    // set to option 2.
    if (Get("CopyProtect")) SetOptionConflictMark(u"CopyProtect_op", "CP_PasswordCopy", TRUE);
    if (changed == 3175 && Get("CopyProtect_op") == 2) warn(141);
  }
  // 8. Device overlay pages.
  if (model->PrinterOverlay_MgrType == 2 && Get("Ovl_OtherPages") && changed == 1272 && Get("Ovl_Pages") != 2)
    warn(145);
  // Reports appended text only; marks set on the way are not reflected in the result.
  return appended;
}

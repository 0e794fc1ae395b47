/*
 * Runs modal setting dialogs from a description: SettingDialogProc offers a message to the
 * device-data hook, then routes it to start-up, command, spin, drawing, help or clean-up code,
 * which calls the description's handlers where they are set. Edits go straight into the sheet's
 * work block, so Cancel copies back a snapshot taken at start-up, while OK leaves the block
 * standing once the accept handler agrees. WM_INITDIALOG has to be handled first, because it
 * stores the sheet context in DWLP_USER and the description in a window property, where the
 * helpers look them up. Spins and their edits coordinate through one bit of the sheet's dialog
 * flag word, set by OnSpinDelta and cleared by FollowEditWithSpin.
 */
#include "setting_dialog.h"
#include "model_generation.h"

#include <htmlhelp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "clip_test.h"
#include "combo_tips.h"
#include "constraint_engine.h"
#include "constraint_hints.h"
#include "device_data_hooks.h"
#include "dialog_functions.h"
#include "easyset_selector.h"
#include "message_texts.h"
#include "model_load.h"
#include "number_texts.h"
#include "page_frame.h"
#include "page_hints.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

// The frame's own per-dialog state lives in window properties, since DWLP_USER is taken by the
// sheet context. OnInit sets them and WM_DESTROY removes them.
constexpr const char16_t *kDescriptionProperty = u"QvSettingDialog";
constexpr const char16_t *kTooltipProperty = u"QvSettingDialogTip";
constexpr const char16_t *kRestoreProperty = u"QvSettingDialogRestore";

// Null unless the dialog has ownRestorePoint and had a work block at start-up. The property owns
// the heap block, which WM_DESTROY deletes.
OEMDEV *OwnRestorePoint(HWND dialog) {
  return static_cast<OEMDEV *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty)));
}
constexpr int kDefaultButton = 1032;
constexpr UINT kDialogSettingsChanged = 1128;
constexpr int kHelpButton = 9;

int DefaultPass(int flag, HWND dialog, LPARAM tooltip, int controlId, int index) {
  return DoConstraints(flag, dialog, tooltip, controlId, index);
}
DialogConstraintPass g_pass = &DefaultPass;

// Null for a window the frame did not initialise; callers then skip the steps that depend on the
// description.
const SettingDialog *Description(HWND dialog) {
  return static_cast<const SettingDialog *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kDescriptionProperty)));
}

// Each dialog's table, its texts read once from the model beside the library.
const DisplayStringRow *DialogStrings(const SettingDialog &d) {
  // The lock is held through the model read as well, so two threads opening the same dialog cannot
  // both build its table. The map's nodes do not move and a stored vector is not changed again, so
  // the returned pointer stays valid after the lock is released.
  static std::mutex lock;
  static std::map<int, std::vector<DisplayStringRow>> tables;
  std::lock_guard<std::mutex> guard(lock);
  auto found = tables.find(d.templateId);
  if (found != tables.end()) return found->second.data();
  std::vector<DisplayStringRow> rows = d.strings ? d.strings() : std::vector<DisplayStringRow>{};
  // The empty row ends the table for readers that get only a pointer. It is added even when the
  // dialog has no strings, so data() points at a valid end row.
  rows.push_back(DisplayStringRow{});
  const std::u16string path = DialogModelPath();
  // Without a path, a section or a readable file the built-in rows are cached as they are, and a
  // model loaded later does not change them.
  if (VmdFile *file = path.empty() || !d.section ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
    ForEachSectionItem(file, VmdFindSection(file, d.section), false, [&](const char *key, const WCHAR *text) {
      for (DisplayStringRow &row : rows) {
        // Keys match without regard to case. The loop goes on after a match, so rows sharing a key
        // all receive the text.
        if (EndsDisplayStringTable(row) || _stricmp(row.szKey, key) != 0) continue;
        // Clearing the whole field first removes the built-in text and supplies the terminator, as
        // the copy stops one character short of the field's end.
        std::fill(std::begin(row.szText), std::end(row.szText), 0);
        for (size_t i = 0; text[i] && i < kDisplayStringChars - 1; ++i) row.szText[i] = text[i];
      }
    });
    VmdCloseFile(file);
  }
  return tables.emplace(d.templateId, std::move(rows)).first->second.data();
}

// Gives every spin its buddy (the edit before it) where the template does not, and base 10.
void PrepareSpins(HWND dialog) {
  // Walks the children in sibling order, which for a fresh dialog is template order; that is why
  // the previous sibling can serve as the buddy.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (_wcsicmp(cls, UPDOWN_CLASSW) != 0) continue;
    if (!SendMessageW(child, UDM_GETBUDDY, 0, 0))
      if (HWND before = GetWindow(child, GW_HWNDPREV)) SendMessageW(child, UDM_SETBUDDY, WPARAM(before), 0);
    if (SendMessageW(child, UDM_GETBASE, 0, 0) != 10) SendMessageW(child, UDM_SETBASE, 10, 0);
  }
}

void ApplyReadOnly(HWND dialog, const SheetContext *ctx, const int *ids) {
  // Disables nothing while the sheet's settings are editable.
  if (!ids || IsSettingsEditable(ctx)) return;
  for (; *ids; ++ids)
    if (HWND c = GetDlgItem(dialog, *ids)) EnableWindow(c, FALSE);
}

// The first banner call opens the test and the second closes it, with the control rows and then
// the combos between them. A null table is skipped.
void RunClipTest(HWND dialog, const SettingDialog &d, DWORD mode) {
  ClipTestBanner(d.clipBanner, TRUE);
  for (const ClipTestRow *r = d.clipRows; r && r->control; ++r) ClipTestControl(dialog, r->control, r->kind, int(mode));
  for (const int *c = d.clipCombos; c && *c; ++c) ClipTestCombo(dialog, *c, u"", 0, int(mode));
  ClipTestBanner(d.clipBanner, FALSE);
}

INT_PTR OnInit(const SettingDialog &d, HWND dialog, LPARAM lParam) {
  // This comes before everything else because DialogContext, and through it DialogBlock and the
  // handlers, read the context from here.
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  // The property keeps a pointer, not a copy, so the description must outlive the window. The cast
  // only satisfies the handle type.
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kDescriptionProperty), const_cast<SettingDialog *>(&d));
  if (d.reset) d.reset();
  const SheetContext *ctx = DialogContext(dialog);
  ReplaceDlgDispStringRows(dialog, DialogStrings(d));
  if (d.stopIcons) {
    RecreateStopIconTooltips(dialog);
    // Created before the constraint pass, which is handed this window through DialogTooltip.
    SetPropW(dialog, reinterpret_cast<LPCWSTR>(kTooltipProperty), CreateTooltipWindow(dialog));
    StoreStopIconRects(dialog);
  }
  // Runs before the snapshot below, so whatever this pass changes in the work block is part of
  // what Cancel brings back.
  if (d.initConstraints) RunDialogConstraints(dialog, 0);
  ShowDialogHint(dialog, ctx, d.hintId, TRUE);
  OEMDEV *work = GetWorkOEMDev(ctx), *saved = GetSavedOEMDev(ctx);
  if (d.ownRestorePoint) {
    // Frees a block left from an earlier WM_INITDIALOG on the same window; deleting null does
    // nothing.
    delete OwnRestorePoint(dialog);
    saved = work ? new OEMDEV(*work) : nullptr;
    SetPropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty), saved);
  } else if (work && saved && work != saved) {
    std::memcpy(saved, work, sizeof(OEMDEV));
  }
  // The flag word belongs to the sheet, not the dialog, so a bit left set by another dialog would
  // make FollowEditWithSpin ignore the first typed text here.
  SetDialogFlags(ctx, DialogFlags(ctx) & ~kDialogFlagSpinText);
  PrepareSpins(dialog);
  if (d.fill) d.fill(dialog, ctx);
  // Comes after fill, so a control that fill enables still ends up disabled at start-up when the
  // sheet is read-only.
  ApplyReadOnly(dialog, ctx, d.readOnly);
  // FALSE from WM_INITDIALOG tells the dialog manager not to set the default focus itself.
  return 0;
}

INT_PTR OnCommand(const SettingDialog &d, HWND dialog, WPARAM wParam) {
  const SheetContext *ctx = DialogContext(dialog);
  // Edits can send EN_CHANGE before WM_INITDIALOG has stored the context; such commands are
  // dropped.
  if (!ctx) return 0;
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  if (d.command) {
    const INT_PTR r = d.command(dialog, ctx, id, code);
    // Any value but -1 ends the handling, 0 included, so a handler that returns 0 for IDOK keeps
    // the frame from closing the dialog.
    if (r != -1) return r;
  }
  switch (id) {
    case IDOK:
      if (d.accept && !d.accept(dialog, ctx)) return TRUE;
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL: {
      // Esc and the close box arrive here too, as the dialog manager turns them into IDCANCEL. The
      // whole block is copied back, which also undoes Default and changes the constraint passes
      // made to other fields.
      OEMDEV *work = GetWorkOEMDev(ctx), *saved = d.ownRestorePoint ? OwnRestorePoint(dialog) : GetSavedOEMDev(ctx);
      if (work && saved && work != saved) std::memcpy(work, saved, sizeof(OEMDEV));
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    case kDefaultButton:
      if (code != BN_CLICKED) return 0;
      FocusDlgItem(dialog, kDefaultButton);
      // Only the work block changes; the snapshot stays, so Cancel can still take Default back.
      if (OEMDEV *work = GetWorkOEMDev(ctx); work && d.takeDefaults) d.takeDefaults(dialog, *work, DialogDefaultBlock(ctx));
      RunDialogConstraints(dialog, 0);
      RefreshDialogHint(dialog);
      // Fills last, so the controls show the values as the constraint pass left them, not the raw
      // defaults.
      if (d.fill) d.fill(dialog, ctx);
      return TRUE;
    case kHelpButton:
      if (code != BN_CLICKED) return 0;
      // A non-zero clip test mode turns the Help button into the test run and is passed on to each
      // check.
      if (const DWORD mode = ClipTestEnabled(dialog, GetSheetPrinter(ctx)))
        RunClipTest(dialog, d, mode);
      else
        ShowContextHelp(dialog, HELP_CONTEXT, d.helpContext);
      return TRUE;
  }
  return 0;
}

INT_PTR OnSpinDelta(const SettingDialog &d, HWND dialog, NMUPDOWN *n) {
  HWND spin = n->hdr.hwndFrom;
  HWND buddy = reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0));
  int lo = 0, hi = 0;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  // An up-down control may have its upper limit below its lower one, to reverse the arrows;
  // std::clamp needs them in order.
  if (lo > hi) std::swap(lo, hi);
  // The position after the step, held inside the range: with 1 to 99, position 99 and delta 1 give
  // 100, which becomes 99.
  const LONG next = std::clamp<LONG>(LONG(n->iPos) + n->iDelta, lo, hi);
  const std::u16string text = d.spinText ? d.spinText(dialog, int(n->hdr.idFrom), next)
                                         : qv::format_or_verbatim(u"%d", {int(next)});
  WCHAR shown[64] = {};
  if (buddy) GetWindowTextW(buddy, shown, 64);
  // Only a text that changes raises EN_CHANGE, which clears the bit again.
  if (buddy && text != shown) {
    // Set before the text is written, because SetWindowTextW sends EN_CHANGE before it returns. At
    // the end of the range the text stays the same and no EN_CHANGE comes, so setting the bit
    // there would swallow the user's next typed change.
    SetDialogFlags(DialogContext(dialog), DialogFlags(DialogContext(dialog)) | kDialogFlagSpinText);
    SetWindowTextW(buddy, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
  // A zero result lets the up-down control carry out the step itself; a non-zero one would cancel
  // it.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

}  // namespace

const DisplayStringRow *DialogDisplayStrings(const SettingDialog &d) { return DialogStrings(d); }

std::u16string DialogModelPath() {
  const WCHAR *loaded = GetSettingsModel().modelPath;
  return loaded[0] ? std::u16string(loaded) : ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
}

DisplayStringRow DialogStringRow(LONG controlId, const char *key) {
  DisplayStringRow r{};
  // The other control ids stay zero, and copying one byte less than the field keeps the key
  // terminated.
  r.anControlId[0] = controlId;
  std::strncpy(r.szKey, key, sizeof r.szKey - 1);
  return r;
}

const SheetContext *DialogContext(HWND dialog) {
  return dialog ? reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(dialog, DWLP_USER)) : nullptr;
}

OEMDEV *DialogBlock(HWND dialog) {
  const SheetContext *ctx = DialogContext(dialog);
  return ctx ? GetWorkOEMDev(ctx) : nullptr;
}

HWND DialogTooltip(HWND dialog) {
  return static_cast<HWND>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kTooltipProperty)));
}

DWORD DialogFlags(const SheetContext *ctx) {
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return 0;
  DWORD flags;
  std::memcpy(&flags, &ui->dialogFlags, sizeof flags);
  return flags;
}

void SetDialogFlags(const SheetContext *ctx, DWORD flags) {
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (ui) std::memcpy(&ui->dialogFlags, &flags, sizeof flags);
}

void SetDialogConstraintPass(DialogConstraintPass pass) { g_pass = pass ? pass : &DefaultPass; }

// Control id 0 is what start-up and Default pass when no single control has changed. Stop icons
// are placed again after the pass, whatever its result, in dialogs that have them.
int RunDialogConstraints(HWND dialog, int controlId) {
  const int r = g_pass(0, dialog, reinterpret_cast<LPARAM>(DialogTooltip(dialog)), controlId, -1);
  if (const SettingDialog *d = Description(dialog); d && d->stopIcons) PlaceDialogStopIcons(dialog);
  return r;
}

int RunDialogConstraintsUntipped(HWND dialog, int controlId) {
  const int r = g_pass(0, dialog, 0, controlId, -1);
  if (const SettingDialog *d = Description(dialog); d && d->stopIcons) PlaceDialogStopIcons(dialog);
  return r;
}

void RefreshDialogHint(HWND dialog) {
  if (const SettingDialog *d = Description(dialog)) ShowDialogHint(dialog, DialogContext(dialog), d->hintId, TRUE);
}

// The value is written first so that the pass judges the block with the change in it. For a field
// holding 2 and a new value of 5, a declined pass puts 2 back, calls show and returns FALSE;
// another result leaves 5 and returns TRUE.
BOOL RunDialogChange(HWND dialog, int controlId, BlockField field, LONG value, const std::function<void()> &show) {
  const LONG kept = field.get();
  field.set(value);
  const int r = RunDialogConstraints(dialog, controlId);
  const bool refused = r == kConstraintDeclined || r == kConstraintWarned;
  if (refused) {
    field.set(kept);
    if (show) show();
  }
  RefreshDialogHint(dialog);
  return !refused;
}

// With decimals allowed, "12.5.3" is cut at the second point to "12.5"; a minus counts only as the
// first character, so "1-2" becomes "1".
std::u16string KeepNumericChars(HWND dialog, int editId, bool decimals, bool negative) {
  HWND edit = GetDlgItem(dialog, editId);
  WCHAR buffer[64] = {};
  GetWindowTextW(edit, buffer, 64);
  std::u16string text(buffer);
  size_t keep = 0;
  bool point = false;
  for (; keep < text.size(); ++keep) {
    const char16_t c = text[keep];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'.' && decimals && !point) {
      point = true;
      continue;
    }
    if (c == u'-' && negative && keep == 0) continue;
    break;
  }
  // Writing the text raises EN_CHANGE again, so a handler calling this is re-entered. The nested
  // call finds nothing to cut and writes nothing, which ends the recursion.
  if (keep < text.size()) {
    text.resize(keep);
    SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(text.c_str()));
    SendMessageW(edit, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
  }
  return text;
}

// When the text came from the spin, the control applies that step itself after UDN_DELTAPOS
// returns; moving it here as well would interfere with the step. The bit covers a single change,
// so the next typed text moves the spin again.
void FollowEditWithSpin(HWND dialog, int spinId, LONG position) {
  const SheetContext *ctx = DialogContext(dialog);
  const DWORD flags = DialogFlags(ctx);
  if (flags & kDialogFlagSpinText) {
    SetDialogFlags(ctx, flags & ~kDialogFlagSpinText);
    return;
  }
  SendDlgItemMessageW(dialog, spinId, UDM_SETPOS32, 0, position);
}

void SetEditText(HWND dialog, int editId, const std::u16string &text) {
  SetDlgItemTextW(dialog, editId, reinterpret_cast<LPCWSTR>(text.c_str()));
}

std::u16string MessageText(int slot) { return qv::stores::PoolText(qv::stores::TextPool::Message, slot); }

namespace {

// The range warning's text before its limits: message 2 (its "\x" escapes as breaks), a blank line, the
// field's message.
std::u16string RangeWarningFormat(int slot) {
  // A backslash and the character after it become a space and a line break, so a\nb spelled with a
  // real backslash gives "a", a break, "b". A backslash at the very end is kept.
  std::u16string text;
  const std::u16string head = MessageText(2);
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == u'\\' && i + 1 < head.size()) {
      text += u" \r\n";
      ++i;
    } else {
      text += head[i];
    }
  }
  text += u"\r\n\r\n";
  text += LinesAsCrLf(reinterpret_cast<const WCHAR *>(MessageText(slot).c_str()), 290);
  return text;
}

int ShowWarningText(HWND dialog, const std::u16string &text) {
  const std::u16string caption = MessageText(1);
  return MessageBoxW(dialog, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()),
                     MB_OK | MB_ICONWARNING);
}

std::u16string HundredthsText(LONG v) {
  WCHAR text[32] = {};
  FormatHundredths(v, text, 32);
  return text;
}

}  // namespace

int ShowRangeWarning(HWND dialog, int slot, std::initializer_list<qv::FormatArg> limits) {
  return ShowWarningText(dialog, qv::format_or_verbatim(RangeWarningFormat(slot), limits));
}

// Each pair is replaced by one "%s", because integer parts cannot carry the sign of a small
// negative: -50 / 100 is 0, which prints without a minus. With "%d.%02d to %d.%02d", -50 and 150
// give "-0.50 to 1.50".
std::u16string FormatHundredthsRange(std::u16string_view format, LONG minimum, LONG maximum) {
  constexpr std::u16string_view kPair = u"%d.%02d";
  std::u16string rewritten;
  int pairs = 0;
  for (size_t i = 0; i < format.size();) {
    if (format.substr(i, kPair.size()) == kPair) {
      rewritten += u"%s";
      i += kPair.size();
      ++pairs;
    } else {
      rewritten += format[i++];
    }
  }
  if (pairs == 2) return qv::format_or_verbatim(rewritten, {HundredthsText(minimum), HundredthsText(maximum)});
  // Here -150 splits into -1 and 50; the absolute value keeps a second minus out of the fraction.
  return qv::format_or_verbatim(format, {int(minimum / 100), int(std::abs(minimum % 100)), int(maximum / 100),
                                         int(std::abs(maximum % 100))});
}

int ShowHundredthsRangeWarning(HWND dialog, int slot, LONG minimum, LONG maximum) {
  return ShowWarningText(dialog, FormatHundredthsRange(RangeWarningFormat(slot), minimum, maximum));
}

void DrawMaskedPicture(const DRAWITEMSTRUCT *item, UINT image, UINT mask) {
  HINSTANCE pictures = GetImgResInst();
  HBITMAP i = LoadBitmapW(pictures, MAKEINTRESOURCEW(image)), k = LoadBitmapW(pictures, MAKEINTRESOURCEW(mask));
  if (i && k) {
    BITMAP size{};
    GetObjectW(i, sizeof size, &size);
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(memory, k);
    // If the mask is monochrome, GDI paints its 0 bits in the text colour and its 1 bits in the
    // background colour, so black and white are needed for SRCAND to clear the picture's shape and
    // keep the surroundings. The previous colours go back afterwards, since the DC belongs to the
    // caller.
    const COLORREF text = SetTextColor(item->hDC, RGB(0, 0, 0)), back = SetBkColor(item->hDC, RGB(255, 255, 255));
    const int x = item->rcItem.left, y = item->rcItem.top;
    BitBlt(item->hDC, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCAND);
    SelectObject(memory, i);
    // The XOR puts the image into the cleared shape; where the image is black, the destination
    // stays as it was.
    BitBlt(item->hDC, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCINVERT);
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, back);
    // Takes the image out of the memory DC, as a bitmap still selected into a DC cannot be
    // deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  // Outside the drawing block, so a bitmap is also freed when its partner failed to load.
  if (i) DeleteObject(i);
  if (k) DeleteObject(k);
}

void FocusDialogControl(HWND dialog, int controlId) {
  if (HWND c = GetDlgItem(dialog, controlId)) SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(c), TRUE);
}

INT_PTR SettingDialogProc(const SettingDialog &d, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  // A message the hook takes goes no further, so for it neither the combo tips nor the dialog's
  // handlers run.
  if (OfferToDeviceDataHook(d.hookId, dialog, message, wParam, lParam, &hooked)) return hooked;
  if (d.combos) ComboTipPreProc(dialog, message, wParam, lParam);
  // Controls can notify their parent while the dialog is still being created; the cases that need
  // the context return 0 until it is set.
  const bool bound = DialogContext(dialog) != nullptr;
  switch (message) {
    case WM_INITDIALOG: return OnInit(d, dialog, lParam);
    case WM_COMMAND: return OnCommand(d, dialog, wParam);
    case WM_NOTIFY: {
      if (!bound) return 0;
      auto *header = reinterpret_cast<NMHDR *>(lParam);
      if (d.notify) {
        const INT_PTR r = d.notify(dialog, DialogContext(dialog), header);
        if (r != -1) return r;
      }
      if (header->code == UDN_DELTAPOS) return OnSpinDelta(d, dialog, reinterpret_cast<NMUPDOWN *>(lParam));
      return 0;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (!bound) return 0;
      // The dialog's own drawing comes first and can take over any item, the hint icon and stop
      // icons included.
      if (d.drawItem && d.drawItem(dialog, item)) return TRUE;
      if (item->CtlID == UINT(kHintIconId)) {
        DrawHintIcon(dialog, item);
        return TRUE;
      }
      if (FindStopIconRow(LONG(item->CtlID))) {
        DrawDialogStopIcon(dialog, int(item->CtlID), item);
        return TRUE;
      }
      return 0;
    }
    case WM_MEASUREITEM:
      return bound && d.measureItem ? d.measureItem(dialog, reinterpret_cast<MEASUREITEMSTRUCT *>(lParam)) : 0;
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      if (info) ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(d.helpIds));
      return 0;
    }
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(d.helpIds));
      return 0;
    case WM_DESTROY:
      // Runs while the properties are still in place, so the handler can use the tooltip, the
      // description and the restore point.
      if (d.destroy) d.destroy(dialog);
      if (HWND tip = DialogTooltip(dialog)) DestroyWindow(tip);
      ForgetHintLayout(dialog);
      RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kTooltipProperty));
      delete OwnRestorePoint(dialog);
      RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty));
      RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kDescriptionProperty));
      return 0;
  }
  return 0;
}

void EnableShownControl(HWND dialog, int controlId, bool on) {
  HWND c = GetDlgItem(dialog, controlId);
  if (c) EnableWindow(c, on && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0);
}

OEMDEV DialogDefaultBlock(const SheetContext *ctx) {
  OEMDEV block{};
  // A failed read replaces the whole block, so nothing it may have written is mixed with the
  // model's defaults.
  if (!ReadDefaultOEMDev(GetSheetPrinter(ctx), &block)) block = PageDefaultBlock();
  return block;
}

namespace {
// A dialog without an owner, such as a child page, falls back to its parent.
HWND OwnerOf(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  return owner ? owner : GetParent(dialog);
}
}  // namespace

void SendChangeToOwner(HWND dialog) {
  if (HWND owner = OwnerOf(dialog)) SendMessageW(owner, kDialogSettingsChanged, reinterpret_cast<WPARAM>(dialog), 0);
}

void MarkOwnerUntitled(HWND dialog) {
  if (HWND owner = OwnerOf(dialog)) MarkEasySetUntitled(owner, DialogContext(dialog));
}

// SendMessageW returns only after the owner has handled the change, so the untitled mark is set
// after that handling.
void ReportDialogChange(HWND dialog) {
  SendChangeToOwner(dialog);
  MarkOwnerUntitled(dialog);
}

INT_PTR OpenDialogOver(HWND dialog, int templateId, DLGPROC procedure) {
  auto library = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
  if (!library) library = PageTemplateLibrary();
  // The new dialog receives the context as its WM_INITDIALOG parameter, so both dialogs edit the
  // same work block and share the flag word. A frame dialog opened this way needs ownRestorePoint,
  // or its start-up overwrites the snapshot that the dialog below uses for Cancel.
  return MyDialogBox(library, dialog, templateId, procedure, reinterpret_cast<LPARAM>(DialogContext(dialog)));
}

/*
 * Runs one page of the settings sheet through the shared DocumentPageProc, which calls back
 * through a static table. Activation runs the constraint pass and fills the controls from the
 * working block; clicks then write straight into that block, either through SettingChange or in a
 * handler of their own. Leaving the page reads the e-mail fields once more and can hold the page.
 * The Excel value is kept apart, in the sheet's UI state, and goes to the printer at PSN_APPLY.
 * Refresh derives the state of the dependent controls and closes the change handlers; the text
 * helpers at the end need no page window.
 */
#include "other_page.h"

#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "constraint_engine.h"
#include "devmode.h"
#include "dialog_functions.h"
#include "easyset_selector.h"
#include "message_texts.h"
#include "model_generation.h"
#include "model_texts.h"
#include "page_activation.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"
#include "preview.h"
#include "settings_helpers.h"
#include "sheet_context.h"
#include "version_page.h"

namespace {

constexpr int kExcel = 2263, kPowerPoint = 2261, kEmail = 1218, kAddress = 1880, kRectOut = 2527,
              kGradation = 2592, kBlank = 2597, kRatio = 2598, kBlankIcon = 2596, kVersion = 1865, kDefault = 1032;
constexpr UINT kHelpContext = 9200;
constexpr int kVersionTemplate = 186;
constexpr int kAddressChars = 128;
constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, kExcel, kPowerPoint, kEmail, kAddress,
                             kRectOut, kGradation, kBlank, kRatio, kDefault};

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
// The caller must know that the page has a sheet context with a working block, because the pointer
// is dereferenced without a test.
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(Ctx(page)); }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }

// The sheet's Excel value lives in the packed UI state: read and written by value.
LONG ExcelValue(const SheetContext *ctx) {
  // A sheet without UI state reads as 0, and SetExcelValue then drops the value it is given.
  SheetUiState *ui = GetSheetUiState(ctx);
  LONG v = 0;
  if (ui) std::memcpy(&v, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, excelJobCtrl), sizeof v);
  return v;
}
void SetExcelValue(const SheetContext *ctx, LONG v) {
  if (SheetUiState *ui = GetSheetUiState(ctx))
    std::memcpy(reinterpret_cast<BYTE *>(ui) + offsetof(SheetUiState, excelJobCtrl), &v, sizeof v);
}

std::u16string Address(const OEMDEV &b) {
  WCHAR text[129];
  // All 129 characters are copied and the last is forced to zero, so a field without a terminator
  // still gives a string of at most 128 characters.
  std::memcpy(text, b.szEmailAddress, sizeof text);
  text[128] = 0;
  return text;
}

void SetAddress(OEMDEV &b, const std::u16string &text) {
  // The zeroed buffer is copied whole, so no tail of a longer earlier address stays behind the new
  // one. Characters past 128 are dropped and the 129th stays zero.
  WCHAR field[129] = {};
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), 128) * sizeof(WCHAR));
  std::memcpy(b.szEmailAddress, field, sizeof field);
}

void SendChanged(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

void Refresh(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  EnablePrinterInfoButton(page, ctx);
  // The check box is read here, not the block, so a caller has to set the box before it calls
  // Refresh, as ShowSettings does. The same holds for kBlank and the ratio below.
  if (m && m->EmailNotify) ShowControl(page, kAddress, IsDlgButtonChecked(page, kEmail) == BST_CHECKED);
  if (m && m->ChkBlankRatio) {
    // The 2016 pages also give way to a separator page or watermark on Vista and later; the 2012 pages do not.
    const bool gen2016 = LibraryGeneration() == ModelGeneration::k2016;
    const bool blocked =
        SheetSpoolsEmf(ctx) || (gen2016 && RunsOnVistaOrLater() && (b.CoverPrinter.bSeparator || b.bWmk));
    // The info icon belongs to a row the page offers: a row the page hides keeps its icon hidden as well.
    ShowDlgItem(page, kBlankIcon, blocked && IsPageControlAvailable(ctx, kOtherPageId, kBlankIcon));
    ShowControl(page, kBlank, !blocked);
    ShowControl(page, kRatio, !blocked && IsDlgButtonChecked(page, kBlank) == BST_CHECKED);
  }
  // Runs after the ShowControl calls and before the loop, so the disabled state set by the loop is
  // the last word on the two job-control boxes.
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
  // The job-control boxes show their state but take no clicks.
  for (int id : {kExcel, kPowerPoint})
    if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

void ShowSettings(HWND page) {
  const OEMDEV &b = Block(page);
  SendDlgItemMessageW(page, kRatio, CB_RESETCONTENT, 0, 0);
  for (const OptionItem &row : GetModelTexts().blankRatio) {
    // The first row with an empty key ends the list.
    if (!row.head.szKey[0]) break;
    // One character longer than the row's field and zeroed, so a text that fills the whole field
    // is still terminated.
    WCHAR text[std::size(row.szText) + 1] = {};
    std::memcpy(text, row.szText, sizeof row.szText);
    AddComboItem(page, kRatio, text, row.head.nValue);
  }
  // If no row carries the stored value, the selection is cleared; the block keeps its value and
  // the combo shows none.
  if (!SelectComboValue(page, kRatio, b.nChkBlankRatio)) SendDlgItemMessageW(page, kRatio, CB_SETCURSEL, WPARAM(-1), 0);
  LONG ppt = 0;
  // Handled as four raw bytes, the same width that the click handler and OnDefault write.
  std::memcpy(&ppt, reinterpret_cast<const BYTE *>(&b) + offsetof(OEMDEV, bPPTRmvWhiteBkg), sizeof ppt);
  ShowCheck(page, kPowerPoint, ppt);
  ShowCheck(page, kRectOut, b.bRectOutMode);
  ShowCheck(page, kGradation, b.b2ColorGradation);
  ShowCheck(page, kBlank, b.bChkBlankRatio);
  ShowCheck(page, kExcel, ExcelValue(Ctx(page)));
  ShowCheck(page, kEmail, b.bEmailNotify);
  SetDlgItemTextW(page, kAddress, reinterpret_cast<LPCWSTR>(Address(b).c_str()));
  Refresh(page);
}

// A block setting through the change cycle: refused answers put it back; a change leaves the Easy Set.
INT_PTR SettingChange(HWND page, int id, BlockField field, std::function<bool()> read) {
  // The empty fourth member means that this page has nothing more to store once a value has been
  // accepted; the Basics page uses that place for its DEVMODE copies.
  return RunChangeCycle(page, id,
                        {field, std::move(read), [page] { ShowSettings(page); }, {}, [page] {
                           ShowDialogHint(page, Ctx(page), kOtherPageId, TRUE);
                           Refresh(page);
                         }});
}

// Without the check box the stored value must stay: a missing control reads as unchecked and would
// clear it.
void ReadEmailNotify(HWND page) {
  if (Has(page, kEmail)) Block(page).bEmailNotify = BYTE(IsDlgButtonChecked(page, kEmail) == BST_CHECKED);
}

// Handles each EN_UPDATE of the address edit, so the block follows the typing. The cut text is
// what gets stored, whether or not the edit had to be corrected.
void OnAddressUpdate(HWND page) {
  WCHAR text[130] = {};
  GetDlgItemTextW(page, kAddress, text, 130);
  const std::u16string typed(text);
  const std::u16string cut = CutEmailAddress(typed);
  if (cut != typed) {
    // The selection is read before the text is replaced, because setting the text moves the caret,
    // and is then held inside the new length. With 70 double-byte characters (140 bytes) the cut
    // leaves 64, so a caret at 70 lands at 64.
    DWORD start = 0, end = 0;
    SendDlgItemMessageW(page, kAddress, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Setting the text can raise another EN_UPDATE; the nested call finds a text that already fits
    // and just stores it, so this does not go round in circles.
    if (!cut.empty()) SetDlgItemTextW(page, kAddress, reinterpret_cast<LPCWSTR>(cut.c_str()));
    SendDlgItemMessageW(page, kAddress, EM_SETSEL, std::min<DWORD>(start, DWORD(cut.size())), std::min<DWORD>(end, DWORD(cut.size())));
    SendChanged(page);
  }
  SetAddress(Block(page), cut);
}

// Reads the e-mail controls into the block a last time and then judges the block, so the check
// covers exactly what will be kept. TRUE with RejectPageChange holds the page, FALSE with a zero
// result lets it go.
INT_PTR OnKillActive(HWND page) {
  OEMDEV &b = Block(page);
  ReadEmailNotify(page);
  if (Has(page, kAddress)) {
    WCHAR text[130] = {};
    GetDlgItemTextW(page, kAddress, text, 130);
    SetAddress(b, CutEmailAddress(text));
  }
  const std::u16string address = Address(b);
  int refused = 0;
  // Notification with an empty address gives 110; a filled address that fails the check gives 221,
  // even while notification is off. An empty address with notification off passes.
  if (Has(page, kEmail) && b.bEmailNotify && address.empty()) refused = 110;
  else if (!address.empty() && !IsValidEmailAddress(reinterpret_cast<const WCHAR *>(address.c_str()))) refused = 221;
  if (refused) {
    if (refused == 110) qv::stores::MessageBoxFromSlots(page, 1, 3, 110, MB_OK | MB_ICONWARNING, 0, 0);
    else qv::stores::MessageBoxFromSlots(page, 1, 221, 0, MB_OK | MB_ICONWARNING, 0, 0);
    FocusDlgItem(page, kAddress);
    RejectPageChange(page);
    return TRUE;
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

void OnDefault(HWND page) {
  SetFocus(GetDlgItem(page, kDefault));
  const SheetContext *ctx = Ctx(page);
  OEMDEV &b = Block(page);
  OEMDEV d{};
  // The printer's own default block comes first; PageDefaultBlock stands in when it cannot be
  // read.
  if (!ReadDefaultOEMDev(GetSheetPrinter(ctx), &d)) d = PageDefaultBlock();
  // A change of a block setting sets the first flag and also marks the Easy Set untitled. The
  // Excel value and the e-mail fields set the second, which only reports the sheet as changed.
  bool settings = false, other = false;
  // Bytes are compared before they are copied, so the flag rises only for a real difference, and a
  // field whose control the window lacks is left alone.
  auto copy = [&](void *to, const void *from, size_t n, bool exists) {
    if (!exists || std::memcmp(to, from, n) == 0) return;
    std::memcpy(to, from, n);
    settings = true;
  };
  constexpr size_t ppt = offsetof(OEMDEV, bPPTRmvWhiteBkg);
  copy(reinterpret_cast<BYTE *>(&b) + ppt, reinterpret_cast<const BYTE *>(&d) + ppt, sizeof(LONG), Has(page, kPowerPoint));
  copy(&b.bRectOutMode, &d.bRectOutMode, 1, Has(page, kRectOut));
  // Passed true, so gradation takes its default even in a window without its check box.
  copy(&b.b2ColorGradation, &d.b2ColorGradation, 1, true);
  copy(&b.bChkBlankRatio, &d.bChkBlankRatio, 1, Has(page, kBlank));
  copy(&b.nChkBlankRatio, &d.nChkBlankRatio, 1, Has(page, kRatio));
  if (IsHostExplorer() && Has(page, kExcel)) {
    // The printer's number is reduced to 0 or 1: a stored 5 becomes 1. If it cannot be read, the
    // model's nDefaultSettings is used, or 0 without a model.
    DWORD type = 0, value = 0, needed = 0;
    const ModelInfo *m = PageModel();
    LONG excel = GetPrinterDataW(GetSheetPrinter(ctx), const_cast<LPWSTR>(u"DefaultExcelJobCtrl"), &type,
                                 reinterpret_cast<BYTE *>(&value), sizeof value, &needed) == ERROR_SUCCESS
                     ? LONG(value != 0)
                     : (m ? m->nDefaultSettings : 0);
    if (ExcelValue(ctx) != excel) {
      SetExcelValue(ctx, excel);
      other = true;
    }
  }
  if (Has(page, kEmail) && b.bEmailNotify != d.bEmailNotify) {
    b.bEmailNotify = d.bEmailNotify;
    other = true;
  }
  // The comparison ignores case, so an address that differs from the default only in its letter
  // case is left as it is.
  if (Has(page, kAddress) && _wcsicmp(reinterpret_cast<LPCWSTR>(Address(b).c_str()), reinterpret_cast<LPCWSTR>(Address(d).c_str())) != 0) {
    SetAddress(b, Address(d));
    other = true;
  }
  if (settings || other) {
    RunPageConstraints(page, 0);
    ShowDialogHint(page, ctx, kOtherPageId, TRUE);
    SendChanged(page);
    if (settings) MarkEasySetUntitled(page, ctx);
  }
  // Runs after the constraint pass, so the controls show what the pass left in the block, and also
  // when nothing changed.
  ShowSettings(page);
  RepaintPreview(page);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  const SheetContext *ctx = Ctx(page);
  // Has to come before Block, which dereferences what the context leads to.
  if (!ctx) return 0;
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  auto checked = [page](int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; };
  switch (id) {
    case kDefault:
      if (code == BN_CLICKED) OnDefault(page);
      return 1;
    case kEmail: {
      if (code != BN_CLICKED) return 0;
      const BYTE old = b.bEmailNotify;
      ReadEmailNotify(page);
      // The pass judges the block, so the new value is already in it. A declined or warned answer
      // puts the old value and its check mark back, and the comparison with old below then reports
      // no change.
      const int r = RunPageConstraints(page, kEmail);
      if (r == kConstraintDeclined || r == kConstraintWarned) {
        b.bEmailNotify = old;
        ShowCheck(page, kEmail, old);
      }
      ShowDialogHint(page, ctx, kOtherPageId, TRUE);
      // Not a settings-document key: the Easy Set stays.
      if (b.bEmailNotify != old) SendChanged(page);
      Refresh(page);
      return 1;
    }
    case kVersion:
      if (code != BN_CLICKED) return 0;
      OpenSubDialog(page, kVersionTemplate);
      Refresh(page);
      RepaintPreview(page);
      return 1;
    case kExcel: {
      if (code != BN_CLICKED) return 0;
      // The value is outside the block, so it takes neither SettingChange nor the constraint pass;
      // it is compared and stored here.
      const LONG now = checked(kExcel);
      ShowDialogHint(page, ctx, kOtherPageId, TRUE);
      if (ExcelValue(ctx) != now) {
        SetExcelValue(ctx, now);
        SendChanged(page);
      }
      Refresh(page);
      return 1;
    }
    case kPowerPoint:
      if (code != BN_CLICKED) return 0;
      // The field is named with all four bytes because the reader writes a LONG there; a smaller
      // size would cover only part of the change.
      return SettingChange(page, id, BlockField{reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, bPPTRmvWhiteBkg), 4}, [&b, checked] {
        const LONG v = checked(kPowerPoint);
        std::memcpy(reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, bPPTRmvWhiteBkg), &v, sizeof v);
        return true;
      });
    case kRectOut:
    case kGradation:
    case kBlank: {
      if (code != BN_CLICKED) return 0;
      // The reference binds to the byte in the block itself, so one reader serves three check
      // boxes and writes to the right field.
      BYTE &field = id == kRectOut ? b.bRectOutMode : id == kGradation ? b.b2ColorGradation : b.bChkBlankRatio;
      return SettingChange(page, id, Field(field), [&field, checked, id] {
        field = BYTE(checked(id));
        return true;
      });
    }
    case kRatio:
      if (code != CBN_SELENDOK) return 0;
      return SettingChange(page, id, Field(b.nChkBlankRatio), [page, &b] {
        LONG v = 0;
        // Without a selection the reader gives up before it touches the field.
        if (!SelectedComboValue(page, kRatio, &v)) return false;
        b.nChkBlankRatio = BYTE(v);
        return true;
      });
    case kAddress:
      if (code == EN_UPDATE) OnAddressUpdate(page);
      return 1;
  }
  return 0;
}

INT_PTR OnDrawItem(HWND, const DRAWITEMSTRUCT *item) {
  if (item->CtlID != UINT(kRatio)) return 0;
  DrawOptionComboItem(item, nullptr);
  return 1;
}

void OnInit(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // Cleared in the block too: Refresh only blocks the controls, and a stored 1 would otherwise
  // stay on while the sheet spools EMF.
  if (b && SheetSpoolsEmf(ctx)) b->bChkBlankRatio = 0;
  const ModelInfo *m = PageModel();
  HideUnavailable(page, ctx, kOtherPageId, {2263, 2264, 2261, 2262, 2527, 2528, 2592, 2591, 2597, 2598, 2596});
  if (!(m && m->EmailNotify)) {
    // The rows below the e-mail row close the gap.
    RECT email{}, icon{}, rect{}, rectIcon{};
    // All four rectangles are measured before anything moves, since the moves change them. With
    // the e-mail row at 100 and kRectOut at 150, the four controls of the second group each go up
    // by 50; the icons use the distance between their own tops.
    GetChildRectInParent(page, kEmail, &email);
    GetChildRectInParent(page, 2501, &icon);
    GetChildRectInParent(page, kRectOut, &rect);
    GetChildRectInParent(page, 2528, &rectIcon);
    auto shift = [page](int id, LONG dy) {
      RECT r{};
      if (HWND c = GetDlgItem(page, id); c && GetChildRectInParent(page, id, &r))
        SetWindowPos(c, nullptr, r.left, r.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    };
    for (int id : {2528, 2591, 2596}) shift(id, rectIcon.top - icon.top);
    for (int id : {kRectOut, kGradation, kBlank, kRatio}) shift(id, rect.top - email.top);
  }
  for (int id : {kEmail, kAddress, 2501}) ShowDlgItem(page, id, IsPageControlAvailable(ctx, kOtherPageId, id));
  SendDlgItemMessageW(page, kAddress, EM_LIMITTEXT, kAddressChars, 0);
  // My Tab's columns are narrower than the page: the check boxes' texts are cut to their clones.
  if (IsInMyTab(ctx))
    for (int id : {kExcel, kPowerPoint, kEmail, kRectOut, kGradation, kBlank}) {
      HWND box = GetDlgItem(page, id);
      if (!box) continue;
      WCHAR text[48] = {};
      GetWindowTextW(box, text, int(std::size(text)));
      RECT r;
      GetClientRect(box, &r);
      const std::u16string full = text;
      const std::u16string cut = ShortenToFit(full, r.right - r.bottom,
                                              [box](const std::u16string &t) { return TextWidth(box, t); });
      if (cut != full) SetWindowTextW(box, cut.c_str());
    }
  StoreStopIconRects(page);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void OnSetActive(HWND page) {
  const SheetContext *ctx = Ctx(page);
  // The constraint pass and the poster fix may change the block, so ShowSettings comes last and
  // displays the result.
  RunPageConstraints(page, 0);
  ShowDialogHint(page, ctx, kOtherPageId, TRUE);
  if (FixPosterSettingOfSheet(ctx)) NotifyPageChanged(page);
  ShowSettings(page);
}

}  // namespace

void DocOther_UpdateStates(HWND window) { Refresh(window); }

std::u16string ShortenToFit(const std::u16string &full, int room, const std::function<int(const std::u16string &)> &width) {
  auto measured = [&](const std::u16string &t) {
    return width(t) - (t.find(u'&') != std::u16string::npos ? width(u"&") : 0);
  };
  if (measured(full) <= room) return full;
  // "(&E)" at the end stays with every cut.
  std::u16string suffix;
  // Looks for exactly four characters at the end: "Print(&E)" splits into the base "Print" and the
  // suffix "(&E)".
  if (full.size() >= 4 && full[full.size() - 4] == u'(' && full[full.size() - 3] == u'&' && full.back() == u')')
    suffix = full.substr(full.size() - 4);
  const std::u16string base = full.substr(0, full.size() - suffix.size());
  std::u16string text;
  // With base "Excel" and suffix "(&E)" the tries are "Exce...(&E)", "Exc...(&E)" and so on down
  // to "...(&E)", which is returned even if it is too wide. The break at zero also keeps the
  // unsigned counter from wrapping.
  for (size_t keep = base.empty() ? 0 : base.size() - 1;; --keep) {
    std::u16string head = base.substr(0, keep);
    // An ampersand left at the end would make the first dot the accelerator.
    if (!head.empty() && head.back() == u'&') head.pop_back();
    text = head + u"..." + suffix;
    if (measured(text) <= room || keep == 0) break;
  }
  return text;
}

BOOL IsValidEmailAddress(const WCHAR *text, UINT codePage) {
  if (!text || !text[0]) return TRUE;
  char bytes[130] = {};
  // Room for 128 bytes and the terminator, which a text already cut by CutEmailAddress fits. A
  // longer text makes the conversion fail and so counts as valid.
  const int n = WideCharToMultiByte(codePage, 0, text, -1, bytes, 129, nullptr, nullptr);
  if (n <= 0) return TRUE;
  const int length = int(std::strlen(bytes));
  int at = -1, ats = 0;
  for (int i = 0; i < length; ++i) {
    if (IsDBCSLeadByteEx(codePage, BYTE(bytes[i]))) return FALSE;
    if (bytes[i] == '@') {
      at = i;
      ++ats;
    }
  }
  // "a@b" passes with the sign at 1 and length 3; "@b" fails at position 0, "a@" at the last
  // position, and a text without the sign because the count is 0.
  return ats == 1 && at != 0 && at != length - 1;
}

std::u16string CutEmailAddress(const std::u16string &text, UINT codePage) {
  const LPCWSTR wide = reinterpret_cast<LPCWSTR>(text.c_str());
  // The length is passed explicitly, so the result counts no terminator and can be compared with
  // 128 directly.
  const int need = WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
  if (need <= kAddressChars) return text;
  std::vector<char> bytes(size_t(need) + 1, 0);
  WideCharToMultiByte(codePage, 0, wide, int(text.size()), bytes.data(), need, nullptr, nullptr);
  // The last whole character within 128 bytes: a lead byte at 127 would leave half a character.
  int keep = kAddressChars;
  int i = 0;
  while (i < kAddressChars) {
    // With 127 single bytes before a double-byte character, i is 127 and a step of 2 would reach
    // 129, so the loop stops and 127 bytes are kept.
    const int step = IsDBCSLeadByteEx(codePage, BYTE(bytes[size_t(i)])) ? 2 : 1;
    if (i + step > kAddressChars) break;
    i += step;
  }
  keep = i;
  std::vector<WCHAR> back(size_t(keep) + 1, 0);
  // The kept bytes cannot give more characters than there are bytes, so the buffer is large
  // enough; a failed conversion gives an empty string.
  const int chars = MultiByteToWideChar(codePage, 0, bytes.data(), keep, back.data(), keep);
  return std::u16string(back.data(), size_t(std::max(chars, 0)));
}

BOOL IsHostExplorer() {
  WCHAR path[MAX_PATH] = {};
  // The null module means the running program, not this library. Only the part after the last
  // slash is compared, ignoring case.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string p(path);
  const size_t slash = p.find_last_of(u"\\/");
  const std::u16string base = slash == std::u16string::npos ? p : p.substr(slash + 1);
  return _wcsicmp(reinterpret_cast<LPCWSTR>(base.c_str()), u"explorer.exe") == 0;
}

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocOtherProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kOtherPageId, kHelpContext, OnInit, nullptr,
      [](UINT id) -> UINT { return id == UINT(kRatio) ? 16 : 0; },
      OnDrawItem, OnCommand, OnSetActive, OnKillActive, 0, 0, true};
  // The block does not hold the Excel value, so it is written here, before the shared procedure
  // handles the same message.
  if (message == WM_NOTIFY && NotifyCode(message, lParam) == UINT(PSN_APPLY)) {
    const SheetContext *ctx = Ctx(page);
    if (ctx && GetWindowLongPtrW(page, DWLP_USER)) WriteExcelJobCtrl(GetSheetPrinter(ctx), ExcelValue(ctx));
  }
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}

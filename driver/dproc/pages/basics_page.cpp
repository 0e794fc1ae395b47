// The Basics page: paper and output size, zoom, orientation, tray and paper type, copies, collate, divide, store
// job and the paper options, each change checked by the constraint pass and stored straight into the block.
#include <commctrl.h>
#include <prsht.h>

#include <map>
#include <string>

#include <compstui.h>

#include "constraint_engine.h"
#include "custom_paper_lists.h"
#include "dialog_functions.h"
#include "layout_geometry.h"
#include "message_texts.h"
#include "model_generation.h"
#include "page_common.h"
#include "page_frame.h"
#include "paper_codes.h"
#include "preview.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "sheet_ui_state.h"
#include "user_paper_units.h"

namespace {

constexpr int kPaper = 1000, kOutPaper = 1040, kPortrait = 1020, kLandscape = 1023, kZoomAuto = 1227,
              kZoomManual = 1228, kZoom = 1033, kZoomSpin = 1206, kZoomGroup = 1178, kPercent = 1067, kTray = 1006,
              kMedia = 1003, kCopies = 1011, kCopiesSpin = 1012, kCopiesRange = 1126, kCollate = 1014, kDivide = 1018,
              kOption1 = 1193, kOption2 = 1194, kStoreJob = 1138, kDefault = 1032, kTrayIndicator = 1108,
              kAutoPaper = 1898;
constexpr int kUserPaperTemplate = 151, kUserSettingTemplate = 131, kPaperSettingTemplate = 130,
              kAutoTrayPaperTemplate = 164, kPaperSetting = 1287;
constexpr int kAuthDepartmentTemplate = 2171, kAuthenticationButton = 2170;
// The code of the user-defined size in both paper lists, the same number as Windows' DMPAPER_USER.
constexpr SHORT kUserPaper = 256;
constexpr BYTE kPasswordJob = 3;  // the store-job mode printed with a password
constexpr UINT kHelpContext = 1000;

constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1001, 1000, 1036, 1040, 1063, 1020,
                             1023, 1005, 1003, 1008, 1006, 1064, 1011, 1012, 1126, 1014, 1018, 1178, 1227,
                             1228, 1033, 1206, 1067, 1136, 1138, 1032};

// The Enter-key flags of one sheet (user-defined original size, output size, store-job password).
struct EnterFlags {
  // False means that the next choice made with Enter down opens the dialog; EnterKeyAllowsDialog
  // flips the flag each time it is asked with the key down.
  bool original = false, output = false, password = false;
};
std::map<HWND, EnterFlags> &SheetEnterFlags() {
  // Keyed by the page's parent window. The callback in Prc_DocPaper1Proc's table erases the entry,
  // so a later sheet that gets the same window handle starts with fresh flags.
  static std::map<HWND, EnterFlags> flags;
  return flags;
}

// With the Enter key held down the dialog opens on every other choice only.
bool EnterKeyAllowsDialog(bool &flag) {
  // GetKeyState is negative while the key is down, so without Enter the dialog opens each time and
  // the flag stays. With Enter down a fresh flag gives open, skip, open.
  if (GetKeyState(VK_RETURN) >= 0) return true;
  const bool open = !flag;
  flag = !flag;
  return open;
}

struct Range {
  LONG min, max;
};
Range ZoomRange(const ModelInfo *m) {
  LONG lo = m ? m->zoom.nMinimum : 0, hi = m ? m->zoom.nMaximum : 0;
  // A missing model, a limit of zero or less, or reversed limits give 25 to 400, so callers can
  // rely on a positive minimum that is not above the maximum.
  if (lo <= 0 || hi <= 0 || lo > hi) return {25, 400};
  return {lo, hi};
}
Range CopiesRange(const ModelInfo *m) {
  LONG lo = m ? m->nCopiesMin : 0, hi = m ? m->nCopiesMax : 0;
  // The same test as for zoom, with 1 to 9999 as the fallback.
  if (lo <= 0 || hi <= 0 || lo > hi) return {1, 9999};
  return {lo, hi};
}

// Counts digits without a sign, for the edits' text limits: 400 gives 3.
int Digits(LONG v) { return int(std::to_wstring(v < 0 ? -v : v).size()); }

// Dereferenced without a test, so the page must already belong to a sheet with a working block.
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(GetSheetContext(page)); }

// ---- Filling and showing ----

void FillPaperCombo(HWND page, int comboId, const void *list) {
  if (!GetDlgItem(page, comboId)) return;
  SendDlgItemMessageW(page, comboId, CB_RESETCONTENT, 0, 0);
  std::u16string userText;
  bool hasUser = false;
  ForEachOptionRow(list, [&](const OptionItemHead &head, const WCHAR *text) {
    // The user-defined row is held back and added after the loop, so it ends the combo wherever
    // the list has it. If several rows carry the code, the last text is the one kept.
    if (head.nValue == kUserPaper) {
      hasUser = true;
      userText = OptionRowText(head, text);
      return;
    }
    AddComboItem(page, comboId, OptionRowText(head, text).c_str(), head.nValue);
  });
  if (hasUser) AddComboItem(page, comboId, userText.c_str(), kUserPaper);
  FitDroppedList(page, comboId);
}

// The rows a paper combo lists: the sheet's papers (the model's with the custom papers and server forms) once
// its paper tables are built, else the model's own.
const void *PaperRows(HWND page, int comboId) {
  // OnDrawItem asks this function as well, so a row is drawn from the same list it was filled
  // from. A combo id other than kPaper is taken as the output list.
  const ModelInfo *m = PageModel();
  const SheetUiState *ui = GetSheetUiState(GetSheetContext(page));
  if (comboId == kPaper) {
    if (ui && ui->customPaperList && ui->nCustomPapers > 0) return ui->customPaperList;
    return m ? m->pPaperSize : nullptr;
  }
  if (ui && ui->outCustomPaperList && ui->nOutCustomPapers > 0) return ui->outCustomPaperList;
  return m ? m->pOutPaperSize : nullptr;
}

// The row of a sheet paper list (the input or the output list) with the code, or null.
const qv::stores::PaperListRow *FindSheetPaperRow(const void *list, LONG rows, LONG code) {
  if (!list || rows <= 0) return nullptr;
  // The row with size 0 or an empty key ends the walk. The count passed in only tells whether the
  // list is filled; it does not bound the loop.
  for (const auto *row = static_cast<const qv::stores::PaperListRow *>(list); row->size && row->key[0]; ++row)
    if (row->value == code) return row;
  return nullptr;
}

// A server form or a stored custom paper keeps its size beside the code (the row's, in tenths of a millimetre).
void StoreSheetPaperSize(HWND page, int comboId, LONG code) {
  const SheetUiState *ui = GetSheetUiState(GetSheetContext(page));
  // Only the input paper has this size field. For other codes, and for a held code without a row
  // in the list, the stored size stays as it was.
  if (comboId != kPaper || !IsHeldPaperCode(code) || !ui) return;
  if (const auto *row = FindSheetPaperRow(ui->customPaperList, ui->nCustomPapers, code)) {
    OEMDEV &b = Block(page);
    b.sizServerPaper.cx = SHORT(row->width);
    b.sizServerPaper.cy = SHORT(row->length);
  }
}

// The sizes the block derives from its paper codes: the document paper's size and margins, the output paper's
// size (twice the document's paper for the double-size code), and the public paper size. Only once the sheet
// has its output list.
void UpdatePaperSizes(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui || !ui->outCustomPaperList || ui->nOutCustomPapers <= 0) return;
  OEMDEV &b = Block(page);
  DEVMODEW *dm = GetSheetDevMode(ctx);
  LONG w = 0, l = 0, left = 0, top = 0, right = 0, bottom = 0;
  // If the dimensions cannot be found, the block keeps its former size and margins, and the steps
  // below work with those.
  if (GetPaperDimensions(dm, &b, nullptr, 0, b.nPaperSize, 0, &w, &l, &left, &top, &right, &bottom)) {
    b.sizPaper = {SHORT(w), SHORT(l)};
    b.rcMargin = {SHORT(left), SHORT(top), SHORT(right), SHORT(bottom)};
  }
  const bool twice = b.nOutPaperSize == kOutDoubleSize;
  auto setOut = [&](LONG width, LONG length) {
    // For the double-size code the sheet is doubled along its width and turned: a paper of 2100 by
    // 2970 gives an output size of 2970 by 4200.
    b.sizOutPaper = twice ? OEMDevSize16{SHORT(length), SHORT(width * 2)} : OEMDevSize16{SHORT(width), SHORT(length)};
  };
  // The cases go from the simplest to the fallback: same as the paper copies the size set just
  // above, a held code takes its size from the sheet's list, another code asks GetPaperDimensions,
  // and if that fails the paper's own size is used. A held code without a row leaves the former
  // output size.
  if (b.nOutPaperSize == kOutSameAsPaper || b.nOutPaperSize == kOutSameAsPaper2) {
    b.sizOutPaper = b.sizPaper;
  } else if (const LONG out = ResolveOutPaperSize(PageModel(), b.nPaperSize, b.nOutPaperSize); IsHeldPaperCode(out)) {
    if (const auto *row = FindSheetPaperRow(ui->outCustomPaperList, ui->nOutCustomPapers, out))
      setOut(row->width, row->length);
  } else if (GetPaperDimensions(dm, &b, nullptr, 0, out, b.nOutPaperSize == kUserDefinedPaper ? 1 : 0, &w, &l,
                                nullptr, nullptr, nullptr, nullptr)) {
    setOut(w, l);
  } else {
    b.sizOutPaper = b.sizPaper;
  }
  // The public structure follows the input paper in each case, not the output paper.
  if (dm) {
    dm->dmPaperLength = b.sizPaper.cy;
    dm->dmPaperWidth = b.sizPaper.cx;
  }
}

void ShowPaper(HWND page, int comboId, SHORT &code, SHORT fallback) {
  if (!GetDlgItem(page, comboId)) return;
  // The code is a reference into the block, so a value the list does not offer is replaced there
  // by the fallback and not just on screen. A page without the combo returns earlier and leaves
  // the block alone.
  if (!SelectComboValue(page, comboId, code)) {
    code = fallback;
    SelectComboValue(page, comboId, code);
  }
  StoreSheetPaperSize(page, comboId, code);
}

void SetSpinRange(HWND page, int spinId, LONG lo, LONG hi) {
  SendDlgItemMessageW(page, spinId, UDM_SETRANGE32, WPARAM(lo), LPARAM(hi));
}

void ShowNumber(HWND page, int editId, int spinId, LONG value) {
  // Setting the text can raise EN_CHANGE and so bring OnCopies or OnZoom back in. Put the value
  // into the block before calling this, as the callers do; the nested handler then finds no
  // difference and does not report a change.
  SetDlgItemInt(page, editId, UINT(value), FALSE);
  SendDlgItemMessageW(page, spinId, UDM_SETPOS32, 0, LPARAM(value));
}

void ShowZoomMode(HWND page, const OEMDEV &b) {
  // CheckDlgButton changes one button only and does not clear its partner, so both are set here.
  CheckDlgButton(page, kZoomAuto, b.bScaleAuto ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kZoomManual, b.bScaleAuto ? BST_UNCHECKED : BST_CHECKED);
}

void ShowOrientation(HWND page, const OEMDEV &b) {
  // With any value other than 1 (portrait) or 2 (landscape) the buttons stay as they are.
  if (b.nOrientation != 1 && b.nOrientation != 2) return;
  CheckDlgButton(page, kPortrait, b.nOrientation == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kLandscape, b.nOrientation == 2 ? BST_CHECKED : BST_UNCHECKED);
}

// With the tray setting on and no detailed media, each tray of its own keeps its paper type in its paper
// record: choosing the tray shows that type, a type chosen for the tray is stored there.
bool TrayKeepsPaperType(const ModelInfo *m) { return m && m->PaperSourceTraySetting && !m->MediaTypeDetail; }

LONG TrayRecord(const ModelInfo *m, const OEMDEV &b) {
  // Indexes outside 0 to 9 become -1, so callers need to test only for a negative number before
  // they index PTInfoEach.
  const LONG record = GetTrayInfoIndex(m, b.nDefaultSource, b);
  return record >= 0 && record < 10 ? record : -1;
}

void StoreTrayPaperType(OEMDEV &b) {
  const ModelInfo *m = PageModel();
  // Copies the block's paper type into the record of the selected tray. It does nothing for a tray
  // without a record or a model whose trays do not keep a type.
  if (const LONG record = TrayRecord(m, b); TrayKeepsPaperType(m) && record >= 0)
    b.PTInfoEach[record].nPaperType2 = b.nMediaType;
}

void SetMediaType(HWND page, LONG value) {
  // Keeps three places equal: the block, the combo and the public DEVMODE. Changing only one of
  // them would let the page and the print settings drift apart.
  Block(page).nMediaType = static_cast<decltype(Block(page).nMediaType)>(value);
  SelectComboValue(page, kMedia, value);
  if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page))) dm->dmMediaType = DWORD(value);
}

void TakeTrayPaperType(HWND page) {
  const ModelInfo *m = PageModel();
  const OEMDEV &b = Block(page);
  const LONG record = TrayRecord(m, b);
  // The reverse of StoreTrayPaperType: the tray's record overwrites the block's type. A type just
  // chosen for the tray must therefore be stored before this runs, or it is lost.
  if (!TrayKeepsPaperType(m) || record < 0) return;
  const SHORT type = b.PTInfoEach[record].nPaperType2;
  SetMediaType(page, type);
}

// ---- The plug-in host's questions ----

constexpr int kOhpQuestionSlot = 132, kBookletQuestionSlot = 73;
// The common-UI texts that name the core driver's orientation options.
constexpr ULONG_PTR kPortraitTextId = 64753, kLandscapeTextId = 64754;

bool IsOhpMedia(const ModelInfo *m, LONG media) {
  bool ohp = false;
  ForEachOptionRow(m ? m->pMediaType : nullptr, [&](const OptionItemHead &head, const WCHAR *) {
    // The row's key decides, compared without regard to case, since the value alone does not say
    // that a medium is a transparency.
    if (head.nValue == media && (_stricmp(head.szKey, "OHP") == 0 || _stricmp(head.szKey, "OHP2") == 0)) ohp = true;
  });
  return ohp;
}

void ControlStates(HWND page);

// Transparencies the driver interleaves with sheets need collated copies: on the plug-in's host a change that
// would print several uncollated copies on them asks whether to go on without the interleave. No: the change is
// taken back (false).
bool OhpRuleAllows(HWND page) {
  const ModelInfo *m = PageModel();
  OEMDEV &b = Block(page);
  if (!IsPluginHost(GetSheetContext(page)) || !m || !m->OHP_Interleave || !m->OHPPrint || !b.bOHP) return true;
  // The caller has already written its new value into the block, because the test reads media,
  // collate and copies from there. With transparencies and collate off, going from 1 copy to 2
  // asks, while collated copies or a single copy pass. On false the caller has to restore its own
  // field.
  if (!IsOhpMedia(m, GetTrayMediaType(m, 0x7FFF, b)) || b.bCollate || b.nCopies <= 1) return true;
  if (qv::stores::MessageBoxFromSlots(page, 0, kOhpQuestionSlot, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES)
    return false;
  // The answer was yes: the interleave is switched off and the user's change stands.
  b.bOHP = 0;
  NotifyPageChanged(page);
  ControlStates(page);
  return true;
}

// Manual zoom on the plug-in's host leaves no booklet the driver makes: when the device asks for such messages
// the user may keep the booklet (false: automatic zoom stays), else the job goes simplex.
bool BookletAllowsManualZoom(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  const ModelInfo *m = PageModel();
  OEMDEV &b = Block(page);
  // Duplex values 3 and 4 are the two booklet settings; with any other value manual zoom needs no
  // question.
  if (!IsPluginHost(ctx) || !m || !m->BookletPrint || (b.nDuplex != 3 && b.nDuplex != 4)) return true;
  const DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  // Without device options, or with DisplayConstMsg at 0, nothing is asked and the job goes
  // simplex at once.
  if (options && options->DisplayConstMsg != 0 &&
      qv::stores::MessageBoxFromSlots(page, 0, kBookletQuestionSlot, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES) {
    // The click has already moved the radio buttons, so they are set back by hand. The block needs
    // no undo, because OnCommand calls OnZoomMode only after this function has agreed.
    CheckDlgButton(page, kZoomAuto, BST_CHECKED);
    CheckDlgButton(page, kZoomManual, BST_UNCHECKED);
    FocusDlgItem(page, kZoomAuto);
    return false;
  }
  // Simplex is written to the block, the DEVMODE and the host's duplex item, so that all three
  // agree.
  b.nDuplex = 1;
  if (DEVMODEW *dm = GetSheetDevMode(ctx)) dm->dmDuplex = DMDUP_SIMPLEX;
  SelectHostDuplexItem(ctx, 1, false);
  return true;
}

void ControlStates(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  const OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  // Works from the block and not from the controls, so a handler must have stored or restored its
  // value before calling this.
  ShowControl(page, kZoom, !b.bScaleAuto);
  ShowControl(page, kZoomSpin, !b.bScaleAuto);
  if (m && m->PaperSourceTraySetting) {
    // Source 7 is the automatic tray, as with Windows' DMBIN_AUTO. With another tray the tray
    // indicator applies and the paper-type control does not.
    const bool automatic = b.nDefaultSource == 7;
    ShowAvailable(page, kTrayIndicator, !automatic);
    ShowControl(page, m->MediaTypeDetail ? kAutoPaper : kMedia, automatic);
  }
  EnablePrinterInfoButton(page, ctx);
  // Comes last, so the lock list is applied on top of the states set above.
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void FillAndShow(HWND page) {
  const ModelInfo *m = PageModel();
  OEMDEV &b = Block(page);
  const OEMDEV &d = PageDefaultBlock();
  // The combos have to be filled before a value can be selected in them. ShowPaper may correct a
  // paper code in the block, and ControlStates at the end then sees the corrected block.
  FillPaperCombo(page, kPaper, PaperRows(page, kPaper));
  FillPaperCombo(page, kOutPaper, PaperRows(page, kOutPaper));
  FillOptionCombo(page, kTray, m ? m->pInTray : nullptr);
  FillOptionCombo(page, kMedia, m ? m->pMediaType : nullptr);
  FillOptionCombo(page, kStoreJob, m ? m->pOutputMethod : nullptr);
  ShowPaper(page, kPaper, b.nPaperSize, d.nPaperSize);
  ShowPaper(page, kOutPaper, b.nOutPaperSize, d.nOutPaperSize);
  ShowZoomMode(page, b);
  ShowNumber(page, kZoom, kZoomSpin, b.nScale);
  ShowOrientation(page, b);
  SelectComboValue(page, kTray, b.nDefaultSource);
  SelectComboValue(page, kMedia, b.nMediaType);
  ShowNumber(page, kCopies, kCopiesSpin, b.nCopies);
  CheckDlgButton(page, kCollate, b.bCollate ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kDivide, b.bJobOffset ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kOption1, b.bPaperOption1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kOption2, b.bPaperOption2 ? BST_CHECKED : BST_UNCHECKED);
  SelectComboValue(page, kStoreJob, b.nOutputMethod);
  ControlStates(page);
}

// ---- Readers ----

BOOL ReadEditNumber(HWND page, int editId, LONG *value) {
  WCHAR text[32] = {};
  GetDlgItemTextW(page, editId, text, 32);
  WCHAR *end = nullptr;
  // Reading stops at the first character that is not part of a number: "12x" gives 12. A text that
  // does not start with a number returns FALSE and leaves the caller's value alone.
  const long v = wcstol(text, &end, 10);
  if (end == text) return FALSE;
  *value = v;
  return TRUE;
}

void RangeMessage(HWND page, int slot, Range r) {
  qv::stores::MessageBoxFromSlots(page, 1, 2, slot, MB_OK | MB_ICONWARNING, UINT(r.min), UINT(r.max));
}

void StorePaperInDevMode(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  DEVMODEW *dm = GetSheetDevMode(ctx);
  const OEMDEV &b = Block(page);
  if (!dm) return;
  dm->dmPaperSize = b.nPaperSize;
  // The field bits are kept up only for the sheet's page index 0. A user-defined paper needs the
  // size, length and width bits together; for other codes length and width are cleared, because
  // they would override the size named by the code.
  if (GetSheetPageIndex(ctx) == 0) {
    if (b.nPaperSize == kUserPaper) {
      dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    } else {
      dm->dmFields = (dm->dmFields & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
    }
  }
}

// ---- Handlers ----

// A confirmed user-defined size: its inch size follows the millimetres, within the model's limits. With MFP
// figures (thousandths) an inch value that still gives the stored millimetres is kept as typed.
void FitUserPaperInchSize(OEMDevSize32 &inch, const OEMDevSize16 &mm) {
  const ModelInfo *m = PageModel();
  if (!m) return;
  const bool fine = m->bMfpFigure != 0;
  auto fit = [fine](LONG &value, LONG tenthMm, LONG minimum, LONG maximum) {
    // Without the fine figures the inch value is recomputed each time. The limits are applied
    // afterwards, so a kept value and a computed one both end inside the model's range.
    if (!fine || UserPaperMmOfInch(value, fine) != tenthMm) value = UserPaperInchOf(tenthMm, fine);
    value = UserPaperHoldInch(value, minimum, maximum, fine);
  };
  fit(inch.cx, mm.cx, m->nUserPaperMinWidth, m->nUserPaperMaxWidth);
  fit(inch.cy, mm.cy, m->nUserPaperMinLength, m->nUserPaperMaxLength);
}

// A new paper size can leave staple and punch positions, and in the PostScript library the sheet's binding
// edge, page order, booklet direction and Combination layout, on values the new sheet does not offer.
void FixAfterPaperChange(HWND page, bool original) {
  const SheetContext *ctx = GetSheetContext(page);
  OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  // A change of the output paper skips this group and has only the staple and punch positions
  // checked.
  if (original && LibraryGeneration() == ModelGeneration::k2012 && GetOsVersionClass() != 0) {
    FixBindingEdgeOfSheet(ctx);
    FixPageLayout(&b);
    FixBookletDirection(&b);
    if (m) FixLayoutMode(m, &b);
  }
  FixStapleSetting(ctx);
  if (m) FixPunchSetting(m, &b);
}

INT_PTR OnPaper(HWND page, int comboId) {
  OEMDEV &b = Block(page);
  SHORT &code = comboId == kPaper ? b.nPaperSize : b.nOutPaperSize;
  LONG v = 0;
  if (!SelectedComboValue(page, comboId, &v)) return 1;
  const SHORT old = code;
  // Choosing the same input paper again ends here. The same output paper goes on, so picking the
  // user-defined output size a second time opens its dialog again.
  if (comboId == kPaper && v == old) return 1;
  bool sizeConfirmed = false;
  // The new code goes into the block first, because the constraint pass judges the block; old is
  // kept to undo it.
  code = static_cast<SHORT>(v);
  StoreSheetPaperSize(page, comboId, v);
  if (v == kUserPaper) {
    EnterFlags &flags = SheetEnterFlags()[GetParent(page)];
    if (EnterKeyAllowsDialog(comboId == kPaper ? flags.original : flags.output)) {
      // The dialog edits the output paper's size when opened from the output list.
      SheetUiState *ui = GetSheetUiState(GetSheetContext(page));
      if (ui) ui->dialogFlags = (ui->dialogFlags & ~kDialogFlagOutputPaper) | (comboId == kOutPaper ? 0x2u : 0u);
      const INT_PTR opened = OpenSubDialog(page, kUserPaperTemplate);
      // Taken back as soon as the dialog closes, so that a later opening from the input list edits
      // the input size.
      if (ui) ui->dialogFlags &= ~kDialogFlagOutputPaper;
      if (opened != 1) {
        // The dialog was not confirmed. The constraint pass has not run yet, so the code and the
        // combo are all that is put back.
        code = old;
        SelectComboValue(page, comboId, code);
        return 1;
      }
      sizeConfirmed = true;
    }
  }
  const int r = RunPageConstraints(page, comboId);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    code = old;
    // The dialog may have changed more than the code: everything is shown again.
    if (sizeConfirmed) FillAndShow(page);
    else SelectComboValue(page, comboId, code);
  } else if (sizeConfirmed && r == kPassDone) {
    // Only a confirmed size that came through the pass gets its inch figures fitted, each list
    // with its own pair of fields.
    if (comboId == kPaper) FitUserPaperInchSize(b.sizInUserDefPaperIN, b.sizInUserDefPaperMM);
    else FitUserPaperInchSize(b.sizOutUserDefPaperIN, b.sizOutUserDefPaperMM);
  }
  // Runs after a refused code has been put back, so the derived sizes belong to the code that
  // stands.
  UpdatePaperSizes(page);
  // A refused choice equals old again and skips this step: no DEVMODE update, no finishing fixes
  // and no change notice.
  if (code != old) {
    if (comboId == kPaper) StorePaperInDevMode(page);
    FixAfterPaperChange(page, comboId == kPaper);
    NotifyPageChanged(page);
  }
  ControlStates(page);
  RepaintPreview(page);
  return 1;
}

INT_PTR OnCheck(HWND page, int id, BlockField field) {
  return CheckBoxChange(page, id, field, {}, [=] { ControlStates(page); });
}

INT_PTR OnOrientation(HWND page) {
  OEMDEV &b = Block(page);
  // Both orientation buttons run the cycle under the portrait button's id, so landscape clicks are
  // also reported as kPortrait.
  return RunChangeCycle(page, kPortrait,
                        {Field(b.nOrientation),
                         [&b, page] {
                           b.nOrientation = IsDlgButtonChecked(page, kPortrait) == BST_CHECKED ? 1 : 2;
                           SetHostItemSelByValue(GetSheetContext(page), DMPUB_ORIENTATION,
                                                 b.nOrientation == 1 ? kPortraitTextId : kLandscapeTextId);
                           return true;
                         },
                         [&b, page] { ShowOrientation(page, b); },
                         [&b, page] {
                           if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page))) dm->dmOrientation = b.nOrientation;
                           // Binding edge, page layout and booklet direction depend on the
                           // orientation, so they are fitted once the new one has been accepted.
                           FixBindingEdgeOfSheet(GetSheetContext(page));
                           FixPageLayout(&b);
                           FixBookletDirection(&b);
                         },
                         [page] { ControlStates(page); }});
}

// Copies and zoom store the edit's number as it is typed; the range is checked when the page is left.
INT_PTR OnCopies(HWND page) {
  OEMDEV &b = Block(page);
  LONG v = 0;
  // An empty or unusable text leaves the last number in the block, and 0xFFFF is what the field
  // can hold. The model's own limit is not applied here: with a maximum of 999, a typed 1200 is
  // stored now and refused later by Validate.
  if (!ReadEditNumber(page, kCopies, &v) || v < 1 || v > 0xFFFF) return 1;
  const WORD old = b.nCopies;
  b.nCopies = static_cast<WORD>(v);
  // Asked only when the number really changed. The ShowNumber call below can re-enter this
  // function with the old number, and without this test the question would come up again.
  if (b.nCopies != old && !OhpRuleAllows(page)) {
    b.nCopies = old;
    ShowNumber(page, kCopies, kCopiesSpin, old);
    return 0;
  }
  SetHostItemSel(GetSheetContext(page), DMPUB_COPIES_COLLATE, LONG(b.nCopies));
  const int r = RunPageConstraints(page, kCopies);
  if (r == kConstraintDeclined) {
    b.nCopies = old;
    ShowNumber(page, kCopies, kCopiesSpin, old);
    FocusDlgItem(page, kCopies);
    RejectPageChange(page);
  }
  // A declined number is equal to old by now, so the DEVMODE and the change notice follow only a
  // number that stands.
  if (b.nCopies != old) {
    if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page))) dm->dmCopies = static_cast<short>(b.nCopies);
    NotifyPageChanged(page);
  }
  ControlStates(page);
  return 1;
}

INT_PTR OnZoom(HWND page) {
  OEMDEV &b = Block(page);
  LONG v = 0;
  // While "150" is typed the values 1, 15 and 150 pass through here, so the model's minimum cannot
  // be enforced yet; 0x7FFF is the most the field holds. The constraint pass for zoom runs when
  // the edit loses the focus.
  if (!ReadEditNumber(page, kZoom, &v) || v <= 0 || v > 0x7FFF) return 1;
  if (b.nScale != v) {
    b.nScale = static_cast<SHORT>(v);
    NotifyPageChanged(page);
  }
  ControlStates(page);
  return 1;
}

INT_PTR OnZoomMode(HWND page) {
  OEMDEV &b = Block(page);
  const Range r = ZoomRange(PageModel());
  return RunChangeCycle(page, kZoomAuto,
                        {Field(b.bScaleAuto),
                         [&b, page] {
                           b.bScaleAuto = IsDlgButtonChecked(page, kZoomAuto) == BST_CHECKED;
                           return true;
                         },
                         [&b, page] { ShowZoomMode(page, b); },
                         [&b, page, r] {
                           // In automatic mode the spin control may go down to 1; manual mode
                           // brings back the model's minimum. A scale outside the range is then
                           // reset: with 25 to 400, a scale of 20 becomes 100 and one of 30 stays.
                           SetSpinRange(page, kZoomSpin, b.bScaleAuto ? 1 : r.min, r.max);
                           if (!b.bScaleAuto && (b.nScale < r.min || b.nScale > r.max)) {
                             b.nScale = 100;
                             ShowNumber(page, kZoom, kZoomSpin, 100);
                           }
                         },
                         [page] { ControlStates(page); }});
}

// A held job printed with a password (mode 3) needs one: without a stored password User Setting opens for it, and
// anything but OK takes the old mode back.
INT_PTR OnStoreJob(HWND page) {
  OEMDEV &b = Block(page);
  const BYTE old = b.nOutputMethod;
  LONG v = 0;
  if (!SelectedComboValue(page, kStoreJob, &v)) return 1;
  b.nOutputMethod = static_cast<BYTE>(v);
  const int r = RunPageConstraints(page, kStoreJob);
  // Undone before the password test, so a refused password mode does not open the dialog unless
  // the old mode was the password mode too.
  if (r == kConstraintDeclined || r == kConstraintWarned) b.nOutputMethod = old;
  const SheetContext *ctx = GetSheetContext(page);
  // EnterKeyAllowsDialog must stay last in this condition. It flips its flag when asked with Enter
  // down, and an earlier place would flip it for choices that need no dialog.
  if (b.nOutputMethod == kPasswordJob &&
      StoredPasswordLength(ctx, b.SecurePrintPass, sizeof b.SecurePrintPass, b.nSecurePrintPassLen) == 0 &&
      EnterKeyAllowsDialog(SheetEnterFlags()[GetParent(page)].password)) {
    SheetUiState *ui = GetSheetUiState(ctx);
    // The flag is set only while the dialog is open, so that the same template opened by its own
    // button starts without it.
    if (ui) ui->dialogFlags |= kDialogFlagStoreJobPassword;
    const INT_PTR opened = OpenSubDialog(page, kUserSettingTemplate);
    if (ui) ui->dialogFlags &= ~kDialogFlagStoreJobPassword;
    if (opened == 1) NotifyDialogAccepted(page);
    else b.nOutputMethod = old;
  }
  // Until here the combo shows the user's pick; selecting again makes it match the block whether
  // the mode was kept or taken back.
  SelectComboValue(page, kStoreJob, b.nOutputMethod);
  if (b.nOutputMethod != old) NotifyPageChanged(page);
  ControlStates(page);
  RepaintPreview(page);
  return 1;
}

// "Default": every field with a control that differs from the default takes it; PSM_CHANGED only then.
INT_PTR OnDefault(HWND page) {
  OEMDEV &b = Block(page);
  const OEMDEV &d = PageDefaultBlock();
  bool changed = false;
  // Control id 0 means that no control is required, as for the two unit fields. Otherwise a field
  // whose control is missing from the page keeps its value.
  auto copy = [&](int controlId, auto &field, auto value) {
    if (controlId && !GetDlgItem(page, controlId)) return;
    if (field == value) return;
    field = value;
    changed = true;
  };
  copy(kPaper, b.nPaperSize, d.nPaperSize);
  copy(kOutPaper, b.nOutPaperSize, d.nOutPaperSize);
  copy(0, b.byUnitInUserDefPaper, d.byUnitInUserDefPaper);
  copy(0, b.byUnitOutUserDefPaper, d.byUnitOutUserDefPaper);
  copy(kTray, b.nDefaultSource, d.nDefaultSource);
  copy(kMedia, b.nMediaType, d.nMediaType);
  copy(kCopies, b.nCopies, d.nCopies);
  copy(kCollate, b.bCollate, d.bCollate);
  copy(kDivide, b.bJobOffset, d.bJobOffset);
  copy(kPortrait, b.nOrientation, d.nOrientation);
  copy(kZoomAuto, b.bScaleAuto, d.bScaleAuto);
  // The zoom mode has taken its default just above, so the scale is reset only if the resulting
  // mode is manual.
  if (!b.bScaleAuto) copy(kZoom, b.nScale, d.nScale);
  if (!IsSheetSettingFixed(GetSheetContext(page), "OutputMethod")) copy(kStoreJob, b.nOutputMethod, d.nOutputMethod);
  copy(kOption1, b.bPaperOption1, d.bPaperOption1);
  copy(kOption2, b.bPaperOption2, d.bPaperOption2);
  // The fix-ups come before the constraint pass, so the pass judges the fitted settings. The
  // DEVMODE takes the paper after it, so it gets the code the pass left.
  if (changed) {
    FixBindingEdgeOfSheet(GetSheetContext(page));
    FixPageLayout(&b);
    FixBookletDirection(&b);
    RunPageConstraints(page, 0);
    StorePaperInDevMode(page);
    NotifyPageChanged(page);
  }
  FillAndShow(page);
  RepaintPreview(page);
  return 1;
}

// PSN_KILLACTIVE: every reader in order; the first that fails keeps the page with the focus on its control.
INT_PTR Validate(HWND page) {
  OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  // A focus id of 0 holds the page without moving the focus. TRUE goes back to the sheet together
  // with the rejection.
  auto reject = [page](int focus) {
    if (focus) FocusDlgItem(page, focus);
    RejectPageChange(page);
    return TRUE;
  };
  LONG v = 0;
  if (GetDlgItem(page, kPaper) && !SelectedComboValue(page, kPaper, &v)) return reject(kPaper);
  if (GetDlgItem(page, kOutPaper) && !SelectedComboValue(page, kOutPaper, &v)) return reject(kOutPaper);
  // Only a manual zoom is read and checked; in automatic mode the edit's number does not hold up
  // the page.
  if (!b.bScaleAuto && GetDlgItem(page, kZoom)) {
    const Range r = ZoomRange(m);
    if (!ReadEditNumber(page, kZoom, &v) || v < r.min || v > r.max) {
      RangeMessage(page, 10, r);
      return reject(kZoom);
    }
    // The checked number is stored again, so the block holds exactly what the edit shows when the
    // page is left.
    b.nScale = static_cast<SHORT>(v);
  }
  // A hidden copies edit is not checked, as the user would have no way to correct it.
  if (GetDlgItem(page, kCopies) && IsWindowVisible(GetDlgItem(page, kCopies))) {
    const Range r = CopiesRange(m);
    if (!ReadEditNumber(page, kCopies, &v) || v < r.min || v > r.max) {
      RangeMessage(page, 11, r);
      return reject(kCopies);
    }
    b.nCopies = static_cast<WORD>(v);
  }
  // IsWindowVisible gives FALSE for a null window, so a page without this combo skips the test
  // too.
  if (IsWindowVisible(GetDlgItem(page, kStoreJob)) && !SelectedComboValue(page, kStoreJob, &v)) return reject(0);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

// The per-tray Paper Setting button takes the width its text needs from the paper-type control beside it
// (the combo, or the Auto Paper Setting button that replaces it), which keeps the rest.
void FitPaperSettingButton(HWND page) {
  // The page itself is not shown yet: each control's own style says whether it shows.
  auto shown = [](HWND c) { return c && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE); };
  // Without a visible button there is nothing to fit, and the control beside it keeps its full
  // width.
  HWND button = GetDlgItem(page, kPaperSetting);
  if (!shown(button)) return;
  HWND left = nullptr;
  // If both controls were visible, the later one, kAutoPaper, would be taken.
  for (int id : {kMedia, kAutoPaper})
    if (HWND c = GetDlgItem(page, id); shown(c)) left = c;
  RECT own{}, room{0, 0, 4, 0};
  GetWindowRect(button, &own);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&own), 2);
  // Turns the 4 dialog units in the rectangle into pixels for the page's font. The button gets
  // that much on each side of its text, and half of it becomes the gap to its neighbour.
  MapDialogRect(page, &room);
  WCHAR text[kDisplayStringChars] = {};
  GetWindowTextW(button, text, kDisplayStringChars);
  const int wanted = TextWidth(button, text) + 2 * room.right;
  if (wanted <= own.right - own.left) return;
  RECT other{};
  // The right edge stays and the button grows to the left. For a button from 200 to 250 that needs
  // 80 pixels the new edge is 170. With a neighbour from 100 to 195 the midpoint is 147, so 170
  // stands; with a room of 6 the neighbour becomes 170 - 3 - 100 = 67 wide.
  int leftEdge = own.right - wanted;
  if (left) {
    GetWindowRect(left, &other);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&other), 2);
    // The paper type keeps at least half its width.
    leftEdge = std::max<int>(leftEdge, other.left + (other.right - other.left) / 2);
    SetWindowPos(left, nullptr, 0, 0, leftEdge - room.right / 2 - other.left, other.bottom - other.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(button, nullptr, leftEdge, own.top, own.right - leftEdge, own.bottom - own.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnInitDialog(HWND page, const SheetContext *ctx) {
  const ModelInfo *m = PageModel();
  const OEMDEV &b = *GetWorkOEMDev(ctx);
  const Range zoom = ZoomRange(m), copies = CopiesRange(m);
  // The edit accepts as many characters as the longer limit has digits: 25 to 400 gives 3.
  SendDlgItemMessageW(page, kZoom, EM_LIMITTEXT, WPARAM(std::max(Digits(zoom.min), Digits(zoom.max))), 0);
  SendDlgItemMessageW(page, kZoomSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, kZoom)), 0);
  // The same choice of minimum as in OnZoomMode, so the spin control starts with the range of the
  // stored mode.
  SetSpinRange(page, kZoomSpin, b.bScaleAuto ? 1 : zoom.min, zoom.max);
  WCHAR group[kDisplayStringChars] = {};
  // The caption itself is the pattern for the two limits: it is read, filled in and written back.
  GetDlgItemTextW(page, kZoomGroup, group, kDisplayStringChars);
  SetDlgItemTextW(page, kZoomGroup, qv::format_or_verbatim(group, {int(zoom.min), int(zoom.max)}).c_str());
  SetDlgItemTextW(page, kPercent, u"%");
  SendDlgItemMessageW(page, kCopies, EM_LIMITTEXT, WPARAM(std::max(Digits(copies.min), Digits(copies.max))), 0);
  SendDlgItemMessageW(page, kCopiesSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, kCopies)), 0);
  SetSpinRange(page, kCopiesSpin, copies.min, copies.max);
  // Used when the page's strings have no row whose key starts with "CopiesRange"; if several
  // match, the last one wins. Limits of 1 and 9999 give "[1...9999]".
  std::u16string format = u"[%d...%d]";
  for (const DisplayStringRow *row = PageDisplayStrings(kBasicsPageId); !EndsDisplayStringTable(*row); ++row)
    if (row->anControlId[0] == -1 && std::strncmp(row->szKey, "CopiesRange", 11) == 0 && row->szText[0])
      format = row->szText;
  SetDlgItemTextW(page, kCopiesRange, qv::format_or_verbatim(format, {int(copies.min), int(copies.max)}).c_str());
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
  HideUnavailable(page, ctx, kBasicsPageId,
                  {1193, 1195, 1194, 1196, 2242, 1145, 1018, 1287, 1108, 2504, 2170, 1140, 1136, 1138, 1285, 1111,
                   1203, 1014});
  for (int id : {1898, 1005, 1003, 3051, 1108}) ShowAvailable(page, id, IsPageControlAvailable(ctx, kBasicsPageId, id));
  ShowDlgItem(page, 2500, FALSE);
  ShowDlgItem(page, 2600, FALSE);
  // Must follow the steps that show and hide controls, because it reads their visible style to
  // decide which neighbour gives up width.
  FitPaperSettingButton(page);
}

INT_PTR OnDrawItem(HWND page, const DRAWITEMSTRUCT *item) {
  const ModelInfo *m = PageModel();
  switch (item->CtlID) {
    case kPaper: case kOutPaper: DrawOptionComboItem(item, PaperRows(page, int(item->CtlID))); return 1;
    case kTray: DrawOptionComboItem(item, m ? m->pInTray : nullptr); return 1;
    case kMedia: DrawOptionComboItem(item, m ? m->pMediaType : nullptr); return 1;
    case kStoreJob: {
      // The output method's picture by its value; a restricted row carries the overlay.
      static constexpr UINT kPictures[][2] = {{767, 768}, {771, 772}, {773, 774}, {769, 770}, {777, 778}};
      const LONG value = LONG(item->itemData);
      // Values 1 to 4 pick their own pair and anything else takes the first: value 3 gives 769 and
      // 770, value 7 gives 767 and 768.
      const auto &pair = kPictures[value >= 1 && value <= 4 ? value : 0];
      bool restricted = false;
      ForEachOptionRow(m ? m->pOutputMethod : nullptr, [&](const OptionItemHead &head, const WCHAR *) {
        if (head.nValue == value && head.bConflict) restricted = true;
      });
      DrawPictureComboItem(item, ComboPicture{pair[0], pair[1], 0, restricted});
      return 1;
    }
    case 1211: {
      const bool portrait = Block(page).nOrientation == 1;
      DrawPagePicture(item, portrait ? 192 : 408, portrait ? 193 : 409, 0);
      return 1;
    }
    case 1141: DrawPagePicture(item, 431, 432, 0); return 1;
    case 1203: DrawPagePicture(item, Block(page).bCollate ? 194 : 196, Block(page).bCollate ? 195 : 197, 0); return 1;
    case 1145: DrawPagePicture(item, Block(page).bJobOffset ? 6073 : 6075, Block(page).bJobOffset ? 6074 : 6076, 0); return 1;
  }
  return 0;
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kPortrait:
    case kLandscape:
      return code == BN_CLICKED ? OnOrientation(page) : 0;
    case kPaper:
    case kOutPaper:
      return code == CBN_SELENDOK ? OnPaper(page, id) : 0;
    case kTray: {
      if (code != CBN_SELENDOK) return 0;
      // The chosen tray's paper type is shown at once; a refused tray takes the paper type back with it.
      const LONG oldMedia = b.nMediaType;
      // The old paper type has to be copied before the cycle starts, since its reader calls
      // TakeTrayPaperType, which overwrites the block's type.
      return RunChangeCycle(page, kTray,
                            {Field(b.nDefaultSource),
                             [page] {
                               LONG v = 0;
                               if (!SelectedComboValue(page, kTray, &v)) return false;
                               Block(page).nDefaultSource = static_cast<SHORT>(v);
                               SetHostItemSelByValue(GetSheetContext(page), DMPUB_DEFSOURCE, ULONG_PTR(v));
                               TakeTrayPaperType(page);
                               return true;
                             },
                             [page, oldMedia] {
                               SelectComboValue(page, kTray, Block(page).nDefaultSource);
                               // The cycle was given only the tray field to restore, so the paper
                               // type is put back here.
                               if (TrayKeepsPaperType(PageModel())) SetMediaType(page, oldMedia);
                             },
                             [page] {
                               if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page)))
                                 dm->dmDefaultSource = Block(page).nDefaultSource;
                               // Taken once more after the change was accepted, so the type
                               // belongs to the tray that now stands in the block.
                               TakeTrayPaperType(page);
                             },
                             [page] { ControlStates(page); }});
    }
    case kMedia:
      // A model with detailed media does not handle this combo here.
      if (code != CBN_SELENDOK || (PageModel() && PageModel()->MediaTypeDetail)) return 0;
      return RunChangeCycle(page, kMedia,
                            {Field(b.nMediaType),
                             [page] {
                               OEMDEV &w = Block(page);
                               LONG v = 0;
                               if (!SelectedComboValue(page, kMedia, &v)) return false;
                               const LONG old = w.nMediaType;
                               w.nMediaType = static_cast<decltype(w.nMediaType)>(v);
                               // Stored before the transparency question, which gets its media
                               // through GetTrayMediaType. If the user says no, the record is
                               // written a second time so that it goes back together with the
                               // block and the combo.
                               StoreTrayPaperType(w);
                               if (v != old && !OhpRuleAllows(page)) {
                                 w.nMediaType = static_cast<decltype(w.nMediaType)>(old);
                                 StoreTrayPaperType(w);
                                 SelectComboValue(page, kMedia, old);
                                 return false;
                               }
                               SetHostItemSelByValue(GetSheetContext(page), DMPUB_MEDIATYPE, ULONG_PTR(v));
                               return true;
                             },
                             [page] { SelectComboValue(page, kMedia, Block(page).nMediaType); },
                             [page] {
                               if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page)))
                                 dm->dmMediaType = DWORD(Block(page).nMediaType);
                               // Writes the record again from the block, so it holds the type that
                               // was finally accepted.
                               StoreTrayPaperType(Block(page));
                             },
                             [page] { ControlStates(page); }});
    case kCopies:
      return code == EN_CHANGE ? OnCopies(page) : (code == EN_KILLFOCUS ? 1 : 0);
    case kZoom:
      if (code == EN_CHANGE) return OnZoom(page);
      if (code == EN_KILLFOCUS) {
        // The range is not checked here but in Validate; this only lets the constraint pass see
        // the finished number instead of each typed digit.
        if (RunPageConstraints(page, kZoom) == kConstraintDeclined) {
          FocusDlgItem(page, kZoom);
          RejectPageChange(page);
        }
        ControlStates(page);
        return 1;
      }
      return 0;
    case kZoomAuto:
      return code == BN_CLICKED ? OnZoomMode(page) : 0;
    case kZoomManual:
      if (code != BN_CLICKED) return 0;
      // Asked before the cycle begins, so a no leaves the stored zoom mode as it was.
      if (IsDlgButtonChecked(page, kZoomManual) == BST_CHECKED && !BookletAllowsManualZoom(page)) return 1;
      return OnZoomMode(page);
    case kCollate:
      if (code != BN_CLICKED) return 0;
      return RunChangeCycle(page, kCollate,
                            {Field(b.bCollate),
                             [page] {
                               OEMDEV &w = Block(page);
                               const BYTE old = w.bCollate;
                               w.bCollate = IsDlgButtonChecked(page, kCollate) == BST_CHECKED;
                               // The new state is already in the block when the rule is asked, so
                               // a no has to restore both the field and the check mark.
                               if (w.bCollate != old && !OhpRuleAllows(page)) {
                                 w.bCollate = old;
                                 ShowCheck(page, kCollate, old);
                                 return false;
                               }
                               const SheetContext *ctx = GetSheetContext(page);
                               if (IsPluginHost(ctx))
                                 if (DEVMODEW *dm = GetSheetDevMode(ctx)) dm->dmCollate = w.bCollate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
                               SetHostCollateChecked(ctx, 0, w.bCollate);
                               return true;
                             },
                             [page] { ShowCheck(page, kCollate, Block(page).bCollate); },
                             {},
                             [page] {
                               ControlStates(page);
                               // This picture is drawn from the stored collate state, so it has to
                               // be repainted when that state changes.
                               InvalidateRect(GetDlgItem(page, 1203), nullptr, TRUE);
                             }});
    case kDivide: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bJobOffset)) : 0;
    case kOption1: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bPaperOption1)) : 0;
    case kOption2: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bPaperOption2)) : 0;
    case kStoreJob: return code == CBN_SELENDOK ? OnStoreJob(page) : 0;
    case kDefault: return code == BN_CLICKED ? OnDefault(page) : 0;
    case 1285:
      if (code == BN_CLICKED && OpenSubDialog(page, kUserSettingTemplate) == 1) NotifyDialogAccepted(page);
      return 1;
    case kAuthenticationButton: {
      if (code != BN_CLICKED) return 1;
      const INT_PTR middle = OpenMiddleServerFromPage(page);
      if (middle == 1) NotifyDialogAccepted(page);
      // Only the answer -1 leads on to the department dialog; 1 counts as accepted and anything
      // else ends the click.
      if (middle == -1 && OpenSubDialog(page, kAuthDepartmentTemplate) == 1) NotifyDialogAccepted(page);
      return 1;
    }
    case kAutoPaper:
      if (code == BN_CLICKED && OpenSubDialog(page, kAutoTrayPaperTemplate) == 1) {
        NotifyDialogAccepted(page);
        FillAndShow(page);
        RunPageConstraints(page, 0);
      }
      return 1;
    case kPaperSetting: {
      if (code != BN_CLICKED) return 1;
      // The dialog starts from the paper type the page shows for the tray.
      StoreTrayPaperType(b);
      if (OpenSubDialog(page, kPaperSettingTemplate) != 1) return 1;
      // The tray's record is the dialog's side of the exchange, so the type is taken from it
      // before FillAndShow selects the block's type in the combo.
      TakeTrayPaperType(page);
      NotifyDialogAccepted(page);
      FillAndShow(page);
      RunPageConstraints(page, 0);
      return 1;
    }
  }
  return 0;
}

}  // namespace

void DocPaper1_UpdateStates(HWND window) { ControlStates(window); }

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocPaper1Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // One static table serves all sheets, so its callbacks hold no page data of their own and find
  // it through the window they are given.
  static const DocumentPage kPage = {
      kBasicsPageId, kHelpContext, OnInitDialog, [](HWND page) { SheetEnterFlags().erase(GetParent(page)); },
      [](UINT id) -> UINT {
        if (id == UINT(kPaper) || id == UINT(kMedia) || id == UINT(kTray) || id == UINT(kOutPaper)) return 16;
        return id == UINT(kStoreJob) ? 32 : 0;
      },
      OnDrawItem, OnCommand,
      [](HWND page) {
        // The pass may change the block, so it runs before the controls are filled from it.
        RunPageConstraints(page, 0);
        FillAndShow(page);
      },
      Validate, 0, 0, false, UpdatePaperSizes};
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}

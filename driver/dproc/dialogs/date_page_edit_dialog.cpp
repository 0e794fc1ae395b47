/*
 * Edits the date/time and page-number stamp settings of the work OEMDEV block in one of two forms,
 * full or short, chosen by the model. DateTimePageEditDlgProc picks a SettingDialog description
 * and passes it with the message to SettingDialogProc; the description carries Fill, Command,
 * Accept, TakeDefaults and the owner-draw functions as hooks. Fill loads the shared option rows,
 * then shows the block's values. Command passes the two main check boxes, the colours and the
 * start numbers through the constraint rules as they change, while the position and page lists
 * reach the block only in Accept. Refresh recomputes which controls are usable from the block, so
 * a change has to be stored before it runs.
 */
#include "date_page_edit_dialog.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "constraint_engine.h"
#include "constraint_table.h"
#include "copy_protect_lists.h"
#include "date_time_format_dialog.h"
#include "dialog_functions.h"
#include "message_texts.h"
#include "mono_driver.h"
#include "option_rows.h"
#include "page_number_start_dialog.h"
#include "setting_dialog.h"

namespace {

// Both forms share these ids. kCovers is the cover list in the full form and the skip list in the
// short one; kStartNum and kStartPreview are alternatives, of which the full form hides one.
constexpr int kDateCheck = 2237, kDateLabel = 2058, kDatePreview = 2059, kDateEdit = 2060, kDatePagesLabel = 1041,
              kDatePages = 2238, kDateColorLabel = 2063, kDateColor = 2064, kDatePosLabel = 2065, kDatePos = 2066,
              kPageCheck = 2239, kStartPage = 2240, kStartPageSpin = 1376, kStartNum = 2241, kStartNumSpin = 1378,
              kStartPreviewLabel = 2548, kStartPreview = 2549, kStartEdit = 2550, kCoverCheck = 2077,
              kCovers = 1051, kNumColorLabel = 2079, kNumColor = 2080, kNumPosLabel = 2081, kNumPos = 2082;
constexpr int kPageDateCheck = 2113, kPagePageCheck = 2114;  // the opening page's check boxes, as the rules name them
constexpr DWORD kFlagRuleText = 1u << 7;  // the constraint engine wrote the edit's text

// The prefix must be a string literal, because it is joined to the colour name by literal
// concatenation: "DPE_DateTime" gives "DPE_DateTimeBlack". The numbers are the values stored in
// the block and also select the swatch in DrawStampColorItem.
#define COLOR_ROWS(prefix)                                                                                    \
  {prefix "Black", 1, u"Black"}, {prefix "Red", 2, u"Red"}, {prefix "Green", 3, u"Green"},                    \
      {prefix "Blue", 4, u"Blue"}, {prefix "Yellow", 5, u"Yellow"}, {prefix "Magenta", 6, u"Magenta"},        \
      {prefix "Cyan", 7, u"Cyan"}
// Values run row by row from 1 at the top left to 9 at the bottom right. DrawPositionItem computes
// the picture cell from them, so renumbering a row would change its picture as well as the stored
// setting.
#define POSITION_ROWS(prefix)                                                                                 \
  {prefix "TopLeft", 1, u"Top Left"}, {prefix "Top", 2, u"Top"}, {prefix "TopRight", 3, u"Top Right"},        \
      {prefix "Left", 4, u"Left"}, {prefix "Center", 5, u"Center"}, {prefix "Right", 6, u"Right"},            \
      {prefix "BottomLeft", 7, u"Bottom Left"}, {prefix "Bottom", 8, u"Bottom"},                               \
      {prefix "BottomRight", 9, u"Bottom Right"}

constexpr OptionRowSpec kDatePageRows[] = {{"DPE_DateTimeAllPages", 1, u"All Pages"},
                                           {"DPE_DateTime1stPageOnly", 2, u"First Page Only"}};
constexpr OptionRowSpec kDateColorRows[] = {COLOR_ROWS("DPE_DateTime")};
constexpr OptionRowSpec kDatePosRows[] = {POSITION_ROWS("DPE_DateTime")};
constexpr OptionRowSpec kCoverRows[] = {{"DPE_PageNumPrintFBCover", 1, u"Front and Back Covers"},
                                        {"DPE_PageNumPrintBCover", 2, u"Back Cover"}};
// These rows are stored in the same field as kCoverRows, nPN_PrintCover, so a value has meaning
// only together with the form: 1 is "Front and Back Covers" in the full form and "First Page" in
// the short one. Only this list has a 0 row.
constexpr OptionRowSpec kSkipRows[] = {{"DPE_PageNumSkipNoPages", 0, u"None"},
                                       {"DPE_PageNumSkip1st", 1, u"First Page"},
                                       {"DPE_PageNumSkip1stLast", 2, u"First and Last Pages"}};
constexpr OptionRowSpec kNumColorRows[] = {COLOR_ROWS("DPE_PageNum")};
constexpr OptionRowSpec kNumPosRows[] = {POSITION_ROWS("DPE_PageNum")};

// Each array has one element more than its spec table, and the rows are handed to FillOptionCombo
// without a count. They have static storage because list items refer to OptionItem rows while the
// dialog is open.
OptionItem g_datePages[std::size(kDatePageRows) + 1], g_dateColors[std::size(kDateColorRows) + 1],
    g_datePos[std::size(kDatePosRows) + 1], g_covers[std::size(kCoverRows) + 1], g_skips[std::size(kSkipRows) + 1],
    g_numColors[std::size(kNumColorRows) + 1], g_numPos[std::size(kNumPosRows) + 1];

// Builds the rows once per process, and a second thread arriving meanwhile waits until they are
// complete. The rows are built before LoadOptionRowTexts, which is given the finished arrays
// together with the name of each list.
void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_datePages, kDatePageRows, std::size(kDatePageRows));
    BuildOptionRows(g_dateColors, kDateColorRows, std::size(kDateColorRows));
    BuildOptionRows(g_datePos, kDatePosRows, std::size(kDatePosRows));
    BuildOptionRows(g_covers, kCoverRows, std::size(kCoverRows));
    BuildOptionRows(g_skips, kSkipRows, std::size(kSkipRows));
    BuildOptionRows(g_numColors, kNumColorRows, std::size(kNumColorRows));
    BuildOptionRows(g_numPos, kNumPosRows, std::size(kNumPosRows));
    LoadOptionRowTexts({{"DPE_DateTimePagetoPrint", g_datePages}, {"DPE_DateTimeColor", g_dateColors},
                        {"DPE_DateTimePosition", g_datePos}, {"DPE_PageNumPrintCover", g_covers},
                        {"DPE_PageNumSkipPages", g_skips}, {"DPE_PageNumColor", g_numColors},
                        {"DPE_PageNumPosition", g_numPos}});
  });
}

// The model's two form switches ("TYPE%d", 1 without the key).
int DialogType() {
  // A missing model and a zero type both count as 1, the full form. Any value other than 1 leads
  // to the short template.
  const ModelInfo *m = PageModel();
  return m && m->DateTimePage_DlgType ? int(m->DateTimePage_DlgType) : 1;
}
int PageNumberType() {
  const ModelInfo *m = PageModel();
  return m && m->PageNumberType ? int(m->PageNumberType) : 1;
}
bool FullForm() { return DialogType() == 1; }
// The full form edits the start number through the page-number start dialog when the model says so.
bool StartNumberApart() { return FullForm() && PageNumberType() == 2; }
// Has to name the same template that Description chooses, since Offer looks up restrictions by
// template and control id.
int TemplateId() { return FullForm() ? kDatePageEditTemplate : kDatePageEditShortTemplate; }

struct Limits {
  LONG minimum, maximum;
};
// Index 0 holds the start page's limits and index 1 the start number's. A maximum of 0 or less
// discards the model's pair, its minimum included: type 2 then gets 1 to 9999, other types 1 to
// 99999.
Limits ModelLimits(int which) {
  const ModelInfo *m = PageModel();
  const LONG top = DialogType() == 2 ? 9999 : 99999;
  if (!m || m->dialogLimits[which].nMaximum <= 0) return {1, top};
  return {m->dialogLimits[which].nMinimum, m->dialogLimits[which].nMaximum};
}
Limits StartPageLimits() { return ModelLimits(0); }
Limits StartNumLimits() { return ModelLimits(1); }

// Makes a field accessor from an offset inside the DateTimePageNo part of the block. The accessor
// points into b, so it must not outlive the block.
BlockField F(OEMDEV &b, size_t offset, int width) {
  return {reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, DateTimePageNo) + offset, width};
}
// Expects a local OEMDEV reference called b where it is used. Offset and width both come from the
// member's declaration, so they follow a change of its type.
#define FIELD(name) F(b, offsetof(OEMDevDateTimePageNo, name), int(sizeof(OEMDevDateTimePageNo::name)))

struct ComboField {
  int combo;
  size_t offset;
  int width;
  bool fullOnly;
};
// Accept addresses these entries by index: 0 to 2 are the date lists, 3 is the cover or skip list,
// 4 and 5 are the number's colour and position. Reordering the table would break its choice of
// which lists to store for each form.
constexpr ComboField kCombos[] = {
    {kDatePages, offsetof(OEMDevDateTimePageNo, nDT_PagetoPrint), 2, false},
    {kDateColor, offsetof(OEMDevDateTimePageNo, nDT_Color), 2, true},
    {kDatePos, offsetof(OEMDevDateTimePageNo, nDT_Position), 2, true},
    {kCovers, offsetof(OEMDevDateTimePageNo, nPN_PrintCover), 2, false},
    {kNumColor, offsetof(OEMDevDateTimePageNo, nPN_PrintNumColor), 2, true},
    {kNumPos, offsetof(OEMDevDateTimePageNo, nPN_PrintNumPos), 2, true},
};
BlockField ComboOf(OEMDEV &b, const ComboField &c) { return F(b, c.offset, c.width); }

// Counts decimal digits for the edits' text limit: 99999 is divided down to 9 in four steps and
// gives 5. Any value below 10 gives 1.
int Digits(LONG v) {
  int n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

// Fails on an empty or non-numeric text as well as on a number outside the limits, and then leaves
// *value untouched, so a caller can keep what it had.
bool ReadNumber(HWND dialog, int id, Limits l, LONG *value) {
  BOOL ok = FALSE;
  const LONG v = LONG(INT(GetDlgItemInt(dialog, id, &ok, TRUE)));
  if (!ok || v < l.minimum || v > l.maximum) return false;
  *value = v;
  return true;
}

// The date preview: the date row's text without its enclosing characters, a blank and, with the time, the
// time row's text; nothing unless both rows are found.
void ShowDatePreview(HWND dialog, OEMDEV &b) {
  // The format is copied out of the block into a local structure, so the preview only reads the
  // settings and cannot alter them.
  OEMDevTimeFormat f{};
  std::memcpy(&f, reinterpret_cast<const BYTE *>(&b) + offsetof(OEMDEV, DPE_DateTime), sizeof f);
  const OptionItem *date = FindFormatRow(DateFormatRows(), f.wDateFormat);
  const OptionItem *time = FindFormatRow(TimeFormatRows(), f.wTimeFormat);
  const std::u16string text = date && time ? DateTimePreviewText(date->szText, time->szText, f.bTimeFormat != 0) : u"";
  SetDlgItemTextW(dialog, kDatePreview, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// A control usable when its parent box is checked and the rules leave it; its label follows.
bool Offer(HWND dialog, int id, bool parent, std::initializer_list<int> followers) {
  // Returns the state it set, which lets Refresh make the cover list depend on the cover check
  // box. It knows nothing of read-only settings or mono drivers; Refresh applies those afterwards.
  const bool on = parent && !IsControlRestricted(TemplateId(), id);
  EnableShownControl(dialog, id, on);
  for (int f : followers) EnableShownControl(dialog, f, on);
  return on;
}

// Order matters here: the Offer calls may enable controls, and the two loops at the end only
// disable. Run earlier, the loops would be undone by Offer.
void Refresh(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const bool full = FullForm();
  if (full) ShowDatePreview(dialog, b);
  // The states come from the block and not from the check boxes, so a change the rules refused
  // leaves the dependent controls as they were.
  const bool date = FIELD(bDateTime).get() != 0, page = FIELD(bPageNo).get() != 0;
  if (full) {
    Offer(dialog, kDatePreview, date, {kDateLabel});
    Offer(dialog, kDateEdit, date, {});
    Offer(dialog, kDateColor, date, {kDateColorLabel});
    Offer(dialog, kDatePos, date, {kDatePosLabel});
  }
  Offer(dialog, kDatePages, date, {kDatePagesLabel});
  Offer(dialog, kStartPage, page, {1604, kStartPageSpin, 1390});
  // With the start number edited apart, the preview and its button take the place of the edit, its
  // spin control and its two texts.
  if (!StartNumberApart()) Offer(dialog, kStartNum, page, {1606, kStartNumSpin, 1392});
  else Offer(dialog, kStartPreview, page, {kStartPreviewLabel, kStartEdit});
  if (full) {
    const bool cover = Offer(dialog, kCoverCheck, page, {});
    // The cover list needs both conditions: a usable check box and a tick in it. The tick is read
    // from the screen because the block's bPN_PrintCoverCK is written only in Accept.
    EnableShownControl(dialog, kCovers, cover && IsDlgButtonChecked(dialog, kCoverCheck) == BST_CHECKED);
    Offer(dialog, kNumColor, page, {kNumColorLabel});
    Offer(dialog, kNumPos, page, {kNumPosLabel});
  } else {
    Offer(dialog, kCovers, page, {2573});
  }
  // The list covers the controls of both templates, so an id may have no window in the current
  // form; the GetDlgItem test skips those.
  if (!IsSettingsEditable(ctx))
    for (int id : {1703, 2237, 2058, 2059, 1041, 2238, 2063, 2064, 2065, 2066, 1704, 2239, 1604, 2240, 1376, 1390,
                   1606, 2241, 1378, 1392, 2077, 1051, 2079, 2080, 2081, 2082, 1032})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  // A mono driver has no use for a stamp colour, so both colour lists and their labels stay
  // disabled whatever Offer decided.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : {kDateColorLabel, kDateColor, kNumColorLabel, kNumColor})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// Copies the block to the screen and changes no enabled states, which is why Fill calls Refresh
// after it.
void ShowFields(HWND dialog, OEMDEV &b) {
  CheckDlgButton(dialog, kDateCheck, FIELD(bDateTime).get() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPageCheck, FIELD(bPageNo).get() ? BST_CHECKED : BST_UNCHECKED);
  for (const ComboField &c : kCombos) SelectOptionValue(dialog, c.combo, ComboOf(b, c).get());
  SetDlgItemInt(dialog, kStartPage, UINT(FIELD(nPN_StartPage).get()), TRUE);
  SetDlgItemInt(dialog, kStartNum, UINT(FIELD(nPN_StartNum).get()), TRUE);
  if (FullForm()) CheckDlgButton(dialog, kCoverCheck, FIELD(bPN_PrintCoverCK).get() ? BST_CHECKED : BST_UNCHECKED);
  if (StartNumberApart()) WritePageNumberPreview(dialog, kStartPreview, b);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  Load();
  const Limits page = StartPageLimits(), number = StartNumLimits();
  SendDlgItemMessageW(dialog, kStartPage, EM_LIMITTEXT, WPARAM(Digits(page.maximum)), 0);
  // The 32-bit range message is needed because the older UDM_SETRANGE takes 16-bit limits and
  // cannot carry a maximum such as 99999.
  SendDlgItemMessageW(dialog, kStartPageSpin, UDM_SETRANGE32, WPARAM(page.minimum), LPARAM(page.maximum));
  SendDlgItemMessageW(dialog, kStartNum, EM_LIMITTEXT, WPARAM(Digits(number.maximum)), 0);
  SendDlgItemMessageW(dialog, kStartNumSpin, UDM_SETRANGE32, WPARAM(number.minimum), LPARAM(number.maximum));
  FillOptionCombo(dialog, kDatePages, g_datePages);
  FillOptionCombo(dialog, kDateColor, g_dateColors);
  FillOptionCombo(dialog, kDatePos, g_datePos);
  // The rows must match the form before ShowFields selects the stored value, as both lists share
  // the combo and the field.
  FillOptionCombo(dialog, kCovers, DialogType() == 1 ? g_covers : g_skips);
  FillOptionCombo(dialog, kNumColor, g_numColors);
  FillOptionCombo(dialog, kNumPos, g_numPos);
  ShowFields(dialog, *b);
  Refresh(dialog, ctx, *b);
  if (FullForm()) {
    // The array not matching the current mode is hidden: the typed controls when the number is
    // edited apart, otherwise the preview controls. The 0 pads kApart to four elements so that
    // both arrays have one type in the conditional expression, and the loop skips it.
    constexpr int kTyped[] = {1606, kStartNum, kStartNumSpin, 1392},
                  kApart[] = {kStartPreviewLabel, kStartPreview, kStartEdit, 0};
    for (int id : StartNumberApart() ? kTyped : kApart)
      if (id) ShowDlgItem(dialog, id, FALSE);
  }
}

// An edit's start number while typing: stored when it is a number within the limits; the rules run unless
// they wrote the text themselves, and a refusal puts the kept value back.
void OnNumberEdit(HWND dialog, const SheetContext *ctx, int id, BlockField field, Limits l) {
  KeepNumericChars(dialog, id, false, false);
  // Read before the new number is stored, since this is the value a refusal restores.
  const LONG kept = field.get();
  LONG v = 0;
  // A half-typed or emptied edit leaves the block at its last valid number. With limits 1 to
  // 99999, clearing "12" and typing "0" stores nothing, and the final check is left to Accept.
  if (ReadNumber(dialog, id, l, &v)) field.set(v);
  // The flag is good for one notification. The number has been stored by now, so text written by
  // the rules still reaches the block, but the rules are not started again by their own output.
  if (const DWORD flags = DialogFlags(ctx); flags & kFlagRuleText) {
    SetDialogFlags(ctx, flags & ~kFlagRuleText);
    return;
  }
  const int r = RunDialogConstraints(dialog, id);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    // The block is restored before the text, because writing the text raises another EN_CHANGE,
    // and a handler run by it should already find the kept value.
    field.set(kept);
    SetDlgItemInt(dialog, id, UINT(kept), TRUE);
  }
  RefreshDialogHint(dialog);
}

// Returns -1 for ids it does not handle, 0 without a work block and TRUE otherwise. Notifications
// of no interest return early; completed changes break out of the switch to reach Refresh.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *bp = GetWorkOEMDev(ctx);
  if (!bp) return 0;
  OEMDEV &b = *bp;
  switch (id) {
    case kDateCheck:
    case kPageCheck: {
      if (code != BN_CLICKED) return TRUE;
      const BlockField f = id == kDateCheck ? FIELD(bDateTime) : FIELD(bPageNo);
      // The rules know these switches by the opening page's ids, so those are passed and not the
      // ids clicked here. The callback sets the box from the field, which shows the value actually
      // kept.
      RunDialogChange(dialog, id == kDateCheck ? kPageDateCheck : kPagePageCheck, f,
                      IsDlgButtonChecked(dialog, id) == BST_CHECKED,
                      [&] { CheckDlgButton(dialog, id, f.get() ? BST_CHECKED : BST_UNCHECKED); });
      break;
    }
    case kDateColor:
    case kNumColor: {
      // CBN_SELENDOK arrives only when the user settles on a row, so the rules do not run for a
      // selection that is cancelled.
      if (code != CBN_SELENDOK) return TRUE;
      const BlockField f = id == kDateColor ? FIELD(nDT_Color) : FIELD(nPN_PrintNumColor);
      if (const OptionItem *row = SelectedOptionRow(dialog, id))
        RunDialogChange(dialog, id, f, row->head.nValue, [&] { SelectOptionValue(dialog, id, f.get()); });
      break;
    }
    case kStartPage:
      if (code != EN_CHANGE) return TRUE;
      OnNumberEdit(dialog, ctx, id, FIELD(nPN_StartPage), StartPageLimits());
      break;
    case kStartNum:
      if (code != EN_CHANGE) return TRUE;
      // The typed number counts only where the edit is the way to enter it: page-number type 1, or
      // the short form of type 2. Elsewhere a change of the edit's text must not overwrite the
      // field.
      if (PageNumberType() == 1 || DialogType() == 2)
        OnNumberEdit(dialog, ctx, id, FIELD(nPN_StartNum), StartNumLimits());
      break;
    case kCoverCheck:
      if (code != BN_CLICKED) return TRUE;
      // Only the list's current row is stored here, and only if there is one; the tick itself
      // waits for Accept. The Refresh that follows enables or disables the list.
      if (const OptionItem *row = SelectedOptionRow(dialog, kCovers)) FIELD(nPN_PrintCover).set(row->head.nValue);
      break;
    case kDateEdit:
      if (code != BN_CLICKED) return TRUE;
      // The opener must be recorded before the format dialog starts. After OK the Refresh below
      // redraws the date preview; on cancel nothing is refreshed.
      SetDateTimeFormatOpener(ctx, kOpenedForDatePage);
      if (OpenDialogOver(dialog, kDateTimeFormatTemplate, DateTimeFormatDlgProc) != IDOK)
        return TRUE;
      break;
    case kStartEdit: {
      if (code != BN_CLICKED) return TRUE;
      const Limits l = StartNumLimits();
      // The limits are set before the start dialog opens, so that they are in place while it runs.
      SetPageNumStartLimits(l.minimum, l.maximum);
      if (OpenDialogOver(dialog, kPageNumStartTemplate, PageNumStartNumDlgProc) != IDOK)
        return TRUE;
      // After OK the rules run with control id 0, since no single edit here caused the change. The
      // start page and the preview are then rewritten from the block to show its current values.
      RunDialogConstraints(dialog, 0);
      SetDlgItemInt(dialog, kStartPage, UINT(FIELD(nPN_StartPage).get()), TRUE);
      if (StartNumberApart()) WritePageNumberPreview(dialog, kStartPreview, b);
      break;
    }
    default: return -1;
  }
  Refresh(dialog, ctx, b);
  return TRUE;
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The cast is needed because F takes a non-const block; the defaults are only read through it.
  OEMDEV &from = const_cast<OEMDEV &>(d);
  auto copy = [&](size_t offset, int width) { F(w, offset, width).set(F(from, offset, width).get()); };
#define COPY(name) copy(offsetof(OEMDevDateTimePageNo, name), int(sizeof(OEMDevDateTimePageNo::name)))
  COPY(bDateTime);
  COPY(nDT_PagetoPrint);
  COPY(nDT_Color);
  COPY(nDT_Position);
  COPY(bPageNo);
  COPY(nPN_StartPage);
  // When the number is edited in its own dialog, restoring defaults leaves the current start
  // number alone. The date and time format is not among the copied fields either.
  if (!StartNumberApart()) COPY(nPN_StartNum);
  COPY(bPN_PrintCoverCK);
  COPY(nPN_PrintCover);
  COPY(nPN_PrintNumColor);
  COPY(nPN_PrintNumPos);
#undef COPY
}

// A list without a selection moves the focus to itself and returns false, which makes Accept
// refuse and leave the field unchanged.
bool StoreCombo(HWND dialog, OEMDEV &b, const ComboField &c) {
  const OptionItem *row = SelectedOptionRow(dialog, c.combo);
  if (!row) {
    FocusDialogControl(dialog, c.combo);
    return false;
  }
  ComboOf(b, c).set(row->head.nValue);
  return true;
}

// Checks and stores in one pass, so when a later control is refused the earlier fields have
// already been written to the work block. Returning false reports the refusal, after the focus has
// moved to the control concerned.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *bp = GetWorkOEMDev(ctx);
  if (!bp) return true;
  OEMDEV &b = *bp;
  const bool full = FullForm();
  FIELD(bDateTime).set(IsDlgButtonChecked(dialog, kDateCheck) == BST_CHECKED);
  if (!StoreCombo(dialog, b, kCombos[0])) return false;
  if (full && (!StoreCombo(dialog, b, kCombos[1]) || !StoreCombo(dialog, b, kCombos[2]))) return false;
  FIELD(bPageNo).set(IsDlgButtonChecked(dialog, kPageCheck) == BST_CHECKED);
  LONG v = 0;
  const Limits page = StartPageLimits(), number = StartNumLimits();
  if (!ReadNumber(dialog, kStartPage, page, &v)) {
    qv::stores::MessageBoxFromSlots(dialog, 1, 2, 97, MB_OK | MB_ICONWARNING, UINT(page.minimum), UINT(page.maximum));
    FocusDialogControl(dialog, kStartPage);
    return false;
  }
  FIELD(nPN_StartPage).set(v);
  // The typed start number is checked only when the edit is in use. With the number edited apart
  // the edit is hidden, and a refusal would put the focus on a control the user cannot see.
  if (!StartNumberApart()) {
    if (!ReadNumber(dialog, kStartNum, number, &v)) {
      qv::stores::MessageBoxFromSlots(dialog, 1, 2, 98, MB_OK | MB_ICONWARNING, UINT(number.minimum),
                                      UINT(number.maximum));
      FocusDialogControl(dialog, kStartNum);
      return false;
    }
    FIELD(nPN_StartNum).set(v);
  }
  // The short form has no cover check box, so the flag is stored as 0 there while nPN_PrintCover
  // takes the skip choice.
  FIELD(bPN_PrintCoverCK).set(full && IsDlgButtonChecked(dialog, kCoverCheck) == BST_CHECKED);
  if (!StoreCombo(dialog, b, kCombos[3])) return false;
  // The short form ends here, as the number's colour and position belong to the full form.
  if (DialogType() != 1) return true;
  return StoreCombo(dialog, b, kCombos[4]) && StoreCombo(dialog, b, kCombos[5]);
}

void DrawPositionItem(const DRAWITEMSTRUCT *item) {
  // A pure focus change touches only the focus rectangle; background, picture and text are left as
  // drawn.
  if (item->itemAction == ODA_FOCUS) {
    DrawItemFocusRect(item);
    return;
  }
  FillItemBackground(item);
  // An item id of -1 means the combo has no item to draw, and itemData is then no row pointer. The
  // background is still filled.
  const auto *row = item->itemID == UINT(-1) ? nullptr : reinterpret_cast<const OptionItem *>(item->itemData);
  // The selection field keeps the combo's own height: a cell that does not fit it leaves the text alone.
  if (row && item->rcItem.bottom - item->rcItem.top < 32) DrawIconText(item, 0, row->szText);
  else if (row) DrawBitmapButton(item, 1064, 1065, 2 * (int(row->head.nValue) - 1), row->szText, 32, 32);
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
}

BOOL DrawItem(HWND, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kDateColor: case kNumColor: DrawStampColorItem(item); return TRUE;
    case kDatePos: case kNumPos: DrawPositionItem(item); return TRUE;
    case kDatePages: case kCovers: return DrawOptionRowItem(item);
  }
  return FALSE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kDateColor: case kNumColor: item->itemHeight = 20; return TRUE;
    // The 32 matches the picture size in DrawPositionItem; with a smaller height its rows would
    // fall back to text.
    case kDatePos: case kNumPos: item->itemHeight = 32; return TRUE;
    case kDatePages: case kCovers: item->itemHeight = 16; return TRUE;
  }
  return FALSE;
}

// Pairs control ids with the names of their texts. ShortStrings leaves out the format, colour,
// position and preview controls and adds the skip label 2573.
std::vector<DisplayStringRow> FullStrings() {
  auto row = &DialogStringRow;
  return {row(kDatePageEditTemplate, "Dlg_DateTimePageEdit"), row(2237, "DPE_DateTime"),
          row(2058, "DPE_DateTimeFormat"), row(2060, "DPE_DateTimeEdit"), row(1041, "DPE_DateTimePagetoPrint"),
          row(2063, "DPE_DateTimeColor"), row(2065, "DPE_DateTimePosition"), row(2239, "DPE_PageNumber"),
          row(1604, "DPE_PageNumStartPage"), row(1390, "DPE_PageNumStartPageRange"),
          row(1606, "DPE_PageNumStartNum"), row(1392, "DPE_PageNumStartNumRange"),
          row(2548, "DPE_PageNumStartNum2"), row(2550, "DPE_PageNumStartNum2Edit"),
          row(2077, "DPE_PageNumPrintCover"), row(2079, "DPE_PageNumColor"), row(2081, "DPE_PageNumPosition")};
}
std::vector<DisplayStringRow> ShortStrings() {
  auto row = &DialogStringRow;
  return {row(kDatePageEditShortTemplate, "Dlg_DateTimePageEdit"), row(2237, "DPE_DateTime"),
          row(1041, "DPE_DateTimePagetoPrint"), row(2239, "DPE_PageNumber"), row(1604, "DPE_PageNumStartPage"),
          row(1390, "DPE_PageNumStartPageRange"), row(1606, "DPE_PageNumStartNum"),
          row(1392, "DPE_PageNumStartNumRange"), row(2573, "DPE_PageNumSkipPages")};
}

// The two tables differ only in their first pair, the template id. The closing {0, 0} pair marks
// the end, because SettingDialog receives a bare pointer without a length.
#define HELP_ROWS(dialogId)                                                                                   \
  {{dialogId, 4400}, {2237, 4410}, {1703, DWORD(-1)}, {1704, DWORD(-1)}, {2058, 4420}, {2060, 4430},          \
   {1041, 4440},     {2238, 4440}, {2063, 4450},      {2064, 4450},      {2065, 4460}, {2066, 4460},          \
   {2239, 4500},     {1604, 4510}, {2240, 4510},      {1376, 4510},      {1390, 4510}, {1606, 4520},          \
   {2241, 4520},     {1378, 4520}, {1392, 4520},      {2548, 4521},      {2549, 4521}, {2550, 4522},          \
   {2077, 4530},     {1051, 4530}, {2573, 4530},      {2079, 4540},      {2080, 4540}, {2081, 4550},          \
   {2082, 4550},     {1032, 9510}, {0, 0}}
constexpr HelpIdPair kFullHelp[] = HELP_ROWS(kDatePageEditTemplate);
constexpr HelpIdPair kShortHelp[] = HELP_ROWS(kDatePageEditShortTemplate);

// One description per template; the short template answers to the full form's hook when the model's dialog
// type is neither form's.
const SettingDialog &Description(bool full, int hookId) {
  auto make = [](bool f, int hook) {
    SettingDialog s;
    s.templateId = s.hintId = f ? kDatePageEditTemplate : kDatePageEditShortTemplate;
    s.hookId = hook;
    s.section = "Dlg_DateTimePageEdit";
    s.strings = f ? &FullStrings : &ShortStrings;
    s.helpIds = f ? kFullHelp : kShortHelp;
    s.helpContext = 4400;
    s.stopIcons = true;
    s.combos = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    return s;
  };
  // Static objects keep the returned references valid after the call and are built once. With full
  // set hookId is ignored; otherwise it decides between the two short descriptions, so a model of
  // type 3 gets the short template with the full form's hook id.
  static const SettingDialog fullForm = make(true, kDatePageEditTemplate),
                             shortForm = make(false, kDatePageEditShortTemplate),
                             otherForm = make(false, kDatePageEditTemplate);
  if (full) return fullForm;
  return hookId == kDatePageEditTemplate ? otherForm : shortForm;
}

}  // namespace

// A colour row: the colour's swatch from the image library and its text, or the row's system icon while the
// rules mark it.
void DrawStampColorItem(const DRAWITEMSTRUCT *item) {
  if (item->itemAction == ODA_FOCUS) {
    DrawItemFocusRect(item);
    return;
  }
  FillItemBackground(item);
  const auto *row = item->itemID == UINT(-1) ? nullptr : reinterpret_cast<const OptionItem *>(item->itemData);
  if (!row) return;
  const CopyProtectPicture swatch = ColourSwatchPicture(row->head.nValue);
  // A conflicting row shows its icon in place of the swatch. A value without a swatch also takes
  // the text path, with 0 as its icon id.
  if (row->head.bConflict || !swatch.image) DrawIconText(item, row->head.bConflict ? row->head.wIconId : 0, row->szText);
  else DrawBitmapButton(item, swatch.image, swatch.mask, swatch.cell, row->szText, swatch.size, swatch.size);
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
}

INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The type is looked up again for each message, and the same type decides TemplateId and the
  // limits, so description and helpers agree as long as the model stays the same while the dialog
  // is open.
  const int type = DialogType();
  return SettingDialogProc(Description(type == 1, type == 2 ? kDatePageEditShortTemplate : kDatePageEditTemplate),
                           dialog, message, wParam, lParam);
}

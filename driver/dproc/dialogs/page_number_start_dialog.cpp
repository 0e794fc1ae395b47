/*
 * Runs the dialog that sets page number format, chapter number and start number, and writes the
 * preview text for them. Description() hands Fill, Command, TakeDefaults and Accept to the generic
 * SettingDialogProc. They all work on the OEMDEV block found through the sheet context, using the
 * Format, Chapter and Start accessors. Edits go into the block as they are made and refresh the
 * preview, and Accept reads the controls again before the dialog may close. The option rows and
 * start limits are process-wide, and the rows must be loaded before use.
 */
#include "page_number_start_dialog.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "constraint_engine.h"
#include "constraint_table.h"
#include "message_texts.h"
#include "option_rows.h"
#include "settings_helpers.h"
#include "setting_dialog.h"

namespace {

constexpr int kFormat = 2553, kChapter = 2555, kChapterSpin = 2556, kStart = 2241, kStartSpin = 1378,
              kPreview = 2560, kChapterLabel = 2561, kChapterList = 2562;
constexpr LONG kChapterMin = 1, kChapterMax = 100;
constexpr DWORD kFlagRuleText = 1u << 7;  // the constraint engine wrote the edit's text

// Shared by the spin range, the check on each edit and Accept, so all three agree only while the
// limits stay unchanged after Fill.
LONG g_startMin = 1, g_startMax = 99999;

constexpr OptionRowSpec kFormats[] = {{"DPE_PN_PageNum_Pn", 0, u"P1"},
                                      {"DPE_PN_PageNum_n_n", 1, u"1/n"},
                                      {"DPE_PN_PageNum_n", 2, u"1"},
                                      {"DPE_PN_PageNum_-n-", 3, u"-1-"},
                                      {"DPE_PN_PageNum_n-n", 4, u"1-1"}};
// The extra element leaves room for an end row, as FillOptionCombo receives the array without a
// count.
OptionItem g_rows[std::size(kFormats) + 1];
// The model's "DPE_PN_Preview_PageNum", the page count the "%d/%s" format shows; one row of its own section.
constexpr OptionRowSpec kPageText[] = {{"DPE_PN_Preview_PageNum", 0, u"n"}};
OptionItem g_pageText[2];

// Every user of the rows calls this first; call_once makes repeated calls cheap and keeps two
// threads from building the shared arrays together.
void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_rows, kFormats, std::size(kFormats));
    BuildOptionRows(g_pageText, kPageText, 1);
    LoadOptionRowTexts({{"DPE_PN_PageNumFormat", g_rows}, {"DPE_PN_Preview", g_pageText}});
  });
}

// The result points into the block, so a set() changes the block at once and the field must not
// outlive it. `offset` counts from DateTimePageNo, and `width` must equal the member's size in
// bytes.
BlockField PageField(OEMDEV &b, size_t offset, int width) {
  return {reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, DateTimePageNo) + offset, width};
}
BlockField Format(OEMDEV &b) { return PageField(b, offsetof(OEMDevDateTimePageNo, bPN_PageNumFormat), 1); }
BlockField Chapter(OEMDEV &b) { return PageField(b, offsetof(OEMDevDateTimePageNo, nPN_ChapterNum), 4); }
BlockField Start(OEMDEV &b) { return PageField(b, offsetof(OEMDevDateTimePageNo, nPN_StartNum), 4); }

const OptionItem *Selected(HWND dialog) { return SelectedOptionRow(dialog, kFormat); }
void SelectFormat(HWND dialog, LONG value) { SelectOptionValue(dialog, kFormat, value); }

// A number typed in the edit within the limits; false for anything else.
bool ReadNumber(HWND dialog, int id, LONG lo, LONG hi, LONG *value) {
  BOOL ok = FALSE;
  // GetDlgItemInt returns a signed result as UINT: "-5" arrives as 4294967291, and the INT cast
  // turns it back into -5, which the lower limit then rejects.
  const LONG v = LONG(INT(GetDlgItemInt(dialog, id, &ok, TRUE)));
  // Empty or overflowing text clears `ok`; on failure `*value` stays untouched.
  if (!ok || v < lo || v > hi) return false;
  *value = v;
  return true;
}

void ShowPreview(HWND dialog, const OEMDEV &b) {
  Load();
  FormatPageNumberText(dialog, b, kPreview, g_pageText[0].szText);
  const bool restricted = IsControlRestricted(kPageNumStartTemplate, kChapter) != 0;
  EnableShownControl(dialog, kChapterLabel, !restricted);
  EnableShownControl(dialog, kChapterList, !restricted);
  std::u16string list;
  // Stops at the first zero or after 512 characters, so a full array without a terminator still
  // ends. When the chapter is restricted the list stays empty, which clears the control.
  if (!restricted)
    for (size_t i = 0; i < 512 && b.szChapterPage[i]; ++i) list += b.szChapterPage[i];
  SetDlgItemTextW(dialog, kChapterList, reinterpret_cast<LPCWSTR>(list.c_str()));
}

void ShowFields(HWND dialog, OEMDEV &b) {
  SelectFormat(dialog, Format(b).get());
  SetDlgItemInt(dialog, kChapter, UINT(Chapter(b).get()), TRUE);
  SetDlgItemInt(dialog, kStart, UINT(Start(b).get()), TRUE);
  ShowPreview(dialog, b);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  Load();
  SendDlgItemMessageW(dialog, kChapter, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageW(dialog, kChapterSpin, UDM_SETRANGE32, WPARAM(kChapterMin), LPARAM(kChapterMax));
  // Five characters just fit the default maximum 99999; a larger maximum given to
  // SetPageNumStartLimits needs a larger limit here too.
  SendDlgItemMessageW(dialog, kStart, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(dialog, kStartSpin, UDM_SETRANGE32, WPARAM(g_startMin), LPARAM(g_startMax));
  FillOptionCombo(dialog, kFormat, g_rows);
  ShowFields(dialog, *b);
}

// Returns TRUE for the three controls handled here, whatever the notification code, -1 for other
// ids, and 0 when there is no block.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  switch (id) {
    case kFormat: {
      const OptionItem *row = code == CBN_SELENDOK ? Selected(dialog) : nullptr;
      if (!row) return TRUE;
      RunDialogChange(dialog, id, Format(*b), row->head.nValue, [&] { SelectFormat(dialog, Format(*b).get()); });
      ShowPreview(dialog, *b);
      return TRUE;
    }
    case kChapter: {
      LONG v = 0;
      // Text such as "" or "101" is ignored rather than corrected, so the user can pass through it
      // while typing; the block keeps its last valid number and Accept reports what remains.
      if (code != EN_CHANGE || !ReadNumber(dialog, id, kChapterMin, kChapterMax, &v)) return TRUE;
      if (!RunDialogChange(dialog, id, Chapter(*b), v, {}))
        SetDlgItemInt(dialog, id, UINT(Chapter(*b).get()), TRUE);
      ShowPreview(dialog, *b);
      return TRUE;
    }
    case kStart: {
      if (code != EN_CHANGE) return TRUE;
      // Comes before ReadNumber, so the number is taken from the text as this call leaves it.
      KeepNumericChars(dialog, id, false, false);
      LONG v = 0;
      const BlockField start = Start(*b);
      // Remembered before the new number is stored, because the constraints run on the changed
      // block and may refuse it. With 5 stored and 12 typed, the block holds 12 during the check,
      // and a refusal puts 5 back in both block and edit.
      const LONG kept = start.get();
      if (ReadNumber(dialog, id, g_startMin, g_startMax, &v)) start.set(v);
      if (const DWORD flags = DialogFlags(ctx); flags & kFlagRuleText) {
        // The mark serves for one change only and the other flags are kept. Text written by the
        // engine is stored like typed text but does not start the constraints again.
        SetDialogFlags(ctx, flags & ~kFlagRuleText);
      } else {
        const int r = RunDialogConstraints(dialog, id);
        if (r == kConstraintDeclined || r == kConstraintWarned) {
          start.set(kept);
          SetDlgItemInt(dialog, id, UINT(kept), TRUE);
        }
        RefreshDialogHint(dialog);
      }
      ShowPreview(dialog, *b);
      return TRUE;
    }
  }
  return -1;
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The accessors need a writable block; the cast is only for that, as the defaults are only read
  // through get().
  OEMDEV &from = const_cast<OEMDEV &>(d);
  Format(w).set(Format(from).get());
  Chapter(w).set(Chapter(from).get());
  Start(w).set(Start(from).get());
}

// Checks format, chapter and start in that order and stores each as it passes, so a failure at the
// start number leaves the first two already written. On failure the focus moves to the control
// concerned, and false is returned.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const OptionItem *row = Selected(dialog);
  if (!row) {
    FocusDialogControl(dialog, kFormat);
    return false;
  }
  Format(*b).set(row->head.nValue);
  LONG v = 0;
  if (!ReadNumber(dialog, kChapter, kChapterMin, kChapterMax, &v)) {
    qv::stores::MessageBoxFromSlots(dialog, 1, 2, 447, MB_OK | MB_ICONWARNING, UINT(kChapterMin), UINT(kChapterMax));
    FocusDialogControl(dialog, kChapter);
    return false;
  }
  Chapter(*b).set(v);
  if (!ReadNumber(dialog, kStart, g_startMin, g_startMax, &v)) {
    qv::stores::MessageBoxFromSlots(dialog, 1, 2, 98, MB_OK | MB_ICONWARNING, UINT(g_startMin), UINT(g_startMax));
    FocusDialogControl(dialog, kStart);
    return false;
  }
  Start(*b).set(v);
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kPageNumStartTemplate, "Dlg_PageNumStartNum"), row(2552, "DPE_PN_PageNumFormat"),
          row(2554, "DPE_PN_ChapterNum"),     row(2557, "DPE_PN_ChapterNumRange"),
          row(1606, "DPE_PageNumStartNum"),   row(1392, "DPE_PageNumStartNumRange"),
          row(2559, "DPE_PN_Preview"),        row(kChapterLabel, "DPE_PN_ChapterPreview")};
}

// A label, its edit, spin and range text share one topic, as 2554 to 2557 do with 4564. The zero
// pair ends the table, so new pairs go before it.
constexpr HelpIdPair kHelpIds[] = {{2551, 4560}, {2552, 4562}, {2553, 4562}, {2554, 4564}, {2555, 4564},
                                   {2556, 4564}, {2557, 4564}, {1606, 4566}, {2241, 4566}, {1378, 4566},
                                   {1392, 4566}, {2559, 4568}, {2560, 4568}, {2561, 4569}, {2562, 4569},
                                   {1032, 9510}, {0, 0}};
constexpr int kReadOnly[] = {2552, 2553, 2554, 2555, 2556, 2557, 1606, 2241, 1378, 1392, 2559, 2560, 2561, 2562, 1032, 0};

const SettingDialog &Description() {
  // Built on the first call and then shared by every message, so the reference stays valid between
  // calls.
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kPageNumStartTemplate;
    s.section = "Dlg_PageNumStartNum";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 4560;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    s.combos = true;
    s.ownRestorePoint = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    return s;
  }();
  return d;
}

}  // namespace

// Writes to any control of the caller's dialog and, unlike ShowPreview, leaves the chapter label
// and list alone. It loads the rows itself, so this dialog need not have been opened before.
void WritePageNumberPreview(HWND dialog, int controlId, const OEMDEV &block) {
  Load();
  FormatPageNumberText(dialog, block, controlId, g_pageText[0].szText);
}

// Call it before the dialog is filled, since the spin takes its range only then. The values are
// stored unchecked; a minimum above the maximum would make every start number fail.
void SetPageNumStartLimits(LONG minimum, LONG maximum) {
  g_startMin = minimum;
  g_startMax = maximum;
}

INT_PTR CALLBACK PageNumStartNumDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}

/*
 * Asks a modal Yes/No question about blank pages, using one process-wide set of texts.
 * LoadBlankPageTexts refills that set and the dialog procedure reads it, so loading has to come
 * before the dialog opens. The caller's question travels as the dialog parameter and stays in
 * DWLP_USER, so it must outlive the dialog; from it FillTexts composes the title, the ratio line
 * and the page list.
 */
#include "blank_page.h"

#include <string>

#include "dialog_functions.h"
#include "message_texts.h"
#include "oemdev.h"
#include "model_texts.h"
#include "page_frame.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "win/strings.h"

namespace {

constexpr int kIcon = 1201, kRatioText = 3230, kPageList = 3231, kQuestionText = 3232;

struct BlankPageTexts {
  DisplayStringRow rows[4];  // caption, Yes, No, end
  DisplayStringRow label[2];  // the Other page's "ChkBlankRatio" label, end
};

BlankPageTexts MakeTexts() {
  return {{MakeDisplayRow(3229, u"", "ChkBlankRatio"), MakeDisplayRow(IDYES, u"", "pop_ChkBlankRatio_Yes"),
           MakeDisplayRow(IDNO, u"", "pop_ChkBlankRatio_No"), MakeDisplayRow(0, u"", "")},
          {MakeDisplayRow(-1, u"", "ChkBlankRatio"), MakeDisplayRow(0, u"", "")}};
}

BlankPageTexts &Texts() {
  static BlankPageTexts texts = MakeTexts();
  return texts;
}

// Stops at the terminator or after kDisplayStringChars, so a row filled to the last character is
// read without running past it.
std::u16string RowText(const DisplayStringRow &row) {
  size_t n = 0;
  while (n < kDisplayStringChars && row.szText[n]) ++n;
  return std::u16string(row.szText, n);
}

// The display text of the blank-ratio option of that value; empty when the model has none.
std::u16string RatioText(LONG value) {
  for (const OptionItem &row : GetModelTexts().blankRatio) {
    // A row with an empty key ends the table; rows behind it are not searched.
    if (!row.head.szKey[0]) break;
    if (row.head.nValue != value) continue;
    size_t n = 0;
    while (n < std::size(row.szText) && row.szText[n]) ++n;
    return std::u16string(row.szText, n);
  }
  return {};
}

std::u16string Slot(int slot) {
  WCHAR text[qv::stores::kPoolTextChars + 1] = {};
  qv::stores::GetMessageText(slot, text, qv::stores::kPoolTextChars + 1);
  return text;
}

void FillTexts(HWND dialog, const BlankPageQuestion &q) {
  if (!q.printer || !*q.printer) return;
  WCHAR printer[MAX_PATH] = {};
  GetPrinterName(*q.printer, printer, MAX_PATH);
  // The title reads "printer [label]", with the label taken from the Other page's text.
  const std::u16string title = std::u16string(printer) + u" [" + RowText(Texts().label[0]) + u"]";
  SetWindowTextW(dialog, title.c_str());
  const std::u16string ratio = q.block ? RatioText(q.block->nChkBlankRatio) : u"";
  // The model's text is the format; one that takes no text is shown as it stands.
  const std::u16string format = Slot(600);
  SetDlgItemTextW(dialog, kRatioText, qv::format_checked(format, {ratio.c_str()}).value_or(format).c_str());
  SetDlgItemTextW(dialog, kQuestionText, Slot(601).c_str());
  SetDlgItemTextW(dialog, kPageList, q.pages ? q.pages : u"");
}

}  // namespace

void LoadBlankPageTexts(VmdFile *file, bool questionTexts) {
  // Starting again from the built-in rows keeps texts of an earlier load from surviving when the
  // new file is null or lacks a section.
  Texts() = MakeTexts();
  if (!file) return;
  if (questionTexts) LoadDisplayRows(file, "Pop_ChkBlankRatio", Texts().rows);
  LoadDisplayRows(file, "Property_Other", Texts().label);
}

INT_PTR CALLBACK ChkBlankRatioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      ReplaceDlgDispStringRows(dialog, Texts().rows);
      // Only Yes or No answers: no closing from the caption.
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      if (lParam) FillTexts(dialog, *reinterpret_cast<const BlankPageQuestion *>(lParam));
      CenterOnDesktop(dialog);
      FocusDlgItem(dialog, IDYES);
      // FALSE keeps the focus just set on Yes; TRUE would let the dialog manager move it to its
      // default control.
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item && item->CtlID == kIcon)
        DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, LoadIconW(nullptr, IDI_INFORMATION), 32, 32, 0,
                   nullptr, DI_NORMAL);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing. Alt+F4 arrives here as well and is swallowed.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (!GetWindowLongPtrW(dialog, DWLP_USER)) return FALSE;
      // Esc arrives as IDCANCEL and falls through without ending the dialog, so the result is
      // IDYES or IDNO.
      if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

INT_PTR WINAPI Popup_ChkBlankRatioDlg(BlankPageQuestion *question) {
  return MyDialogBox(GetDialogTemplateLibrary(), GetActiveWindow(), 3229, ChkBlankRatioDlgProc,
                     reinterpret_cast<LPARAM>(question));
}

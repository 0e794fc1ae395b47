/*
 * Gives the pages their shared behaviour: creation from a template rewritten to the setup font,
 * texts and tooltips from a table, layout in fixed units, and the digit filter. CreatePage or
 * DoModal starts the window, which leads to OnInitDialog; that places a step page, makes the
 * tooltip window and then runs LoadCtrlTexts, which adds its tips to it. SetPageLink has to come
 * before this, since link_kind decides on the placement and on the caption row.
 */
#include "wizard/page_core.h"

#include <string>
#include <vector>

#include "commctrl.h"
#include "dialog_template.h"
#include "engine/ini_keys.h"
#include "engine/setup_mang.h"
#include "wizard/page_mang.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"

namespace {

// Set while FilterDigitEdit writes its own text back, so the change it causes is not filtered again.
bool g_filtering = false;

// The fraction is cut off after scaling: 27.5 units give 385 pixels and 4.5 give 63.
int Px(double units) { return static_cast<int>(units * 14); }

}  // namespace

namespace {

}  // namespace

LOGFONTW &TheSetupFont() {
  static LOGFONTW font{};
  return font;
}

// *out is overwritten even when no text is found, so the result, not the old content of *out,
// tells the caller whether the key has a text.
int PageLangText(int key, std::u16string *out, DWORD size) {
  std::u16string buffer(size, u'\0');
  const int found = GetLangText(TheSetupMang().GetLangIniPath(), key, buffer.data(), size, nullptr);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  *out = buffer;
  return found;
}

PageCore::~PageCore() = default;

int PageCore::IsRtlLanguage() { return TheSetupMang().IsRtlLanguage() ? 1 : 0; }

// The page's template with the setup font (and, for a modal page of a right-to-left language, mirrored).
std::vector<BYTE> SetupFontTemplate(UINT idd, bool mirror) {
  UINT length = 0;
  std::vector<BYTE> copy = CopyDialogTemplate(wiz::ResourceModule(), idd, &length);
  if (copy.empty()) return copy;
  const LOGFONTW &font = TheSetupFont();
  // lfHeight goes in unconverted because a dialog template stores a point size, which is what
  // TheSetupFont keeps there.
  if (!RewriteDialogTemplateFont(copy.data(), length, static_cast<UINT>(copy.size()), font.lfFaceName,
                                 static_cast<WORD>(font.lfHeight), static_cast<WORD>(font.lfWeight), font.lfItalic,
                                 font.lfCharSet))
    copy.resize(length);  // a template that cannot be rewritten is used as it stands
  if (mirror) AddDialogTemplateExStyle(copy.data(), length, WS_EX_LAYOUTRTL);
  return copy;
}

BOOL PageCore::CreatePage(HWND parent, const RECT &rect) {
  // Stored before the window exists: OnInitDialog runs during creation and moves a step page to
  // this rectangle.
  page_rect = rect;
  idd_ = GetIDD();
  if (TheSetupFont().lfHeight == 0) return CreateModeless(parent) ? TRUE : FALSE;
  std::vector<BYTE> copy = SetupFontTemplate(idd_, false);
  if (copy.empty()) return FALSE;
  return CreateModeless(parent, reinterpret_cast<const DLGTEMPLATE *>(copy.data())) ? TRUE : FALSE;
}

INT_PTR PageCore::DoModal(HWND owner) {
  idd_ = GetIDD();
  if (!FindResourceW(wiz::ResourceModule(), MAKEINTRESOURCEW(idd_), RT_DIALOG)) return -1;
  if (TheSetupFont().lfHeight == 0) return RunModal(owner);
  std::vector<BYTE> copy = SetupFontTemplate(idd_, IsRtlLanguage() == 1);
  return RunModal(owner, reinterpret_cast<const DLGTEMPLATE *>(copy.data()));
}

int PageCore::NotifyMang(int id) { return page_mang ? page_mang->OnPageCommand(id) : 0; }

BOOL PageCore::OnInitDialog() {
  if (link_kind == kLinkStep)
    MoveWindow(hwnd_, page_rect.left, page_rect.top, page_rect.right - page_rect.left,
               page_rect.bottom - page_rect.top, FALSE);
  tool_tip = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
  if (tool_tip) SendMessageW(tool_tip, TTM_SETMAXTIPWIDTH, 0, 200);
  LoadCtrlTexts();
  return TRUE;
}

void PageCore::LoadCtrlTexts() {
  const CtrlTextRow *row = GetCtrlTextTable();
  LoadLangTexts();
  if (!row || !hwnd_) return;
  std::u16string text;
  // The caption row is used up here only when it has a text; otherwise it goes on into the loop
  // like a control's row.
  if (link_kind == kLinkModal && row->id != 0) {
    if (row->text_key != kLangIniNoText && PageLangText(row->text_key, &text)) {
      SetWindowTextW(hwnd_, text.c_str());
      ++row;
    }
  }
  for (; row->id != 0; ++row) {
    if (row->flag != 0) continue;
    HWND control = GetDlgItem(hwnd_, row->id);
    if (row->text_key != kLangIniNoText && PageLangText(row->text_key, &text) && control)
      SetWindowTextW(control, text.c_str());
    if (row->tip_key != kLangIniNoText && tool_tip && control && PageLangText(row->tip_key, &text)) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // With TTF_IDISHWND uId is the control's handle, and TTF_SUBCLASS lets the tooltip watch the
      // control's mouse messages itself, so the page has none to relay.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = hwnd_;
      tool.uId = reinterpret_cast<UINT_PTR>(control);
      tool.lpszText = text.data();
      SendMessageW(tool_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

void PageCore::ApplyCtrlLayout(const CtrlLayoutRow *row) {
  for (; row && row->mode != -1; ++row) {
    HWND control = Item(row->id);
    if (!control) continue;
    int height = Px(row->height);
    // Mode 1 keeps the height the control has now and ignores the one in the row. A row of {id, 1,
    // 27.5, 1, 7, 0} puts the control at 385, 14 with a width of 98.
    if (row->mode == 1) {
      RECT r{};
      GetWindowRect(control, &r);
      height = r.bottom - r.top;
    }
    MoveWindow(control, Px(row->x), Px(row->y), Px(row->width), height, FALSE);
  }
}

void PageCore::SetHeaderStepText(int key) {
  CPrnSetupDlg *frame = TheFrame();
  HWND banner = frame && frame->hwnd() ? frame->Item(IDC_HEADER_BMP) : nullptr;
  if (!banner) return;
  std::u16string text;
  if (PageLangText(key, &text, 100)) {
    static const UINT header_text = RegisterWindowMessageW(u"RIZORAZAZI-SET-HEADERTEXT");
    // Sent rather than posted, because the text is a local that must still exist while the banner
    // handles the message.
    SendMessageW(banner, header_text, 1, reinterpret_cast<LPARAM>(text.c_str()));
  }
  InvalidateRect(banner, nullptr, TRUE);
}

int PageCore::SubscribeButtons(const int *ids) {
  int count = 0;
  CPrnSetupDlg *frame = TheFrame();
  for (; ids && ids[count] != 0; ++count)
    if (frame) frame->Subscribe(hwnd_, BN_CLICKED, ids[count]);
  return count;
}

// Rewrites the edit only when something other than a digit was found; a text of digits alone
// returns early and keeps its caret. For "12." the digits are "12" and dot is set, so the focus
// moves on and the edit gets "12" back.
void PageCore::FilterDigitEdit(int id) {
  HWND edit = Item(id);
  if (g_filtering || !edit) return;
  const int length = GetWindowTextLengthW(edit);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  DWORD start = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  std::u16string digits;
  bool dot = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9')
      digits += c;
    else if (c == u'.')
      dot = true;
  }
  if (digits.size() == text.size()) return;
  if (dot) SendMessageW(hwnd_, WM_NEXTDLGCTL, 0, 0);
  g_filtering = true;
  SetWindowTextW(edit, digits.c_str());
  SendMessageW(edit, EM_SETSEL, start, start);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  g_filtering = false;
}

bool PageCore::WindowProc(UINT message, WPARAM, LPARAM, INT_PTR *) {
  if (message == WM_NCDESTROY) tool_tip = nullptr;  // a child of the page: gone with it
  return false;
}

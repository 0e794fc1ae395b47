/*
 * Measures control and item texts in the control's own font and writes the verdict to the debugger
 * output. A caller first gets the mode from ClipTestEnabled and passes it on to the control, combo
 * and list functions; these collect text and widths and hand them to ClipTestReport, which decides
 * whether the text fits and whether a line is written. Nothing is kept between calls.
 */
#include "clip_test.h"

#include <string>

#include "win/strings.h"

namespace {

// Turns a label into what is drawn: "&&" gives one ampersand and a single "&" disappears, so
// "&Save && Close" becomes "Save & Close".
std::u16string WithoutMnemonics(const std::u16string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      out += u'&';
      ++i;
    }
  }
  return out;
}

int TextWidth(HWND control, const std::u16string &text) {
  HDC dc = GetDC(control);
  if (!dc) return 0;
  // A new DC does not carry the control's font; without selecting it the width would be that of
  // the system font.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return int(size.cx);
}

int Width(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return int(r.right - r.left);
}

void Items(HWND dialog, int controlId, const WCHAR *label, int extraMargin, int mode, bool combo) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !IsWindowVisible(control)) return;
  const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
             get = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT n = SendMessageW(control, count, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT chars = SendMessageW(control, length, WPARAM(i), 0);
    if (chars < 0) continue;
    // The extra character is room for the terminator the control writes; the resize below cuts it
    // off so it is not measured.
    std::u16string text(size_t(chars) + 1, u'\0');
    SendMessageW(control, get, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(chars));
    ClipTestReport(combo ? kClipComboItem : kClipListItem, label, Width(control), TextWidth(control, text), 23,
                   extraMargin, text.c_str(), mode);
  }
}

}  // namespace

DWORD ClipTestEnabled(HWND window, HANDLE printer) {
  (void)window;
  BYTE keys[256] = {};
  if (!GetKeyboardState(keys)) return 0;
  // The high bit of a key's state means it is down. The left-hand keys are tested, so the
  // right-hand ones do not count.
  if (!(keys[VK_LCONTROL] & 0x80) || !(keys[VK_LSHIFT] & 0x80) || !(keys[VK_LMENU] & 0x80) || !printer) return 0;
  DWORD type = 0, mode = 0, needed = 0;
  WCHAR name[] = u"ClipTest";
  // A value of another size is refused, since only a full 32-bit number can be used as the mode.
  if (GetPrinterDataW(printer, name, &type, reinterpret_cast<BYTE *>(&mode), sizeof mode, &needed) != ERROR_SUCCESS ||
      needed != sizeof mode)
    return 0;
  return mode;
}

void ClipTestBanner(const WCHAR *name, BOOL start) {
  const std::u16string line = qv::format_or_verbatim(start ? u"********** %s Start  ********************\n"
                                                           : u"********** %s Finish ********************\n",
                                                     {name ? name : u""});
  OutputDebugStringW(line.c_str());
}

void ClipTestReport(int kind, const WCHAR *label, int controlWidth, int textWidth, int margin, int extraMargin,
                    const WCHAR *text, int mode) {
  const int available = controlWidth - margin - extraMargin;
  // A control of 100 with margin 10 leaves 90, of which 85 are usable. With 60 left, 95% is 57 and
  // only 3 would stay free, so the limit drops to 56.
  int usable = available * 95 / 100;
  if (available - usable < 4) usable = available - 4;
  const bool tooWide = textWidth > usable;
  // Modes 2 and 4 report only texts that are too wide; modes 3 and 4 add the measurements to the
  // line.
  if ((mode == 2 || mode == 4) && !tooWide) return;
  const bool longLines = mode == 3 || mode == 4;
  // Both words are seven characters long, so the texts after them line up.
  const char16_t *status = tooWide ? u"Check!!" : u"Ok     ";
  const bool item = kind == kClipComboItem || kind == kClipListItem;
  std::u16string line = item ? qv::format_or_verbatim(u"%s   %s -- \"%s\"", {status, label ? label : u"", text ? text : u""})
                             : qv::format_or_verbatim(u"%s \"%s\"", {status, text ? text : u""});
  if (longLines)
    line += qv::format_or_verbatim(u"        #[DisplayWidth: %d, CharWidth: %d, Ctrl: %d, Mrgn: %d, MrgnAdd: %d]#",
                                   {usable, textWidth, controlWidth, margin, extraMargin});
  line += u"\n";
  OutputDebugStringW(line.c_str());
}

void ClipTestControl(HWND dialog, int controlId, int kind, int mode) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !IsWindowVisible(control)) return;
  // What a user types into a password field stays out of the debugger output.
  WCHAR cls[16] = {};
  GetClassNameW(control, cls, 16);
  if (_wcsicmp(cls, u"Edit") == 0 && (GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD)) return;
  WCHAR raw[257] = {};
  GetWindowTextW(control, raw, 257);
  const std::u16string text = WithoutMnemonics(raw);
  // The margin is the width the control spends on things other than text: 10 for a button, 18 for
  // kinds 3 to 5, otherwise none.
  const int margin = kind == kClipButton ? 10 : (kind >= kClipCheck && kind <= kClipGroup) ? 18 : 0;
  ClipTestReport(kind, u"", Width(control), TextWidth(control, text), margin, 0, text.c_str(), mode);
}

void ClipTestCombo(HWND dialog, int controlId, const WCHAR *label, int extraMargin, int mode) {
  Items(dialog, controlId, label, extraMargin, mode, true);
}

void ClipTestList(HWND dialog, int controlId, const WCHAR *label, int extraMargin, int mode) {
  Items(dialog, controlId, label, extraMargin, mode, false);
}

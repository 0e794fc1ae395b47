// Edit controls: text with a selection, a limit, password and number styles, upper/lower case, read-only.
// Typing is WM_CHAR: each accepted change sends EN_UPDATE then EN_CHANGE; WM_SETTEXT does too on a
// single-line edit (not on a multi-line one), as Windows does.
#include <algorithm>
#include <cstring>

#include "qv/text.h"
#include "qv/window_classes.h"
#include "user/controls.h"
#include "user/paint.h"

namespace qv::user {
namespace {

// Keeps the text and selection of an edit control and turns window messages into changes to them.
// Typing, deleting and EM_REPLACESEL meet in replace_selection, which applies the case styles and
// the limit, collapses the selection to a caret and notifies the parent; WM_SETTEXT replaces the
// text directly. Selection offsets count UTF-16 units, and their setters keep the start at or
// before the end. Style bits are read from the window on each use, so a change to read-only or
// password style takes effect at the next message.
struct EditState : ControlState {
  std::u16string text;
  size_t sel_start = 0, sel_end = 0;
  size_t limit = 30000;
  WCHAR password = 0;
  bool modified = false;
  std::vector<int> tabstops;
};

DWORD style_of(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

void changed(HWND h) {
  notify_parent(h, EN_UPDATE);
  notify_parent(h, EN_CHANGE);
}

// Replaces the selection with `in` as typing would; false if nothing could be inserted.
bool replace_selection(HWND h, EditState &s, std::u16string in, bool notify) {
  DWORD st = style_of(h);
  for (auto &c : in) {
    // Only the ASCII letters change case; accented and other letters pass through as they are.
    if (st & ES_UPPERCASE) c = (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c;
    if (st & ES_LOWERCASE) c = (c >= u'A' && c <= u'Z') ? WCHAR(c + 32) : c;
  }
  size_t a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
  // The selected text is about to go, so its length counts as free room. With a limit of 10, 10
  // characters of text and 3 selected, room is 10 - 7 = 3. The inner min stops the unsigned
  // subtraction from wrapping when the text is already longer than a lowered limit.
  size_t room = s.limit - std::min(s.limit, s.text.size() - (b - a));
  if (in.size() > room) {
    // Input that is too long is cut to what fits rather than refused. If nothing fits but there is
    // a selection, the selection is still deleted, and only a bare caret returns false.
    in.resize(room);
    notify_parent(h, EN_MAXTEXT);
    if (in.empty() && a == b) return false;
  }
  s.text.replace(a, b - a, in);
  // The caret lands just behind the inserted text. With "abcd", b and c selected and "X" typed,
  // the text becomes "aXd" and both offsets become 2.
  s.sel_start = s.sel_end = a + in.size();
  s.modified = true;
  if (notify) changed(h);
  return true;
}

void on_char(HWND h, EditState &s, WCHAR c) {
  DWORD st = style_of(h);
  if (st & ES_READONLY) return;
  if (c == VK_BACK) {
    if (s.sel_start == s.sel_end) {
      if (s.sel_start == 0) return;
      // Backspace at a bare caret selects the character before it, so that the same deletion path
      // serves both cases.
      s.sel_start -= 1;
    }
    replace_selection(h, s, u"", true);
    return;
  }
  if (c == 1) {  // Ctrl+A
    s.sel_start = 0;
    s.sel_end = s.text.size();
    return;
  }
  // Drops the remaining control characters, such as Tab and Escape. Enter gets through only on a
  // multi-line edit.
  if (c < 0x20 && !(c == u'\r' && (st & ES_MULTILINE))) return;
  // ES_NUMBER filters typing only; WM_SETTEXT and EM_REPLACESEL do not pass through here.
  if ((st & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return;
  }
  std::u16string in(1, c == u'\r' ? u'\r' : c);
  // A line break is stored as two characters, so it uses two of the limit. EM_GETLINECOUNT and the
  // tabbed drawing rely on the line feed.
  if (c == u'\r') in = u"\r\n";
  replace_selection(h, s, in, true);
}

void set_sel(EditState &s, LONG_PTR a, LONG_PTR b) {
  size_t n = s.text.size();
  if (a < 0) {
    s.sel_start = s.sel_end = s.sel_end;  // -1 start: deselect, caret stays
    return;
  }
  // Both ends are held to the text length, and a negative end means the end of the text. For
  // "hello", (2, -1) selects 2 to 5, and (4, 1) is swapped to 1 to 4.
  s.sel_start = std::min(size_t(a), n);
  s.sel_end = b < 0 ? n : std::min(size_t(b), n);
  if (s.sel_start > s.sel_end) std::swap(s.sel_start, s.sel_end);
}

// Read-only and disabled edits take the static colours, as Windows gives them; the selection shows while
// the edit has the focus.
void paint(HWND h, const EditState &s, HDC dc) {
  DWORD st = style_of(h);
  bool enabled = IsWindowEnabled(h);
  RECT r;
  GetClientRect(h, &r);
  HFONT old = select_control_font(h, dc);
  FillRect(dc, &r, control_brush(h, dc, (st & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT));
  // One mask character stands for each real one, so the selection offsets also hold for the shown
  // string.
  std::u16string shown = s.password ? std::u16string(s.text.size(), s.password) : s.text;
  UINT f = DT_NOPREFIX | DT_EXPANDTABS | ((st & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  if (st & ES_CENTER) f |= DT_CENTER;
  else if (st & ES_RIGHT) f |= DT_RIGHT;
  RECT text = r;
  InflateRect(&text, -2, (st & ES_MULTILINE) ? -1 : 0);
  if (!(st & ES_MULTILINE)) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Centres the single line vertically. The max keeps it from starting above the client area
    // when the font is taller than the control.
    text.top = std::max<LONG>(r.top, (r.bottom - tm.tmHeight) / 2);
  }
  if ((st & ES_MULTILINE) && !s.tabstops.empty()) {
    // Lines whose pieces stand at the edit's tab stops (the stops replace the word wrap).
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT line = text;
    // The test is <= so that an empty last line also gets its turn. For "a\n" the offset goes 0,
    // 2, 3: the pass at 2 draws an empty piece and 3 ends the loop. Lines starting below the text
    // area are skipped.
    for (size_t at = 0; at <= shown.size() && line.top < text.bottom;) {
      size_t end = shown.find(u'\n', at);
      if (end == std::u16string::npos) end = shown.size();
      std::u16string_view piece(shown.data() + at, end - at);
      // Lines are split at the line feed, which leaves the carriage return of a CR LF pair at the
      // end of the piece; it must not be drawn.
      if (!piece.empty() && piece.back() == u'\r') piece.remove_suffix(1);
      line.bottom = line.top + tm.tmHeight;
      // An edit's stops are in dialog template units: quarters of the dialog base width.
      draw_tabbed_line(dc, s.tabstops, LOWORD(GetDialogBaseUnits()), piece, line, DT_SINGLELINE | DT_NOPREFIX, enabled);
      line.top = line.bottom;
      at = end + 1;
    }
  } else {
    draw_label(dc, shown, text, f, enabled);
  }
  size_t a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
  if (GetFocus() == h && a < b && !(st & ES_MULTILINE) && b <= shown.size()) {
    SIZE before{}, chosen{};
    GetTextExtentPoint32W(dc, shown.data(), int(a), &before);
    GetTextExtentPoint32W(dc, shown.data() + a, int(b - a), &chosen);
    RECT sel{text.left + before.cx, text.top, text.left + before.cx + chosen.cx, std::min(text.bottom, text.top + chosen.cy)};
    // The rectangle is measured from the left edge of the text, which fits left-aligned text only,
    // so centred and right-aligned edits get no highlight.
    if (!(f & (DT_CENTER | DT_RIGHT))) InvertRect(dc, &sel);
  }
  SelectObject(dc, old);
}

LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<EditState>(h);
  if (!s) return 0;
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      if (cs->style & ES_PASSWORD) s->password = u'*';
      // The window name becomes the first text without a notification to the parent. An integer
      // resource value in place of a string pointer must not be read as text.
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = std::u16string(wview(cs->lpszName));
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Asking for all keys keeps the dialog from taking Enter for its default button, so that it
      // arrives here as a line break.
      if ((style_of(h) & ES_MULTILINE) && (style_of(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT:
      s->text = lp ? std::u16string(wview(reinterpret_cast<LPCWSTR>(lp))) : std::u16string();
      if (s->text.size() > s->limit) s->text.resize(s->limit);
      s->sel_start = s->sel_end = 0;
      s->modified = false;
      if (!(style_of(h) & ES_MULTILINE)) changed(h);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      // wp counts the terminator too. With wp of 5 and the text "Hello", 4 characters and the null
      // are written and 4 is returned.
      size_t n = std::min(s->text.size(), size_t(wp - 1));
      std::memcpy(reinterpret_cast<LPWSTR>(lp), s->text.data(), n * 2);
      reinterpret_cast<LPWSTR>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(s->text.size());
    case WM_CHAR: on_char(h, *s, WCHAR(wp)); return 0;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_DELETE:
          // At a bare caret, Delete selects the following character, and the replacement below
          // then removes it.
          if (s->sel_start == s->sel_end && s->sel_end < s->text.size()) s->sel_end++;
          if (!(style_of(h) & ES_READONLY)) replace_selection(h, *s, u"", true);
          return 0;
        case VK_HOME: s->sel_start = s->sel_end = 0; return 0;
        case VK_END: s->sel_start = s->sel_end = s->text.size(); return 0;
        case VK_LEFT: s->sel_start = s->sel_end = s->sel_end ? s->sel_end - 1 : 0; return 0;
        case VK_RIGHT: s->sel_start = s->sel_end = std::min(s->text.size(), s->sel_end + 1); return 0;
      }
      return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS: notify_parent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notify_parent(h, EN_KILLFOCUS); return 0;
    case EM_GETSEL:
      if (wp) *reinterpret_cast<DWORD *>(wp) = DWORD(s->sel_start);
      if (lp) *reinterpret_cast<DWORD *>(lp) = DWORD(s->sel_end);
      // The return value has 16 bits for each offset, so larger ones are held at 0xFFFF. The
      // pointers receive the offsets as DWORDs.
      return MAKELRESULT(std::min<size_t>(s->sel_start, 0xFFFF), std::min<size_t>(s->sel_end, 0xFFFF));
    // The casts to INT restore the sign: a start passed as 0xFFFFFFFF in a 64-bit WPARAM must
    // arrive in set_sel as -1.
    case EM_SETSEL: set_sel(*s, LONG_PTR(INT(wp)), INT(lp)); return 0;
    case EM_REPLACESEL:
      replace_selection(h, *s, lp ? std::u16string(wview(reinterpret_cast<LPCWSTR>(lp))) : u"", true);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Existing text is not shortened; the new limit counts from
      // the next insertion or WM_SETTEXT.
      s->limit = wp ? size_t(wp) : (style_of(h) & ES_MULTILINE ? 0xFFFFFFFF : 0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT: return LRESULT(s->limit);
    case EM_SETPASSWORDCHAR:
      s->password = WCHAR(wp);
      if (wp) SetWindowLongW(h, GWL_STYLE, LONG(style_of(h) | ES_PASSWORD));
      else SetWindowLongW(h, GWL_STYLE, LONG(style_of(h) & ~ES_PASSWORD));
      return 0;
    case EM_GETPASSWORDCHAR: return s->password;
    case EM_SETTABSTOPS:
      // With a null array the count is taken as 0, which gives an empty range and clears the
      // stops.
      s->tabstops.assign(reinterpret_cast<const int *>(lp), reinterpret_cast<const int *>(lp) + (lp ? wp : 0));
      return TRUE;
    case EM_SCROLLCARET: return TRUE;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETREADONLY:
      SetWindowLongW(h, GWL_STYLE, LONG(wp ? style_of(h) | ES_READONLY : style_of(h) & ~ES_READONLY));
      return TRUE;
    // Counts stored line breaks, not wrapped lines: empty text is 1 line and "a\r\nb" is 2.
    case EM_GETLINECOUNT: return 1 + LRESULT(std::count(s->text.begin(), s->text.end(), u'\n'));
    case EM_CANUNDO: return FALSE;
    case EM_EMPTYUNDOBUFFER:
    case EM_SETMARGINS: return 0;
    case WM_CLEAR:
      if (!(style_of(h) & ES_READONLY)) replace_selection(h, *s, u"", true);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT: paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); }); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_edit_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = edit_proc;
  wc.lpszClassName = u"Edit";
  register_system_class(wc);
}

}  // namespace qv::user

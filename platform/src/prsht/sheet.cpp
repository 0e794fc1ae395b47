// The property sheet frame: a tab per page, the current page shown under it, and OK, Cancel and Apply. Pages
// are made when first shown; PSN_KILLACTIVE lets a page keep the selection, PSN_APPLY goes to every page made
// so far in order, and a page answering PSNRET_INVALID* stops OK and Apply. A wizard (PSH_WIZARD) shows no tabs:
// Back and Next ask the page (PSN_WIZBACK/WIZNEXT: -1 stays, a template id jumps) and skip pages refusing
// PSN_SETACTIVE, Finish asks PSN_WIZFINISH, and the page sets the buttons with PSM_SETWIZBUTTONS.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/classes.h"
#include "prsht/page.h"
#include "win/commctrl.h"

namespace {

// Runs a tabbed property sheet or a wizard inside one dialog frame. PropertySheetW collects the
// pages into a Sheet and opens the frame, and init_sheet adds the tabs and buttons and shows the
// first page. From then on sheet_proc turns button clicks, tab changes and PSM_ messages into
// calls on that Sheet, which ask the pages through notify_page before anything changes. Switching
// pages takes two steps, leave_current and then show_page. A modal Sheet belongs to
// PropertySheetW, while a modeless one belongs to its window and is freed at WM_NCDESTROY.
constexpr int kMargin = 7;    // pixels around the tab control and between buttons
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;

// The vectors pages, windows and changed run in parallel and are sized once in collect_pages, so
// one index serves all three and also names the tab. A cur of -1 means that no page is current.
struct Sheet {
  PROPSHEETHEADERW header{};
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<HWND> windows;  // NULL until the page is first shown
  std::vector<bool> changed;
  bool own_pages = false;     // made from ppsp: destroyed with the sheet
  bool modeless = false;
  bool wizard = false;
  int cur = -1;
  // Stays 0 until Apply, OK or Finish succeeds or a page asks for a restart; a modal sheet returns
  // it. Cancel leaves it alone, so cancelling after a successful Apply still returns 1.
  INT_PTR result = 0;
  HWND hwnd = nullptr, tab = nullptr;
};

// Null before init_sheet has stored the pointer and again once WM_NCDESTROY has cleared it.
Sheet *sheet_of(HWND h) { return reinterpret_cast<Sheet *>(GetWindowLongPtrW(h, DWLP_USER)); }

LRESULT notify_page(Sheet &s, int index, UINT code, LPARAM lp = 0) {
  HWND page = s.windows[size_t(index)];
  // A page not yet made answers 0, which the callers read as consent or as nothing to do.
  if (!page) return 0;
  PSHNOTIFY n{{s.hwnd, 0, code}, lp};
  // Cleared first so that a page which handles the message without setting an answer does not
  // repeat its previous one.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Gives the page rectangle in the frame's client coordinates. With tabs, TCM_ADJUSTRECT takes the
// tab row and border off the control's rectangle; a wizard uses the hidden control's whole
// rectangle.
RECT page_area(Sheet &s) {
  RECT r;
  if (s.wizard) {  // the pages fill the frame above the buttons
    GetWindowRect(s.tab, &r);
    MapWindowPoints(nullptr, s.hwnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  GetWindowRect(s.tab, &r);
  MapWindowPoints(nullptr, s.hwnd, reinterpret_cast<POINT *>(&r), 2);
  SendMessageW(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

// Makes the page window once and places it, but leaves it hidden for show_page. A page that cannot
// be made is tried again the next time it is asked for.
bool ensure_page(Sheet &s, int index) {
  if (s.windows[size_t(index)]) return true;
  HWND h = qv::prsht::create_page_window(s.pages[size_t(index)], s.hwnd);
  if (!h) return false;
  s.windows[size_t(index)] = h;
  RECT r = page_area(s);
  SetWindowPos(h, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  return true;
}

bool focus_inside(HWND root) {
  HWND f = GetFocus();
  return f && (f == root || IsChild(root, f));
}

// Asks the current page to let go; true when it does.
bool leave_current(Sheet &s) {
  // With no current page there is nobody to ask. A non-zero answer to PSN_KILLACTIVE keeps the
  // page.
  if (s.cur < 0) return true;
  return !notify_page(s, s.cur, PSN_KILLACTIVE);
}

// Shows the page at `index` (made if need be) after PSN_SETACTIVE; -1 in DWLP_MSGRESULT refuses.
bool show_page(Sheet &s, int index) {
  if (index < 0 || index >= int(s.pages.size()) || !ensure_page(s, index)) return false;
  // Asked before cur or the display changes, so a refusal leaves the old page current and visible.
  // The refusing page's window is kept, hidden, for later use.
  if (notify_page(s, index, PSN_SETACTIVE) == -1) return false;
  int old = s.cur;
  // Read before the old page is hidden, since hiding it may move the focus.
  bool had_focus = old >= 0 && focus_inside(s.windows[size_t(old)]);
  s.cur = index;
  SendMessageW(s.tab, TCM_SETCURSEL, WPARAM(index), 0);
  HWND page = s.windows[size_t(index)];
  ShowWindow(page, SW_SHOW);
  if (old >= 0 && old != index && s.windows[size_t(old)]) ShowWindow(s.windows[size_t(old)], SW_HIDE);
  // The focus moves into the new page if it was in the old one, nowhere, or outside the sheet. If
  // it is on the tab control or a button it stays there, so arrow keys can go on walking along the
  // tabs.
  if (had_focus || !GetFocus() || !focus_inside(s.hwnd)) {
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    SetFocus(first ? first : s.tab);
  }
  return true;
}

// The range is checked before leave_current, so a bad index sends no PSN_KILLACTIVE. Choosing the
// current page succeeds without any notification.
bool select_page(Sheet &s, int index) {
  if (index == s.cur) return true;
  if (index < 0 || index >= int(s.pages.size())) return false;
  if (!leave_current(s)) return false;
  return show_page(s, index);
}

// Apply stays enabled while at least one page has unsaved changes. The button does not exist in a
// wizard or with PSH_NOAPPLYNOW, hence the null test.
void update_apply(Sheet &s) {
  bool any = false;
  for (bool c : s.changed) any = any || c;
  if (HWND apply = GetDlgItem(s.hwnd, ID_APPLY_NOW)) EnableWindow(apply, any);
}

// PSN_APPLY to every page made so far; false if one refused (it becomes current unless it asked not to).
bool apply(Sheet &s, bool closing) {
  // The current page checks its input here, before any page is told to save.
  if (!leave_current(s)) return false;
  for (int i = 0; i < int(s.pages.size()); ++i) {
    // The lParam tells the page whether the sheet is closing: true for OK, false for Apply. Pages
    // ahead of a refusing one have already saved by then, and their changed flags stay set.
    LRESULT r = notify_page(s, i, PSN_APPLY, closing);
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      if (r == PSNRET_INVALID && i != s.cur) show_page(s, i);
      return false;
    }
  }
  // Cleared after the loop, so a PSM_CHANGED sent while a page was saving does not leave Apply
  // enabled.
  for (size_t i = 0; i < s.changed.size(); ++i) s.changed[i] = false;
  update_apply(s);
  // Keeps a restart or reboot code that a page set earlier.
  if (s.result == 0) s.result = 1;
  return true;
}

void close_sheet(Sheet &s) {
  if (!s.modeless) {
    EndDialog(s.hwnd, s.result);
    return;
  }
  // A modeless sheet loses its page windows and is hidden, but the frame lives on until its owner
  // destroys it. With cur at -1, PSM_GETCURRENTPAGEHWND answers NULL, which is how the owner's
  // message loop learns that the sheet is done.
  for (HWND &w : s.windows)
    if (w) {
      DestroyWindow(w);
      w = nullptr;
    }
  s.cur = -1;
  ShowWindow(s.hwnd, SW_HIDE);
}

void cancel(Sheet &s) {
  // A non-zero answer from the current page stops the cancel. Otherwise each page made so far gets
  // PSN_RESET before the sheet closes.
  if (s.cur >= 0 && notify_page(s, s.cur, PSN_QUERYCANCEL)) return;
  for (int i = 0; i < int(s.pages.size()); ++i) notify_page(s, i, PSN_RESET);
  close_sheet(s);
}

// The test for a window keeps a null handle from matching a page that has not been made yet.
int index_of_window(Sheet &s, HWND page) {
  for (size_t i = 0; i < s.windows.size(); ++i)
    if (s.windows[i] && s.windows[i] == page) return int(i);
  return -1;
}

int index_of_handle(Sheet &s, HPROPSHEETPAGE page) {
  for (size_t i = 0; i < s.pages.size(); ++i)
    if (s.pages[i] == page) return int(i);
  return -1;
}

int index_of_id(Sheet &s, LPARAM id) {
  for (size_t i = 0; i < s.pages.size(); ++i) {
    LPCWSTR t = s.pages[i]->psp()->pszTemplate;
    // Pages with PSP_DLGINDIRECT are passed over because that field then holds a pointer to a
    // template, not an id. The comparison is of raw pointer values, so it finds integer ids; a
    // name matches just when it is the same pointer.
    if (!(s.pages[i]->psp()->dwFlags & PSP_DLGINDIRECT) && t == reinterpret_cast<LPCWSTR>(id)) return int(i);
  }
  return -1;
}

bool usable(Sheet &s, int id) {
  HWND b = GetDlgItem(s.hwnd, id);
  return b && IsWindowVisible(b) && IsWindowEnabled(b);
}

// Finish normally takes the place of Next: PSWIZB_BACK with PSWIZB_FINISH enables Back, hides Next
// and shows an enabled Finish, while PSWIZB_DISABLEDFINISH shows it greyed. With
// PSH_WIZARDHASFINISH both buttons stay visible and Finish stays enabled.
void set_wizard_buttons(Sheet &s, DWORD flags) {
  bool always_finish = s.header.dwFlags & PSH_WIZARDHASFINISH;
  bool finish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
  EnableWindow(GetDlgItem(s.hwnd, ID_PSBACK), (flags & PSWIZB_BACK) != 0);
  EnableWindow(GetDlgItem(s.hwnd, ID_PSNEXT), (flags & PSWIZB_NEXT) != 0);
  ShowWindow(GetDlgItem(s.hwnd, ID_PSNEXT), finish && !always_finish ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(s.hwnd, ID_PSFINISH), finish || always_finish ? SW_SHOW : SW_HIDE);
  EnableWindow(GetDlgItem(s.hwnd, ID_PSFINISH), always_finish || (flags & PSWIZB_FINISH));
  SendMessageW(s.hwnd, DM_SETDEFID, usable(s, ID_PSFINISH) && !usable(s, ID_PSNEXT) ? ID_PSFINISH : ID_PSNEXT, 0);
}

// Back (-1) or Next (+1): the page may stay (-1) or name the template to go to; pages refusing PSN_SETACTIVE
// are passed over in the same direction.
void wizard_step(Sheet &s, int dir) {
  if (s.cur < 0) return;
  LRESULT answer = notify_page(s, s.cur, dir > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
  if (answer == -1) return;
  // An answer of 0 means the neighbouring page. Another value is a template id, and an unknown one
  // gives -1, which ends the step before the page is asked to let go.
  int target = answer ? index_of_id(s, answer) : s.cur + dir;
  if (target < 0 || target >= int(s.pages.size()) || !leave_current(s)) return;
  // With four pages and cur at 1, Next tries page 2 and, if that refuses, page 3. After a jump the
  // search goes on from the named page.
  for (; target >= 0 && target < int(s.pages.size()); target += dir)
    if (show_page(s, target)) return;
}

void wizard_finish(Sheet &s) {
  // Asks just the current page; neither PSN_KILLACTIVE nor PSN_APPLY is sent on Finish.
  if (s.cur >= 0 && notify_page(s, s.cur, PSN_WIZFINISH)) return;  // non-zero keeps the wizard open
  if (s.result == 0) s.result = 1;
  close_sheet(s);
}

// Button clicks and PSM_PRESSBUTTON meet here. The checks on the buttons keep a message from
// pressing a wizard button or Apply that the user could not press.
void press(Sheet &s, WPARAM button) {
  switch (button) {
    case PSBTN_BACK:
      if (s.wizard && usable(s, ID_PSBACK)) wizard_step(s, -1);
      break;
    case PSBTN_NEXT:
      if (s.wizard && usable(s, ID_PSNEXT)) wizard_step(s, +1);
      break;
    case PSBTN_FINISH:
      if (s.wizard && usable(s, ID_PSFINISH)) wizard_finish(s);
      break;
    case PSBTN_OK:
      if (apply(s, true)) close_sheet(s);
      break;
    case PSBTN_APPLYNOW:
      if (IsWindowEnabled(GetDlgItem(s.hwnd, ID_APPLY_NOW))) apply(s, false);
      break;
    case PSBTN_CANCEL:
      cancel(s);
      break;
    case PSBTN_HELP:
      if (s.cur >= 0) notify_page(s, s.cur, PSN_HELP);
      break;
  }
}

// The value returned is the answer to the sender; sheet_proc stores it in DWLP_MSGRESULT. Messages
// without a case here answer 0.
LRESULT sheet_message(Sheet &s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PSM_SETCURSEL: {
      // A page handle in lParam wins over the index in wParam.
      int i = lp ? index_of_handle(s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : int(wp);
      return select_page(s, i);
    }
    case PSM_SETCURSELID:
      return select_page(s, index_of_id(s, lp));
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      int i = index_of_window(s, reinterpret_cast<HWND>(wp));
      // The window in wParam has to be a page of this sheet; for another window no flag changes.
      if (i < 0) return FALSE;
      s.changed[size_t(i)] = msg == PSM_CHANGED;
      update_apply(s);
      return TRUE;
    }
    case PSM_GETTABCONTROL:
      return reinterpret_cast<LRESULT>(s.tab);
    case PSM_GETCURRENTPAGEHWND:
      return reinterpret_cast<LRESULT>(s.cur >= 0 ? s.windows[size_t(s.cur)] : nullptr);
    case PSM_HWNDTOINDEX:
      return index_of_window(s, reinterpret_cast<HWND>(wp));
    case PSM_INDEXTOHWND:
      return int(wp) >= 0 && wp < s.windows.size() ? reinterpret_cast<LRESULT>(s.windows[wp]) : 0;
    case PSM_PAGETOINDEX:
      return index_of_handle(s, reinterpret_cast<HPROPSHEETPAGE>(lp));
    case PSM_INDEXTOPAGE:
      return wp < s.pages.size() ? reinterpret_cast<LRESULT>(s.pages[wp]) : 0;
    case PSM_IDTOINDEX:
      return index_of_id(s, lp);
    case PSM_PRESSBUTTON:
      press(s, wp);
      // Says that the message was handled, not that the button did anything.
      return TRUE;
    case PSM_APPLY:
      // Runs even while the Apply button is disabled, unlike PSBTN_APPLYNOW.
      return apply(s, false);
    case PSM_QUERYSIBLINGS:
      // Every page made so far hears it, in order, until one answers non-zero.
      for (HWND w : s.windows)
        if (w)
          if (LRESULT r = SendMessageW(w, PSM_QUERYSIBLINGS, wp, lp)) return r;
      return 0;
    case PSM_CANCELTOCLOSE:
      if (HWND ok = GetDlgItem(s.hwnd, IDOK)) EnableWindow(ok, FALSE);
      SetDlgItemTextW(s.hwnd, IDCANCEL, u"Close");
      return TRUE;
    case PSM_RESTARTWINDOWS:
      s.result = ID_PSRESTARTWINDOWS;
      return TRUE;
    case PSM_REBOOTSYSTEM:
      s.result = ID_PSREBOOTSYSTEM;
      return TRUE;
    case PSM_SETTITLEW: {
      auto t = reinterpret_cast<LPCWSTR>(lp);
      // A title given as a resource id is refused; just text is taken.
      if (!t || IS_INTRESOURCE(t)) return FALSE;
      // With PSH_PROPTITLE in wParam, "Mouse" becomes "Mouse Properties".
      std::u16string title = (wp & PSH_PROPTITLE) ? std::u16string(t) + u" Properties" : std::u16string(t);
      return SetWindowTextW(s.hwnd, title.c_str());
    }
    case PSM_GETRESULT:
      return s.result;
    case PSM_SETWIZBUTTONS:
      if (s.wizard) set_wizard_buttons(s, DWORD(lp));
      return 0;
    case PSM_SETFINISHTEXTW:
      // The Finish button takes the text and stands alone.
      if (!s.wizard) return 0;
      if (lp && !IS_INTRESOURCE(lp)) SetDlgItemTextW(s.hwnd, ID_PSFINISH, reinterpret_cast<LPCWSTR>(lp));
      ShowWindow(GetDlgItem(s.hwnd, ID_PSBACK), SW_HIDE);
      ShowWindow(GetDlgItem(s.hwnd, ID_PSNEXT), SW_HIDE);
      ShowWindow(GetDlgItem(s.hwnd, ID_PSFINISH), SW_SHOW);
      EnableWindow(GetDlgItem(s.hwnd, ID_PSFINISH), TRUE);
      SendMessageW(s.hwnd, DM_SETDEFID, ID_PSFINISH, 0);
      return 0;
    case PSM_ISDIALOGMESSAGE:
      return IsDialogMessageW(s.hwnd, reinterpret_cast<LPMSG>(lp));
  }
  return 0;
}

// The id travels in the menu argument, as for any child window, and comes back in WM_COMMAND.
HWND add_button(HWND sheet, int id, LPCWSTR text, int x, int y, bool def) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  return CreateWindowExW(0, u"Button", text, style, x, y, kButtonW, kButtonH, sheet,
                         reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
}

// Turns dialog units into pixels with a fixed base of 6 by 13: a page of 200 by 150 units needs
// 300 by 244. Width and height are maximised separately, so they may come from different pages.
SIZE largest_page(const Sheet &s) {
  SIZE size{};
  for (HPROPSHEETPAGE p : s.pages) {
    size.cx = std::max<LONG>(size.cx, MulDiv(p->cx, 6, 4));
    size.cy = std::max<LONG>(size.cy, MulDiv(p->cy, 13, 8));
  }
  return size;
}

// Takes a client size and adds the caption and borders. The adjusted rectangle may start at
// negative coordinates, so the size is the difference of its edges.
void fit_frame(Sheet &s, int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(s.hwnd, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongW(s.hwnd, GWL_EXSTYLE)));
  SetWindowPos(s.hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A wizard: the pages at the top (the hidden tab control keeps their place), Back, Next, Finish, Cancel and
// Help in a row below.
void lay_out_wizard(Sheet &s) {
  SIZE page = largest_page(s);
  MoveWindow(s.tab, 0, 0, page.cx, page.cy, FALSE);
  // Five buttons with their margins need 417 pixels, so a narrower page does not set the width.
  int width = std::max<int>(page.cx, 5 * (kButtonW + kMargin) + kMargin);
  int y = page.cy + kMargin;
  // Buttons are placed from right to left. At width 417 without Help or a separate Finish, Cancel
  // starts at 335, Next and the hidden Finish share 253, and Back sits at 178, touching Next.
  int x = width - kMargin - kButtonW;
  if (s.header.dwFlags & PSH_HASHELP) {
    add_button(s.hwnd, IDHELP, u"Help", x, y, false);
    x -= kButtonW + kMargin;
  }
  add_button(s.hwnd, IDCANCEL, u"Cancel", x, y, false);
  x -= kButtonW + kMargin;
  HWND finish = add_button(s.hwnd, ID_PSFINISH, u"Finish", x, y, false);
  if (!(s.header.dwFlags & PSH_WIZARDHASFINISH)) {
    ShowWindow(finish, SW_HIDE);  // Finish takes Next's place when a page asks for it
  } else {
    x -= kButtonW + kMargin;
  }
  add_button(s.hwnd, ID_PSNEXT, u"&Next >", x, y, true);
  add_button(s.hwnd, ID_PSBACK, u"< &Back", x - kButtonW, y, false);
  SendMessageW(s.hwnd, DM_SETDEFID, ID_PSNEXT, 0);
  fit_frame(s, width, y + kButtonH + kMargin);
}

// Sizes the frame for the largest page and lays out the tab control and buttons.
void lay_out(Sheet &s) {
  if (s.wizard) {
    lay_out_wizard(s);
    return;
  }
  SIZE page = largest_page(s);
  int cx = page.cx, cy = page.cy;
  RECT tab{kMargin, kMargin, kMargin + cx, kMargin + cy};
  // With TRUE the message works backwards, from the page area wanted to the size of the whole
  // control. That moves the top left corner outwards, and the shift on the next line brings it
  // back to the margin.
  SendMessageW(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
  OffsetRect(&tab, kMargin - tab.left, kMargin - tab.top);
  MoveWindow(s.tab, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, FALSE);
  int width = std::max<int>(tab.right + kMargin, 3 * (kButtonW + kMargin) + kMargin);
  int y = tab.bottom + kMargin;
  bool no_apply = s.header.dwFlags & PSH_NOAPPLYNOW;
  int x = width - kMargin - kButtonW;
  if (s.header.dwFlags & PSH_HASHELP) {
    add_button(s.hwnd, IDHELP, u"Help", x, y, false);
    x -= kButtonW + kMargin;
  }
  if (!no_apply) {
    // Starts disabled, since no page has reported a change yet; update_apply enables it.
    EnableWindow(add_button(s.hwnd, ID_APPLY_NOW, u"&Apply", x, y, false), FALSE);
    x -= kButtonW + kMargin;
  }
  add_button(s.hwnd, IDCANCEL, u"Cancel", x, y, false);
  add_button(s.hwnd, IDOK, u"OK", x - kButtonW - kMargin, y, true);
  SendMessageW(s.hwnd, DM_SETDEFID, IDOK, 0);
  fit_frame(s, width, y + kButtonH + kMargin);
}

// Falls back to the first page when the index is out of range, when no title equals pStartPage
// exactly, or when pStartPage is an id and not text.
int start_page(const Sheet &s) {
  const PROPSHEETHEADERW &h = s.header;
  if (!(h.dwFlags & PSH_USEPSTARTPAGE)) return h.nStartPage < s.pages.size() ? int(h.nStartPage) : 0;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    if (IS_INTRESOURCE(h.pStartPage) || s.pages[i]->title != h.pStartPage) continue;
    return int(i);
  }
  return 0;
}

BOOL init_sheet(HWND hwnd, Sheet &s) {
  // The handle and the pointer have to be in place before controls and pages are made, because
  // pages send PSM_ messages to the frame as early as their first notification.
  s.hwnd = hwnd;
  SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
  // Tabs that do not fit the page's width wrap into further rows; the frame grows to hold them.
  DWORD tab_style = WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | (s.wizard ? 0 : WS_VISIBLE | TCS_MULTILINE);
  s.tab = CreateWindowExW(0, WC_TABCONTROLW, u"", tab_style, 0, 0, 10, 10,
                          hwnd, reinterpret_cast<HMENU>(INT_PTR(IDC_PROPSHEET_TAB)), nullptr, nullptr);
  // Tabs go in by page index, so the tab control's selection can be used directly as an index into
  // pages.
  for (size_t i = 0; i < s.pages.size(); ++i) {
    TCITEMW it{};
    it.mask = TCIF_TEXT | TCIF_PARAM;
    it.pszText = s.pages[i]->title.data();
    it.lParam = LPARAM(i);
    SendMessageW(s.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&it));
  }
  // Has to come before show_page, since page_area takes a page's place from the tab control.
  lay_out(s);
  // The owner's callback runs with the controls in place but before the first page is made.
  if ((s.header.dwFlags & PSH_USECALLBACK) && s.header.pfnCallback)
    s.header.pfnCallback(hwnd, PSCB_INITIALIZED, 0);
  int first = start_page(s);
  // If the start page cannot be made or refuses PSN_SETACTIVE, the pages are tried from the first
  // on until one becomes current.
  if (!show_page(s, first))
    for (int i = 0; i < int(s.pages.size()) && s.cur < 0; ++i) show_page(s, i);
  return FALSE;  // the focus is already where the page put it
}

INT_PTR CALLBACK sheet_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) return init_sheet(hwnd, *reinterpret_cast<Sheet *>(lp));
  Sheet *s = sheet_of(hwnd);
  // The dialog can receive messages before WM_INITDIALOG, when there is no Sheet yet.
  if (!s) return FALSE;
  // Returning TRUE makes the dialog manager hand DWLP_MSGRESULT to the sender.
  if (msg >= PSM_SETCURSEL && msg <= PSM_GETRESULT) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, sheet_message(*s, msg, wp, lp));
    return TRUE;
  }
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:  // Enter: in a wizard, the default of Next and Finish
          press(*s, !s->wizard ? PSBTN_OK : usable(*s, ID_PSNEXT) ? PSBTN_NEXT : PSBTN_FINISH);
          return TRUE;
        case IDCANCEL:
          press(*s, PSBTN_CANCEL);
          return TRUE;
        case ID_APPLY_NOW:
          press(*s, PSBTN_APPLYNOW);
          return TRUE;
        case IDHELP:
          press(*s, PSBTN_HELP);
          return TRUE;
        case ID_PSBACK:
          press(*s, PSBTN_BACK);
          return TRUE;
        case ID_PSNEXT:
          press(*s, PSBTN_NEXT);
          return TRUE;
        case ID_PSFINISH:
          press(*s, PSBTN_FINISH);
          return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto *n = reinterpret_cast<NMHDR *>(lp);
      if (n->hwndFrom != s->tab) return FALSE;
      if (n->code == TCN_SELCHANGING) {
        // A stored TRUE stops the tab control from changing its selection, so the page's refusal
        // is turned round.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, !leave_current(*s));
        return TRUE;
      }
      if (n->code == TCN_SELCHANGE) {
        int want = int(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
        // Calls show_page and not select_page because the old page has already agreed to go during
        // TCN_SELCHANGING. If the new page refuses, the tab selection is put back to match cur.
        if (!show_page(*s, want)) SendMessageW(s->tab, TCM_SETCURSEL, WPARAM(s->cur), 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      // The close box takes the same path as Cancel, so a page can stop it as well.
      press(*s, PSBTN_CANCEL);
      return TRUE;
    case WM_NCDESTROY:
      // The child windows are already gone at this point, so the stored handles are dropped.
      for (HWND &w : s->windows) w = nullptr;
      if (s->own_pages)
        for (HPROPSHEETPAGE p : s->pages) DestroyPropertySheetPage(p);
      // A modal Sheet is left alone here because PropertySheetW still holds it.
      if (s->modeless) delete s;
      SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}

// The frame's template: caption only; controls are added at WM_INITDIALOG.
std::vector<WORD> frame_template(const std::u16string &caption, bool modeless) {
  DLGTEMPLATE t{};
  // A modeless dialog is not shown by its creation call unless the template says so, whereas
  // DialogBoxIndirectParamW shows the modal one itself.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | (modeless ? WS_VISIBLE : 0);
  t.dwExtendedStyle = WS_EX_CONTROLPARENT;
  // The size is provisional; fit_frame replaces it while the dialog is being set up.
  t.cx = 200;
  t.cy = 150;
  std::vector<WORD> out(sizeof t / 2);
  std::memcpy(out.data(), &t, sizeof t);
  out.push_back(0);  // no menu
  out.push_back(0);  // the dialog class
  for (char16_t c : caption) out.push_back(c);
  out.push_back(0);
  return out;
}

std::u16string caption_of(const PROPSHEETHEADERW &h) {
  std::u16string c;
  if (h.pszCaption && IS_INTRESOURCE(h.pszCaption)) {
    WCHAR buf[256];
    int n = LoadStringW(h.hInstance, UINT(reinterpret_cast<ULONG_PTR>(h.pszCaption)), buf, 256);
    c.assign(buf, size_t(n > 0 ? n : 0));
  } else if (h.pszCaption) {
    c = h.pszCaption;
  }
  // An empty caption gives just "Properties", without the leading space.
  if (h.dwFlags & PSH_PROPTITLE) c += c.empty() ? u"Properties" : u" Properties";
  return c;
}

bool collect_pages(Sheet &s, const PROPSHEETHEADERW &h) {
  if (h.dwFlags & PSH_PROPSHEETPAGE) {
    // Set before the loop, so that when a later page fails the caller destroys the ones already
    // made.
    s.own_pages = true;
    const BYTE *p = reinterpret_cast<const BYTE *>(h.ppsp);
    for (UINT i = 0; i < h.nPages; ++i) {
      auto *psp = reinterpret_cast<const PROPSHEETPAGEW *>(p);
      HPROPSHEETPAGE page = CreatePropertySheetPageW(psp);
      if (!page) return false;
      s.pages.push_back(page);
      // Steps by the entry's own dwSize, not by the structure's size, because entries may carry
      // extra data behind them.
      p += psp->dwSize;
    }
  } else {
    // Null handles are dropped, so later pages move up: with the second of three handles null, the
    // third becomes page 1.
    for (UINT i = 0; i < h.nPages; ++i)
      if (h.phpage[i]) s.pages.push_back(h.phpage[i]);
  }
  // Sized after the null handles are gone, to keep the three vectors in step.
  s.windows.assign(s.pages.size(), nullptr);
  s.changed.assign(s.pages.size(), false);
  return !s.pages.empty();
}

}  // namespace

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW h) {
  if (!h || h->dwSize < PROPSHEETHEADERW_V1_SIZE || (h->nPages && !h->ppsp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The tab control class has to exist before init_sheet creates one.
  qv::comctl::register_classes();
  auto s = std::make_unique<Sheet>();
  // Copies what the caller's version of the structure holds; fields beyond a shorter one stay
  // zero.
  std::memcpy(&s->header, h, std::min<size_t>(h->dwSize, sizeof s->header));
  s->modeless = h->dwFlags & PSH_MODELESS;
  s->wizard = h->dwFlags & PSH_WIZARD;
  if (!collect_pages(*s, *h)) {
    if (s->own_pages)
      for (HPROPSHEETPAGE p : s->pages) DestroyPropertySheetPage(p);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto tmpl = frame_template(caption_of(*h), s->modeless);
  auto *dt = reinterpret_cast<LPCDLGTEMPLATE>(tmpl.data());
  if (s->modeless) {
    HWND w = CreateDialogIndirectParamW(h->hInstance, dt, h->hwndParent, sheet_proc, reinterpret_cast<LPARAM>(s.get()));
    if (!w) return -1;
    // WM_NCDESTROY deletes the Sheet from now on, so the pointer must not be freed here as well.
    s.release();  // the sheet window owns it now
    return reinterpret_cast<INT_PTR>(w);
  }
  // Returns after EndDialog, so the Sheet on this side outlives its window. The answer is the
  // sheet's result: 0 after a plain Cancel, 1 after OK or Finish, or a restart code.
  INT_PTR r = DialogBoxIndirectParamW(h->hInstance, dt, h->hwndParent, sheet_proc, reinterpret_cast<LPARAM>(s.get()));
  return r < 0 ? -1 : r;
}

// Tooltips: tools are rectangles of a window (or whole windows with TTF_IDISHWND) with a text, a resource
// string, or a text the owner gives through TTN_GETDISPINFO. A relayed mouse move over a tool shows the tip
// after the initial delay, a button press hides it; tracking tools show where TTM_TRACKPOSITION says. A shown
// tip is a visible popup whose window text is the tip's text, so tests read what a user would see.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/classes.h"
#include "comctl/common.h"

namespace qv::comctl {
namespace {

#ifndef WM_MOUSEFIRST
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSELAST 0x020E
#endif
#ifndef MA_NOACTIVATE
#define MA_NOACTIVATE 3
#endif

// Picks the tool whose tip is due and shows it in the control's own popup window. The Tooltip
// record in window slot 0 holds the tools and three indexes into them (hover, showing, tracking),
// -1 meaning none. Mouse messages arrive through TTM_RELAYEVENT, from a caller or from
// relaying_proc on a subclassed window; relay finds the tool and either calls show or starts
// kShowTimer. show then starts kPopTimer, whose tick calls hide. Tools leave through delete_tool,
// which keeps the indexes and the relaying in step with the list.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;
constexpr int kMargin = 4;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::u16string text;
  bool callback = false;
  UINT resource = 0;  // a string id when the text is MAKEINTRESOURCE
  LPARAM param = 0;
};

struct Tooltip {
  std::vector<Tool> tools;
  bool active = true;
  int initial = 500, autopop = 5000, reshow = 100;
  // Negative means no maximum: the text then stays on one line.
  int max_width = -1;
  RECT margin{};
  COLORREF bk = CLR_DEFAULT, fg = CLR_DEFAULT;
  int hover = -1;    // the tool under the mouse
  int showing = -1;  // the tool whose tip is up
  int tracking = -1;
  POINT track_at{};
  POINT last_mouse{};  // screen position of the last relayed move
};

Tooltip *state(HWND h) { return reinterpret_cast<Tooltip *>(GetWindowLongPtrW(h, 0)); }

// The window and id together are a tool's identity; flags and rectangle play no part in the match.
bool same_tool(const Tool &t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int find(const Tooltip &s, const TTTOOLINFOW &ti) {
  for (int i = 0; i < int(s.tools.size()); ++i)
    if (same_tool(s.tools[size_t(i)], ti.hwnd, ti.uId)) return i;
  return -1;
}

void set_text(Tool &t, const TTTOOLINFOW &ti) {
  // The text is a callback, a string id or a copied string, one at a time. The callback marker is
  // not a readable pointer, so it has to be ruled out before the string is copied.
  t.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
  t.resource = 0;
  t.text.clear();
  if (t.callback || !ti.lpszText) return;
  if (IS_INTRESOURCE(ti.lpszText)) {
    t.resource = UINT(reinterpret_cast<ULONG_PTR>(ti.lpszText));
    return;
  }
  t.text = ti.lpszText;
}

Tool tool_from(const TTTOOLINFOW &ti) {
  Tool t;
  t.flags = ti.uFlags;
  t.hwnd = ti.hwnd;
  t.id = ti.uId;
  t.rect = ti.rect;
  t.hinst = ti.hinst;
  set_text(t, ti);
  // lParam lies beyond the smallest accepted structure, so cbSize must show that the caller's
  // structure reaches that far.
  if (ti.cbSize >= TTTOOLINFOW_V1_SIZE + sizeof(LPARAM)) t.param = ti.lParam;
  return t;
}

// Gives the text back in the form it was set: the callback marker, the string id, or a copy into
// the caller's buffer with a limit of 80.
void fill_info(const Tool &t, TTTOOLINFOW &ti) {
  ti.uFlags = t.flags;
  ti.hwnd = t.hwnd;
  ti.uId = t.id;
  ti.rect = t.rect;
  ti.hinst = t.hinst;
  if (ti.cbSize >= TTTOOLINFOW_V1_SIZE + sizeof(LPARAM)) ti.lParam = t.param;
  if (t.callback) ti.lpszText = LPSTR_TEXTCALLBACKW;
  else if (t.resource) ti.lpszText = reinterpret_cast<LPWSTR>(ULONG_PTR(t.resource));
  else if (ti.lpszText && !IS_INTRESOURCE(ti.lpszText)) copy_text(t.text, ti.lpszText, 80);
}

std::u16string load_string(HINSTANCE inst, UINT id) {
  WCHAR buf[1024];
  int n = LoadStringW(inst, id, buf, 1024);
  return n > 0 ? std::u16string(buf, size_t(n)) : u"";
}

// The text the tip shows now; a callback asks the tool's window.
std::u16string text_of(HWND h, Tool &t) {
  if (t.resource) return load_string(t.hinst, t.resource);
  if (!t.callback) return t.text;
  NMTTDISPINFOW d{};
  d.hdr.hwndFrom = h;
  d.hdr.idFrom = t.id;
  d.hdr.code = TTN_GETDISPINFOW;
  // The owner answers in this same field with TTF_DI_SETITEM, so only the flag it needs to read
  // idFrom is passed in.
  d.uFlags = t.flags & TTF_IDISHWND;
  d.lParam = t.param;
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&d));
  std::u16string text;
  // The owner may point lpszText at a string, put a string id there with hinst, or fill szText.
  // The structure starts zeroed, so an owner that does not answer yields an empty text.
  if (d.lpszText && d.lpszText != LPSTR_TEXTCALLBACKW) {
    if (IS_INTRESOURCE(d.lpszText)) text = load_string(d.hinst, UINT(reinterpret_cast<ULONG_PTR>(d.lpszText)));
    else text = d.lpszText;
  } else {
    text = d.szText;
  }
  // The owner asked to have its answer kept: the tool stops being a callback and later calls
  // return this text without asking.
  if (d.uFlags & TTF_DI_SETITEM) {
    t.callback = false;
    t.text = text;
  }
  return text;
}

// Lines as the tip lays them out: CR LF breaks only once a maximum width is set, and words wrap at it.
std::vector<std::u16string> lines_of(const Tooltip &s, const std::u16string &text) {
  if (s.max_width < 0) {
    std::u16string one;
    // CR and LF each become a space, so "a\r\nb" turns into "a", two spaces and "b".
    for (char16_t c : text) one.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
    return {one};
  }
  std::vector<std::u16string> out;
  size_t start = 0;
  // The bound includes text.size() so that a trailing line feed still yields its empty last line:
  // "a\n" gives "a" and "".
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    std::u16string cur;
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t space = line.find(u' ', pos);
      std::u16string word = line.substr(pos, space == std::u16string::npos ? std::u16string::npos : space - pos);
      std::u16string next = cur.empty() ? word : cur + u" " + word;
      // The line breaks only when it already holds something, so a word wider than the maximum
      // gets a line to itself instead of leaving an empty one before it.
      if (!cur.empty() && text_width(nullptr, next) > s.max_width) {
        out.push_back(cur);
        cur = word;
      } else {
        cur = next;
      }
      if (space == std::u16string::npos) break;
      pos = space + 1;
    }
    out.push_back(cur);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return out;
}

void hide(HWND h, Tooltip &s) {
  // Both timers stop even when no tip is up, which cancels a tip still waiting for its initial
  // delay.
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  if (s.showing < 0) return;
  Tool &t = s.tools[size_t(s.showing)];
  // Cleared before the owner hears TTN_POP, so a call back into the control finds no tip showing
  // and a nested hide does not notify twice.
  s.showing = -1;
  ShowWindow(h, SW_HIDE);
  NMHDR n{h, t.id, TTN_POP};
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&n));
}

void show(HWND h, Tooltip &s, int index, POINT at) {
  // A window timer repeats until it is killed; this makes the initial delay fire once.
  KillTimer(h, kShowTimer);
  if (index < 0 || index >= int(s.tools.size()) || !s.active) return;
  // The owner's answer to TTN_GETDISPINFO may add or delete tools: work from a copy and look again after.
  Tool t = s.tools[size_t(index)];
  std::u16string text = text_of(h, t);
  // The slot must still hold the same window and id; if the owner's answer removed or moved the
  // tool, nothing is shown.
  if (index >= int(s.tools.size()) || !same_tool(s.tools[size_t(index)], t.hwnd, t.id)) return;
  if (!t.callback) s.tools[size_t(index)] = t;  // TTF_DI_SETITEM kept the text
  // A tool without text has no tip, and one already up is taken down as well.
  if (text.empty()) {
    hide(h, s);
    return;
  }
  if (s.showing >= 0 && s.showing != index) hide(h, s);  // the old tip goes before the new one comes
  std::vector<std::u16string> lines = lines_of(s, text);
  int width = 0;
  for (const auto &l : lines) width = std::max(width, text_width(nullptr, l));
  int height = int(lines.size()) * line_height(nullptr);
  std::u16string shown;
  // The laid-out lines are joined with CR LF into the window text. paint draws that text without
  // wrapping, so the breaks chosen here are the ones seen.
  for (size_t k = 0; k < lines.size(); ++k) shown += (k ? u"\r\n" : u"") + lines[k];
  SetWindowTextW(h, shown.c_str());
  // Set before TTN_SHOW goes out, so the owner can already query the current tool while handling
  // it.
  s.showing = index;
  NMHDR n{h, t.id, TTN_SHOW};
  // A nonzero answer says the owner has positioned the window itself; only the size is then
  // applied.
  bool placed = SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&n)) != 0;
  int w = width + 2 * kMargin + s.margin.left + s.margin.right;
  int ht = height + 2 * kMargin + s.margin.top + s.margin.bottom;
  if (placed)
    SetWindowPos(h, HWND_TOPMOST, 0, 0, w, ht, SWP_NOMOVE | SWP_NOACTIVATE);
  else
    SetWindowPos(h, HWND_TOPMOST, at.x, at.y, w, ht, SWP_NOACTIVATE);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  KillTimer(h, kPopTimer);
  // Tracking tips stay up until they are hidden by a message, and an autopop time of 0 also means
  // no time limit.
  if (!(t.flags & TTF_TRACK) && s.autopop > 0) SetTimer(h, kPopTimer, UINT(s.autopop), nullptr);
}

// Where a tip for the mouse goes: below the pointer.
POINT below(POINT screen) { return {screen.x, screen.y + 20}; }

// The earliest added tool wins where rectangles overlap. Tracking tools are passed over, since the
// mouse does not bring up their tips.
int tool_at(const Tooltip &s, HWND hwnd, POINT client) {
  for (int i = 0; i < int(s.tools.size()); ++i) {
    const Tool &t = s.tools[size_t(i)];
    if (t.flags & TTF_TRACK) continue;
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == hwnd) return i;
    } else if (t.hwnd == hwnd && PtInRect(&t.rect, client)) {
      return i;
    }
  }
  return -1;
}

void relay(HWND h, Tooltip &s, const MSG &m) {
  switch (m.message) {
    case WM_MOUSEMOVE: {
      // The cast through short keeps coordinates left of or above the client area negative: 0xFFFF
      // is -1, not 65535.
      POINT pt{short(LOWORD(m.lParam)), short(HIWORD(m.lParam))};
      int i = tool_at(s, m.hwnd, pt);
      POINT screen = pt;
      ClientToScreen(m.hwnd, &screen);
      // Recorded even when the tool has not changed, so a delayed tip appears at the pointer's
      // latest place and not where it entered the tool.
      s.last_mouse = screen;
      // Moves within one tool neither restart the delay nor bring back a tip that has timed out;
      // the pointer has to leave the tool first.
      if (i == s.hover) return;
      s.hover = i;
      if (i < 0) {
        hide(h, s);
        return;
      }
      // With a tip already up, moving to another tool switches at once, without a second delay.
      if (s.showing >= 0 || s.initial <= 0)
        show(h, s, i, below(screen));
      else
        SetTimer(h, kShowTimer, UINT(s.initial), nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      hide(h, s);
      // Forgetting the hovered tool lets the next move over it start the delay again.
      s.hover = -1;
      return;
  }
}

// TTF_SUBCLASS: the tool's window relays its own mouse messages to every tooltip that asked.
struct Subclass {
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
};
// One map serves every tooltip control, keyed by the subclassed window, so a window used by
// several controls is hooked once.
std::map<HWND, Subclass> &subclasses() {
  static std::map<HWND, Subclass> map;
  return map;
}

LRESULT CALLBACK relaying_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto found = subclasses().find(w);
  if (found == subclasses().end()) return DefWindowProcW(w, msg, wp, lp);
  WNDPROC previous = found->second.previous;
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
    MSG m{w, msg, wp, lp, 0, {}};
    // Relaying can run owner code that adds or deletes tools, which changes the stored list; the
    // loop therefore walks a copy.
    std::vector<HWND> tips = found->second.tips;
    for (HWND tip : tips) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  // The entry goes with the window's last message. The local copy of previous is still valid after
  // the erase and receives that message below.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    subclasses().erase(w);
  }
  return CallWindowProcW(previous, w, msg, wp, lp);
}

// For a TTF_IDISHWND tool the id is the window under the mouse, while hwnd is the one that gets
// notifications.
HWND subclass_target(const Tool &t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

void subclass(HWND tip, const Tool &t) {
  HWND w = subclass_target(t);
  if (!(t.flags & TTF_SUBCLASS) || !IsWindow(w)) return;
  auto [entry, fresh] = subclasses().try_emplace(w);
  // The procedure is swapped only for a new entry. Doing it twice would record relaying_proc as
  // its own predecessor, and it would call itself without end.
  if (fresh)
    entry->second.previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(relaying_proc)));
  // A control is listed once per window however many of its tools share it, or each move would be
  // relayed repeatedly.
  if (std::find(entry->second.tips.begin(), entry->second.tips.end(), tip) == entry->second.tips.end())
    entry->second.tips.push_back(tip);
}

// The tool must already be gone from s.tools, or the loop would find it and keep the relay. Only
// this control leaves the list; relaying_proc stays in place and passes messages on.
void unsubclass(HWND tip, const Tooltip &s, HWND w) {
  for (const Tool &t : s.tools)
    if ((t.flags & TTF_SUBCLASS) && subclass_target(t) == w) return;  // another tool still needs it
  auto found = subclasses().find(w);
  if (found == subclasses().end()) return;
  auto &tips = found->second.tips;
  tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
}

void delete_tool(HWND h, Tooltip &s, int i) {
  // The tip comes down before the erase because hide reads the tool's window and id for TTN_POP.
  if (s.showing == i) hide(h, s);
  Tool gone = s.tools[size_t(i)];
  s.tools.erase(s.tools.begin() + i);
  // Indexes above the removed slot move down by one: deleting tool 1 turns a hover of 3 into 2,
  // and a hover of 1 into -1.
  auto shift = [i](int &v) {
    if (v == i) v = -1;
    else if (v > i) --v;
  };
  shift(s.showing);
  shift(s.hover);
  shift(s.tracking);
  if (gone.flags & TTF_SUBCLASS) unsubclass(h, s, subclass_target(gone));
}

LRESULT delay_message(Tooltip &s, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == TTM_GETDELAYTIME) return wp == TTDT_AUTOPOP ? s.autopop : wp == TTDT_RESHOW ? s.reshow : s.initial;
  // The time is a signed 16-bit value in milliseconds, and a negative one restores the default.
  int v = short(LOWORD(lp));
  switch (wp) {
    case TTDT_AUTOMATIC:
      // The other two times follow from the initial one: 500 gives 5000 and 100, the starting
      // defaults, and 200 gives 2000 and 40.
      s.initial = v < 0 ? 500 : v;
      s.autopop = s.initial * 10;
      s.reshow = s.initial / 5;
      break;
    case TTDT_INITIAL: s.initial = v < 0 ? 500 : v; break;
    case TTDT_AUTOPOP: s.autopop = v < 0 ? 5000 : v; break;
    case TTDT_RESHOW: s.reshow = v < 0 ? 100 : v; break;
  }
  return 0;
}

LRESULT tool_message(HWND h, Tooltip &s, UINT msg, WPARAM wp, LPARAM lp) {
  auto *ti = reinterpret_cast<TTTOOLINFOW *>(lp);
  int i = ti ? find(s, *ti) : -1;
  switch (msg) {
    case TTM_ADDTOOLW:
      if (!ti || ti->cbSize < TTTOOLINFOW_V1_SIZE) return FALSE;
      // Adding a tool with a known window and id replaces it in place, so the count and the other
      // indexes stay as they were.
      if (i >= 0) s.tools[size_t(i)] = tool_from(*ti);
      else s.tools.push_back(tool_from(*ti)), i = int(s.tools.size()) - 1;
      subclass(h, s.tools[size_t(i)]);
      return TRUE;
    case TTM_DELTOOLW:
      if (i >= 0) delete_tool(h, s, i);
      return 0;
    case TTM_NEWTOOLRECTW:
      if (i >= 0) s.tools[size_t(i)].rect = ti->rect;
      return 0;
    case TTM_GETTOOLINFOW:
      if (i < 0) return FALSE;
      fill_info(s.tools[size_t(i)], *ti);
      return TRUE;
    case TTM_SETTOOLINFOW:
      if (i >= 0) s.tools[size_t(i)] = tool_from(*ti);
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (i < 0) return 0;
      set_text(s.tools[size_t(i)], *ti);
      // A tip that is up is rebuilt at once, at the tracking position for a tracking tool and
      // below the last mouse place for others.
      if (s.showing == i) show(h, s, i, s.tools[size_t(i)].flags & TTF_TRACK ? s.track_at : below(s.last_mouse));
      return 0;
    case TTM_GETTEXTW:
      if (i < 0 || !ti->lpszText) return 0;
      copy_text(text_of(h, s.tools[size_t(i)]), ti->lpszText, wp ? int(wp) : 80);
      return 0;
    case TTM_GETTOOLCOUNT: return LRESULT(s.tools.size());
    case TTM_ENUMTOOLSW:
      if (!ti || wp >= s.tools.size()) return FALSE;
      fill_info(s.tools[wp], *ti);
      return TRUE;
    case TTM_GETCURRENTTOOLW:
      if (s.showing < 0) return FALSE;
      if (ti) fill_info(s.tools[size_t(s.showing)], *ti);
      return TRUE;
    case TTM_HITTESTW: {
      auto *ht = reinterpret_cast<TTHITTESTINFOW *>(lp);
      int k = ht ? tool_at(s, ht->hwnd, ht->pt) : -1;
      if (k < 0) return FALSE;
      fill_info(s.tools[size_t(k)], ht->ti);
      return TRUE;
    }
    case TTM_TRACKACTIVATE: {
      if (!wp) {
        // Ending tracking must not take down a tip that belongs to some other tool.
        if (s.tracking >= 0 && s.showing == s.tracking) hide(h, s);
        s.tracking = -1;
        return 0;
      }
      if (i < 0 || !(s.tools[size_t(i)].flags & TTF_TRACK)) return 0;
      s.tracking = i;
      show(h, s, i, s.track_at);
      return 0;
    }
  }
  return 0;
}

LRESULT message(HWND h, Tooltip &s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TTM_ACTIVATE:
      s.active = wp != 0;
      if (!s.active) hide(h, s);
      return 0;
    case TTM_SETDELAYTIME:
    case TTM_GETDELAYTIME: return delay_message(s, msg, wp, lp);
    case TTM_RELAYEVENT:
      if (lp) relay(h, s, *reinterpret_cast<const MSG *>(lp));
      return 0;
    case TTM_TRACKPOSITION:
      s.track_at = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
      // A tracked tip that is up follows at once; otherwise the position waits for
      // TTM_TRACKACTIVATE.
      if (s.tracking >= 0 && s.showing == s.tracking)
        SetWindowPos(h, HWND_TOPMOST, s.track_at.x, s.track_at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = s.max_width;
      s.max_width = int(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return s.max_width;
    case TTM_SETMARGIN:
      if (lp) s.margin = *reinterpret_cast<const RECT *>(lp);
      return 0;
    case TTM_GETMARGIN:
      if (lp) *reinterpret_cast<RECT *>(lp) = s.margin;
      return 0;
    case TTM_SETTIPBKCOLOR: s.bk = COLORREF(wp); return 0;
    case TTM_GETTIPBKCOLOR: return LRESULT(s.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.bk);
    case TTM_SETTIPTEXTCOLOR: s.fg = COLORREF(wp); return 0;
    case TTM_GETTIPTEXTCOLOR: return LRESULT(s.fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.fg);
    case TTM_POP: hide(h, s); return 0;
    case TTM_POPUP: {
      POINT at{};
      GetCursorPos(&at);
      // Falls back to the first tool when none is hovered; with no tools the -1 makes show return
      // without a tip.
      show(h, s, s.hover >= 0 ? s.hover : (s.tools.empty() ? -1 : 0), below(at));
      return 0;
    }
    case TTM_UPDATE:
      if (s.showing >= 0) show(h, s, s.showing, below(s.last_mouse));
      return 0;
    case TTM_WINDOWFROMPOINT: return reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<POINT *>(lp)));
  }
  return tool_message(h, s, msg, wp, lp);
}

void paint(HWND h, const Tooltip &s, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  HBRUSH bk = CreateSolidBrush(s.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.bk);
  FillRect(dc, &r, bk);
  DeleteObject(bk);
  WCHAR text[4096];
  int n = GetWindowTextW(h, text, 4096);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, s.fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.fg);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT inner{r.left + kMargin + s.margin.left, r.top + kMargin + s.margin.top, r.right - kMargin, r.bottom - kMargin};
  // DT_NOPREFIX draws an ampersand as itself instead of underlining the next character.
  DrawTextW(dc, text, n, &inner, DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, old);
}

LRESULT CALLBACK tooltip_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tooltip *s = state(h);
  if (s && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new Tooltip));
      break;
    case WM_DESTROY:
      // This runs while the window still exists, so a visible tip gets its TTN_POP and subclassed
      // windows drop this control from their lists. The record itself is freed later, at
      // WM_NCDESTROY.
      if (s)
        while (!s->tools.empty()) delete_tool(h, *s, int(s->tools.size()) - 1);
      break;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_TIMER:
      if (!s) return 0;
      if (wp == kShowTimer) show(h, *s, s->hover, below(s->last_mouse));
      if (wp == kPopTimer) hide(h, *s);
      return 0;
    // A click on the tip must not take activation from the window the user is working in.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default:
      if (s && msg >= TTM_ACTIVATE && msg <= TTM_GETCURRENTTOOLW) return message(h, *s, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_tooltip_class() { register_control_class(TOOLTIPS_CLASSW, tooltip_proc); }

}  // namespace qv::comctl

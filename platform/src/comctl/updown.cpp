// The up-down control: a position in a range, stepped by its arrows or keys. UDN_DELTAPOS lets the parent
// refuse a step; a UDS_SETBUDDYINT buddy shows the position and is read back before each step.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comctl/classes.h"
#include "comctl/common.h"
#include "win/commctrl.h"

namespace qv::comctl {
namespace {

// Steps a number through a range and keeps a buddy window's text in line with it. updown_proc owns
// one UpDown per window, from WM_NCCREATE to WM_NCDESTROY. The arrow buttons, the repeat timer,
// the control's keys and, through buddy_keys_proc, the buddy's keys all end in step, which reads
// the buddy, asks the parent, stores and shows the result and then sends the scroll messages. A
// subclassed buddy reaches this state through a window property, so WM_DESTROY has to release it
// before the state is freed.
struct UpDown {
  // The range may be reversed, with hi below lo; clamp and step sort the two before they compare.
  int lo = 0, hi = 100;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  WNDPROC buddy_proc = nullptr;  // the buddy's own procedure while UDS_ARROWKEYS has it subclassed
  // Pairs of seconds held and increment: steps of 1 at first, 5 after two seconds, 20 after five.
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  DWORD held_since = 0;  // tick count of the button press a held arrow repeats, 0 when none
  // +1 heads for hi and -1 for lo, even when the range is reversed. Read only while held_since is
  // non-zero.
  int held_dir = 0;
};

// Property on the buddy that holds the up-down's handle; buddy_keys_proc is given only the buddy's
// own handle and finds its way back through it.
constexpr WCHAR kOwnerProp[] = u"QvUpDownOwner";
constexpr UINT_PTR kRepeatTimer = 1;

UpDown *state(HWND h) { return reinterpret_cast<UpDown *>(GetWindowLongPtrW(h, 0)); }
DWORD style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

std::u16string format(int v, int base, bool thousands) {
  std::u16string out;
  if (base == 16) {
    char buf[16];
    // At least four digits, so 255 gives 0x00FF. A negative value shows its 32-bit pattern: -1
    // gives 0xFFFFFFFF. The thousands flag has no effect here.
    snprintf(buf, sizeof buf, "0x%04X", unsigned(v));
    for (char c : std::string(buf)) out.push_back(char16_t(c));
    return out;
  }
  // Widened before the sign is changed, because the lowest int has no positive counterpart in an
  // int.
  std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: in 1234567 before the 2 and the
    // 5. Testing i keeps one from leading 123.
    if (thousands && i && (digits.size() - i) % 3 == 0) out.push_back(u',');
    out.push_back(char16_t(digits[i]));
  }
  return v < 0 ? u"-" + out : out;
}

// The buddy's text as a number; false if it is not one.
bool read_buddy(HWND buddy, int base, int *v) {
  WCHAR buf[64];
  int n = GetWindowTextW(buddy, buf, 64);
  std::string s;
  // Dropping commas and spaces lets the grouped text that format writes be read back.
  for (int i = 0; i < n; ++i)
    if (buf[i] != u',' && buf[i] != u' ') s.push_back(char(buf[i]));
  // strtol would turn an empty text into 0 with nothing left over, which would pass the test below
  // as a real number.
  if (s.empty()) return false;
  char *end = nullptr;
  // Base 16 accepts the 0x prefix that format writes.
  long r = strtol(s.c_str(), &end, base == 16 ? 16 : 10);
  // The whole text must be used up, so 12a is refused and not read as 12.
  if (!end || *end) return false;
  *v = int(r);
  return true;
}

void show(HWND h, UpDown &s) {
  if (s.buddy && (style(h) & UDS_SETBUDDYINT))
    SetWindowTextW(s.buddy, format(s.pos, s.base, !(style(h) & UDS_NOTHOUSANDS)).c_str());
}

int clamp(const UpDown &s, int v) { return std::clamp(v, std::min(s.lo, s.hi), std::max(s.lo, s.hi)); }

void sync_from_buddy(HWND h, UpDown &s) {
  int v;
  // Text that is not a number leaves the position as it was; 500 typed into a range of 0 to 100
  // counts as 100.
  if (s.buddy && (style(h) & UDS_SETBUDDYINT) && read_buddy(s.buddy, s.base, &v)) s.pos = clamp(s, v);
}

// One step toward the maximum (+1) or the minimum (-1).
// The increment of the acceleration entry whose time has come, `held_ms` after the button went down.
int increment(const UpDown &s, DWORD held_ms) {
  UINT inc = s.accel.empty() ? 1 : s.accel.front().nInc;
  // The last entry whose time has passed wins, so the table must be in ascending order of time.
  // With the default table, 2500 ms gives 5.
  for (const UDACCEL &a : s.accel)
    if (held_ms >= a.nSec * 1000) inc = a.nInc;
  return int(inc);
}

void step(HWND h, UpDown &s, int dir, DWORD held_ms = 0) {
  // Comes first so that the step starts from what the user typed, not from the last stored
  // position.
  sync_from_buddy(h, s);
  // In a range from 100 down to 0, a step toward hi has to subtract, so the sign is turned.
  int delta = (s.hi >= s.lo ? dir : -dir) * increment(s, held_ms);
  NMUPDOWN n{{h, UINT_PTR(GetDlgCtrlID(h)), UDN_DELTAPOS}, s.pos, delta};
  HWND parent = GetParent(h);
  // The parent sees the position before the step. A non-zero answer drops the step; otherwise
  // iDelta is read back below, since the parent may have changed it.
  if (SendMessageW(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n))) return;
  int next = s.pos + n.iDelta;
  int lo = std::min(s.lo, s.hi), hi = std::max(s.lo, s.hi);
  // From 98 with a step of 5 and a maximum of 100, the result is 0 with UDS_WRAP and 100 without.
  if (next > hi) next = (style(h) & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (style(h) & UDS_WRAP) ? hi : lo;
  // At a limit without wrapping nothing changes, so the buddy's text stays and no scroll message
  // goes out.
  if (next == s.pos) return;
  s.pos = next;
  show(h, s);
  UINT msg = (style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(s.pos)), reinterpret_cast<LPARAM>(h));
  SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, WORD(s.pos)), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK buddy_keys_proc(HWND b, UINT msg, WPARAM wp, LPARAM lp);

void release_buddy(UpDown &s) {
  // The buddy may have been destroyed before the control, hence IsWindow. s.buddy itself is left
  // set.
  if (s.buddy && s.buddy_proc && IsWindow(s.buddy)) {
    SetWindowLongPtrW(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.buddy_proc));
    RemovePropW(s.buddy, kOwnerProp);
  }
  s.buddy_proc = nullptr;
}

void attach(HWND h, UpDown &s, HWND buddy) {
  // Must come before the new subclassing. If the same buddy were attached twice, buddy_keys_proc
  // would otherwise be saved as the buddy's own procedure and call itself without end.
  release_buddy(s);
  s.buddy = buddy;
  if (!buddy) return;
  if (style(h) & UDS_ARROWKEYS) {
    // Set before the procedure is swapped, so buddy_keys_proc can find its owner from the start.
    SetPropW(buddy, kOwnerProp, h);
    s.buddy_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddy_keys_proc)));
  }
  RECT b;
  GetWindowRect(buddy, &b);
  // From screen to parent coordinates, which MoveWindow expects for a child; the 2 converts both
  // corners of the rectangle.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&b), 2);
  RECT me;
  GetWindowRect(h, &me);
  int w = me.right - me.left;
  // The control keeps its width, takes the buddy's height and sits against its outer edge: beside
  // a buddy from 10 to 110, a width of 16 covers 110 to 126.
  if (style(h) & UDS_ALIGNRIGHT) MoveWindow(h, b.right, b.top, w, b.bottom - b.top, FALSE);
  if (style(h) & UDS_ALIGNLEFT) MoveWindow(h, b.left - w, b.top, w, b.bottom - b.top, FALSE);
  show(h, s);
}

LRESULT message(HWND h, UpDown &s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UDM_SETRANGE:
      // The maximum is in the low word and the minimum in the high word, both signed.
      s.hi = short(LOWORD(lp));
      s.lo = short(HIWORD(lp));
      s.pos = clamp(s, s.pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(WORD(s.hi), WORD(s.lo));
    case UDM_SETRANGE32:
      s.lo = int(wp);
      s.hi = int(lp);
      s.pos = clamp(s, s.pos);
      return 0;
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int *>(wp) = s.lo;
      if (lp) *reinterpret_cast<int *>(lp) = s.hi;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s.pos;
      s.pos = clamp(s, msg == UDM_SETPOS ? short(LOWORD(lp)) : int(lp));
      show(h, s);
      return old;
    }
    case UDM_GETPOS: {
      sync_from_buddy(h, s);
      return MAKELONG(WORD(s.pos), 0);
    }
    case UDM_GETPOS32: {
      int v;
      // v only serves the test. Unreadable text sets the error flag and returns the last stored
      // position.
      bool bad = s.buddy && (style(h) & UDS_SETBUDDYINT) && !read_buddy(s.buddy, s.base, &v);
      if (!bad) sync_from_buddy(h, s);
      if (lp) *reinterpret_cast<BOOL *>(lp) = bad;
      return s.pos;
    }
    case UDM_SETBUDDY: {
      HWND old = s.buddy;
      attach(h, s, reinterpret_cast<HWND>(wp));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETBASE: {
      // Returning 0 marks a refused base; it cannot be mistaken for an old one, which is 10 or 16.
      if (wp != 10 && wp != 16) return 0;
      int old = s.base;
      s.base = int(wp);
      show(h, s);
      return old;
    }
    case UDM_GETBASE:
      return s.base;
    case UDM_SETACCEL: {
      auto *a = reinterpret_cast<const UDACCEL *>(lp);
      if (!a || wp == 0) return FALSE;
      s.accel.assign(a, a + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto *a = reinterpret_cast<UDACCEL *>(lp);
      // Copies no more than the caller has room for but returns the full count, so a caller can
      // ask for the size first.
      if (a) std::copy_n(s.accel.begin(), std::min<size_t>(wp, s.accel.size()), a);
      return LRESULT(s.accel.size());
    }
  }
  return 0;
}

// Two arrow buttons, the held one pushed; greyed at the end of the range they move toward.
void paint(HWND h, const UpDown &s, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  bool horizontal = style(h) & UDS_HORZ;
  bool enabled = IsWindowEnabled(h);
  RECT first = r, second = r;
  if (horizontal) first.right = second.left = (r.left + r.right) / 2;
  else first.bottom = second.top = (r.top + r.bottom) / 2;
  // The first button moves toward the maximum when vertical (up), toward the minimum when horizontal (left).
  auto state = [&](int dir) {
    // This local state hides the function of the same name. The direction passed in must match the
    // one WM_LBUTTONDOWN picks for that half.
    UINT st = (s.held_since && s.held_dir == dir) ? DFCS_PUSHED : 0;
    if (!enabled) st |= DFCS_INACTIVE;
    return st;
  };
  DrawFrameControl(dc, &first, DFC_SCROLL, (horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | state(horizontal ? -1 : 1));
  DrawFrameControl(dc, &second, DFC_SCROLL,
                   (horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | state(horizontal ? 1 : -1));
}

LRESULT CALLBACK updown_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  UpDown *s = state(h);
  if (s && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new UpDown));
      break;
    case WM_CREATE:
      if (style(h) & UDS_AUTOBUDDY) attach(h, *s, GetWindow(h, GW_HWNDPREV));
      return 0;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(h, &r);
      int x = short(LOWORD(lp)), y = short(HIWORD(lp));
      bool toward_max = (style(h) & UDS_HORZ) ? x >= r.right / 2 : y < r.bottom / 2;
      if (!s) return 0;
      s->held_dir = toward_max ? 1 : -1;
      // Setting the low bit keeps the value from being 0, which would mean that no button is held.
      s->held_since = GetTickCount() | 1;
      step(h, *s, s->held_dir);
      // With the capture, the button's release arrives even if the pointer has left the control.
      SetCapture(h);
      SetTimer(h, kRepeatTimer, 100, nullptr);
      return 0;
    }
    case WM_TIMER:
      // A held arrow repeats, speeding up as the acceleration table says.
      if (s && wp == kRepeatTimer && s->held_since) step(h, *s, s->held_dir, GetTickCount() - s->held_since);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (s && s->held_since) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here at once; that
        // nested call then finds nothing to do.
        s->held_since = 0;
        KillTimer(h, kRepeatTimer);
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN:
      if (s && (wp == VK_UP || wp == VK_DOWN)) step(h, *s, wp == VK_UP ? 1 : -1);
      return 0;
    case WM_DESTROY:
      if (s) release_buddy(*s);
      break;
    default:
      if (s && msg >= UDM_SETRANGE && msg <= UDM_GETPOS32) return message(h, *s, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// With UDS_ARROWKEYS the buddy's up and down arrows step the control.
LRESULT CALLBACK buddy_keys_proc(HWND b, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = reinterpret_cast<HWND>(GetPropW(b, kOwnerProp));
  UpDown *s = h ? state(h) : nullptr;
  if (!s || !s->buddy_proc) return DefWindowProcW(b, msg, wp, lp);
  WNDPROC previous = s->buddy_proc;
  if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
    step(h, *s, wp == VK_UP ? 1 : -1);
    return 0;
  }
  // Added to the buddy's own answer, so that in a dialog the arrow keys reach the buddy and can be
  // taken above.
  if (msg == WM_GETDLGCODE) return CallWindowProcW(previous, b, msg, wp, lp) | DLGC_WANTARROWS;
  return CallWindowProcW(previous, b, msg, wp, lp);
}

}  // namespace

void register_updown_class() { register_control_class(UPDOWN_CLASSW, updown_proc); }

}  // namespace qv::comctl

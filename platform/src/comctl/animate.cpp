// The animation control: opens an AVI from a module's "AVI" resource or a file, shows its frames one after
// another on a timer (ACM_PLAY from, to, repeat; -1 repeats without end) and tells its parent ACN_START and
// ACN_STOP. With ACS_TRANSPARENT the frames' first pixel colour is not drawn.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/avi.h"
#include "comctl/classes.h"
#include "comctl/common.h"

namespace qv::comctl {
namespace {

// Keeps one Animation per window at window-long offset 0, from WM_NCCREATE to WM_NCDESTROY. open
// loads a decoded clip into it, play sets the frame range and starts the timer, each tick goes
// through advance, and paint draws whichever frame is current. Changing the frame only invalidates
// the window. The playing flag decides when the parent hears of a start or a stop, so a restart
// while playing or a second stop sends nothing.
constexpr UINT_PTR kFrameTimer = 1;

struct Animation {
  std::optional<AviClip> clip;
  int frame = 0;
  int from = 0, to = 0;
  int repeat = 0;  // plays left after this one; -1 without end
  bool playing = false;
};

Animation *state(HWND h) { return reinterpret_cast<Animation *>(GetWindowLongPtrW(h, 0)); }
DWORD style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

void tell_parent(HWND h, WORD code) {
  SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

std::optional<AviClip> load(HINSTANCE module, LPCWSTR name) {
  // A named clip is looked for in the module first and then as a file; a number can only be a
  // resource.
  if (IS_INTRESOURCE(name) || !module) {
    HRSRC res = FindResourceW(module, name, u"AVI");
    if (res) {
      HGLOBAL g = LoadResource(module, res);
      auto *p = static_cast<const uint8_t *>(LockResource(g));
      DWORD n = SizeofResource(module, res);
      if (p && n) return parse_avi({p, n});
    }
    if (IS_INTRESOURCE(name)) return std::nullopt;
  }
  HANDLE f = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  DWORD got = 0;
  while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got) bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(f);
  return parse_avi(bytes);
}

void stop(HWND h, Animation &a) {
  KillTimer(h, kFrameTimer);
  if (!a.playing) return;
  // Cleared before the message, because SendMessageW runs the parent's handler at once and it may
  // ask whether the control is playing or start it again.
  a.playing = false;
  tell_parent(h, ACN_STOP);
}

void advance(HWND h, Animation &a) {
  if (!a.playing || !a.clip) return;
  // The last frame is shown for a full tick before the range wraps or ends. With from 0, to 2 and
  // repeat 2 the frames are 0 1 2 0 1 2, and the control stops with frame 2 still showing.
  if (a.frame < a.to) {
    ++a.frame;
  } else if (a.repeat == -1 || a.repeat > 1) {
    if (a.repeat > 1) --a.repeat;
    a.frame = a.from;
  } else {
    stop(h, a);
    return;
  }
  InvalidateRect(h, nullptr, FALSE);
}

BOOL play(HWND h, Animation &a, int repeat, int from, int to) {
  if (!a.clip) return FALSE;
  int last = int(a.clip->frames.size()) - 1;
  // ACM_PLAY sends 0xFFFF for the last frame, and other values past the end are cut to it too.
  // With 10 frames, to becomes 9, so a from of 10 is refused below.
  if (to == 0xFFFF || to < 0 || to > last) to = last;
  if (from < 0 || from > to) return FALSE;
  a.from = from;
  a.to = to;
  a.frame = from;
  InvalidateRect(h, nullptr, FALSE);
  if (repeat == 0 || from == to) return TRUE;  // a still: just that frame
  a.repeat = repeat;
  bool was = a.playing;
  a.playing = true;
  // Microseconds to whole milliseconds, at least 1: 66666 gives 66, while 500 gives 0 and is
  // raised to 1.
  UINT ms = std::max<UINT>(1, a.clip->frame_us / 1000);
  // Using the same id replaces a running timer instead of adding a second one.
  SetTimer(h, kFrameTimer, ms, nullptr);
  if (!was) tell_parent(h, ACN_START);
  return TRUE;
}

BOOL open(HWND h, Animation &a, HINSTANCE module, LPCWSTR name) {
  stop(h, a);
  a.clip.reset();
  a.frame = 0;
  InvalidateRect(h, nullptr, TRUE);
  if (!name) return TRUE;  // closing
  a.clip = load(module, name);
  if (!a.clip) return FALSE;
  if (!(style(h) & ACS_CENTER))
    SetWindowPos(h, nullptr, 0, 0, a.clip->width, a.clip->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (style(h) & ACS_AUTOPLAY) play(h, a, -1, 0, 0xFFFF);
  return TRUE;
}

void paint(HWND h, const Animation &a, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  bool transparent = style(h) & ACS_TRANSPARENT;
  if (!transparent) {
    HBRUSH bk = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(h), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    FillRect(dc, &r, bk ? bk : GetSysColorBrush(COLOR_BTNFACE));
  }
  if (!a.clip || a.frame >= int(a.clip->frames.size())) return;
  const AviClip &c = *a.clip;
  // A clip wider than the window gives a negative start and is cut on both sides: 100 against 140
  // gives -20.
  int x0 = (style(h) & ACS_CENTER) ? (r.right - c.width) / 2 : 0;
  int y0 = (style(h) & ACS_CENTER) ? (r.bottom - c.height) / 2 : 0;
  const auto &px = c.frames[size_t(a.frame)];
  COLORREF key = px.empty() ? 0 : px[0];
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      COLORREF v = px[size_t(y) * size_t(c.width) + size_t(x)];
      if (!(transparent && v == key)) SetPixelV(dc, x0 + x, y0 + y, v);
    }
}

LRESULT CALLBACK animate_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null before WM_NCCREATE and after WM_NCDESTROY, when messages can still arrive, hence the
  // tests of a below.
  Animation *a = state(h);
  if (a && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *a, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new Animation));
      break;
    case WM_DESTROY:
      if (a) KillTimer(h, kFrameTimer);
      break;
    case WM_NCDESTROY:
      delete a;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_TIMER:
      if (a && wp == kFrameTimer) advance(h, *a);
      return 0;
    case WM_ERASEBKGND:
      // paint deals with the background itself, so erasing is reported as done.
      return 1;
    case ACM_OPENW:
      return a ? open(h, *a, reinterpret_cast<HINSTANCE>(wp), reinterpret_cast<LPCWSTR>(lp)) : FALSE;
    case ACM_PLAY:
      return a ? play(h, *a, int(wp), LOWORD(lp), HIWORD(lp)) : FALSE;
    case ACM_STOP:
      if (a) stop(h, *a);
      return TRUE;
    case ACM_ISPLAYING:
      return a && a->playing;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_animate_class() { register_control_class(ANIMATE_CLASSW, animate_proc); }

}  // namespace qv::comctl

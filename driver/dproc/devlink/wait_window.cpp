/*
 * Shows a small animated window from a thread of its own while the calling thread is busy.
 * WaitWindowInit loads the texts, then WaitWindowBegin and WaitWindowEnd are called in pairs, and
 * the start count decides when the thread is made and when it ends. Both threads share the
 * WaitWindow object and meet at two manual-reset events: one tells the starter that the window is
 * up, the other tells the window thread to finish. WaitWindowDestroy, which the destructor also
 * runs, stops a running window before it frees the texts.
 */
#include "wait_window.h"

#include <commctrl.h>

#include <cstring>
#include <utility>

#include "message_texts.h"
#include "page_frame.h"
#include "settings_helpers.h"

namespace qv::devlink {
namespace {

constexpr char kWaitMagic[4] = {'V', 'Q', 'W', 'D'};

bool Alive(const WaitWindow *w) { return std::memcmp(w->magic, kWaitMagic, 4) == 0; }

// The buffer starts zeroed and takes at most room - 1 characters, so a cut text is still
// terminated: room 260 keeps 259. A null text gives an empty string. The caller owns the array.
WCHAR *CopyText(const WCHAR *text, size_t room) {
  auto *out = new WCHAR[room]();
  for (size_t i = 0; text && text[i] && i + 1 < room; ++i) out[i] = text[i];
  return out;
}

// Without an owner the desktop's rectangle is used. An owner from 100 to 900 and a window 300 wide
// give a left edge of 100 + 400 - 150 = 350.
void Centre(HWND window, HWND owner) {
  RECT r{}, o{};
  GetWindowRect(window, &r);
  GetWindowRect(owner ? owner : GetDesktopWindow(), &o);
  const int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(window, nullptr, o.left + (o.right - o.left) / 2 - width / 2, o.top + (o.bottom - o.top) / 2 - height / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK WaitProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  auto *w = reinterpret_cast<WaitWindow *>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      w = reinterpret_cast<WaitWindow *>(lp);
      // Messages sent before this one find a null pointer here, which is why WM_SHOWWINDOW tests
      // w.
      SetWindowLongPtrW(window, DWLP_USER, lp);
      Centre(window, w->owner);
      RECT place{};
      // The placeholder only marks where the animation goes; shown, it would cover it.
      if (HWND marker = GetDlgItem(window, kWaitAnimationPlace)) {
        GetWindowRect(marker, &place);
        // The rectangle is passed as two points, turning screen coordinates into the client
        // coordinates a child window is placed by.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&place), 2);
        ShowWindow(marker, SW_HIDE);
      }
      w->animationControl = CreateWindowExW(0, ANIMATE_CLASSW, u"", WS_CHILD | ACS_TRANSPARENT, place.left, place.top,
                                            place.right - place.left, place.bottom - place.top, window,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWaitAnimationControl)),
                                            nullptr, nullptr);
      if (w->animationControl) {
        SendMessageW(w->animationControl, ACM_OPENW, reinterpret_cast<WPARAM>(GetImgResInst()),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(w->animation)));
        ShowWindow(w->animationControl, SW_SHOW);
      }
      // The text first: whoever finds the window by its caption finds it complete.
      SetDlgItemTextW(window, kWaitText, w->text);
      SetWindowTextW(window, w->title);
      return TRUE;
    }
    case WM_SHOWWINDOW:
      // The clip plays from frame 0 to its last frame (0xFFFF) and repeats until the window goes
      // (-1).
      if (wp && w && w->animationControl) SendMessageW(w->animationControl, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
      return FALSE;
    default: return FALSE;
  }
}

DWORD WINAPI WaitThread(LPVOID parameter) {
  auto *w = static_cast<WaitWindow *>(parameter);
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_ANIMATE_CLASS};
  InitCommonControlsEx(&classes);
  HWND window = CreateDialogParamW(GetDialogTemplateLibrary(), MAKEINTRESOURCEW(kWaitWindowTemplate), nullptr, WaitProc,
                                   reinterpret_cast<LPARAM>(w));
  if (window) {
    LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // A tool window gets no taskbar button, which WS_EX_APPWINDOW would force.
    SetWindowLongPtrW(window, GWL_EXSTYLE, (ex & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
    ShowWindow(window, SW_SHOW);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  w->window = window;
  // Set even when the dialog could not be created, because WaitWindowStart waits for it without a
  // time limit.
  SetEvent(w->shownEvent);
  // The caller posts a message after setting the stop event, so the loop sleeps in GetMessage until then.
  MSG msg;
  while (window && Alive(w)) {
    if (WaitForSingleObject(w->stopEvent, 0) == WAIT_OBJECT_0) {
      // A window can only be destroyed by the thread that created it, so the stop is asked for by
      // event and carried out here.
      DestroyWindow(window);
      break;
    }
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  w->window = nullptr;
  return 0;
}

}  // namespace

WaitWindow::~WaitWindow() { WaitWindowDestroy(this); }

// Call it while no window is running: the handles and the count are reset without being closed or
// waited for.
void WaitWindowInit(WaitWindow *w, HANDLE printer) {
  if (!w) return;
  std::memcpy(w->magic, kWaitMagic, 4);
  WCHAR name[260] = {};
  GetPrinterName(printer, name, 260);
  delete[] w->title;
  w->title = CopyText(name, 260);
  WCHAR message[291] = {};
  qv::stores::GetMessageText(kWaitMessage, message, 291);
  delete[] w->text;
  w->text = CopyText(message, 291);
  w->animation = kWaitAnimation;
  w->owner = w->animationControl = w->window = nullptr;
  w->thread = w->shownEvent = w->stopEvent = nullptr;
  w->startCount = 0;
  w->threadId = 0;
}

void WaitWindowStart(WaitWindow *w, HWND owner) {
  if (!w) return;
  w->owner = owner;
  w->shownEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (w->shownEvent && w->stopEvent)
    w->thread = CreateThread(nullptr, 0, WaitThread, w, CREATE_SUSPENDED, &w->threadId);
  if (w->thread) {
    // The thread is created suspended so that it has the caller's priority before it runs its
    // first instruction.
    SetThreadPriority(w->thread, GetThreadPriority(GetCurrentThread()));
    ResumeThread(w->thread);
    WaitForSingleObject(w->shownEvent, INFINITE);
  }
  ++w->startCount;
}

void WaitWindowStop(WaitWindow *w) {
  if (!w || w->startCount <= 0) return;
  // After two starts the first stop takes the count from 2 to 1 and returns; the second finds 1
  // and ends the thread. Where no thread could be made, reaching 0 just closes the events.
  const LONG was = w->startCount--;
  if (was != 1 || !w->thread) {
    if (w->startCount == 0) {
      for (HANDLE *h : {&w->shownEvent, &w->stopEvent})
        if (*h) CloseHandle(std::exchange(*h, nullptr));
    }
    return;
  }
  SetEvent(w->stopEvent);
  // The event alone would not wake GetMessage. The event must be set first, so that the loop finds
  // it signalled when this message brings it round.
  PostThreadMessageW(w->threadId, WM_NULL, 0, 0);
  WaitForSingleObject(w->thread, INFINITE);
  for (HANDLE *h : {&w->thread, &w->shownEvent, &w->stopEvent})
    if (*h) CloseHandle(std::exchange(*h, nullptr));
  w->threadId = 0;
  if (w->owner) SetForegroundWindow(w->owner);
  w->owner = nullptr;
}

void WaitWindowDestroy(WaitWindow *w) {
  if (!w) return;
  if (w->startCount > 0) {
    // However many starts are open, one stop now has to end the thread, since the object is going
    // away.
    w->startCount = 1;
    WaitWindowStop(w);
  }
  delete[] w->title;
  delete[] w->text;
  w->title = w->text = nullptr;
  std::memset(w->magic, 0, 4);
}

void WaitWindowBegin(WaitWindow *w, HWND owner) {
  if (!w) return;
  if (w->startCount) ++w->startCount;
  else WaitWindowStart(w, owner);
}

void WaitWindowEnd(WaitWindow *w) {
  if (w && w->startCount) WaitWindowStop(w);
}

}  // namespace qv::devlink

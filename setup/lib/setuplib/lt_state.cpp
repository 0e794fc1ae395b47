// The setup library's state, shared by its installation steps (one installation runs at a time).
#include "setuplib/lt_state.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<DWORD> g_last_error{0};
std::atomic<HWND> g_progress_window{nullptr};
std::atomic<UINT> g_progress_message{0};
std::atomic<HWND> g_owner_window{nullptr};
std::atomic<HMODULE> g_color_module{nullptr};

}  // namespace

DWORD LTgetLastError() { return g_last_error; }
void LTsetLastError(DWORD error) { g_last_error = error; }

void LTsetProgressTarget(HWND window, UINT message) {
  // The message is stored before the window and LTreportProgress reads them in the opposite order,
  // so a thread that sees a new window also sees its message.
  g_progress_message = message;
  g_progress_window = window;
}

void LTreportProgress(int percent) {
  HWND window = g_progress_window;
  UINT message = g_progress_message;
  if (!window || !message || !IsWindow(window)) return;
  SendMessageW(window, message, static_cast<WPARAM>(percent), 0);
}

void LTlog(int, const char *, ...) {}

HWND LTgetOwnerWindow() {
  HWND owner = g_owner_window;
  // A stored window may have been destroyed since, so it is checked at each call.
  return owner && IsWindow(owner) ? owner : GetDesktopWindow();
}

void LTsetOwnerWindow(HWND window) {
  if (window && window != INVALID_HANDLE_VALUE) g_owner_window = window;
}

HMODULE LTcolorModule() { return g_color_module; }

void LTStartup() {
  // The initialiser of a local static runs once, even when several threads arrive together. The
  // colour library it loads is freed by the exit handler.
  static const bool started = [] {
    g_color_module = LoadLibraryA("mscms.dll");
    g_owner_window = GetDesktopWindow();
    std::atexit([] {
      if (HMODULE m = g_color_module.exchange(nullptr)) FreeLibrary(m);
    });
    return true;
  }();
  (void)started;
  LTlog(0, "start.");
}

namespace {
std::atomic<void (*)(DWORD)> g_wait_hook{nullptr};
}  // namespace

void LTWait(DWORD ms) {
  // The hook is loaded once, so the pointer tested is also the one called.
  if (auto hook = g_wait_hook.load()) hook(ms);
  else Sleep(ms);
}

void LTSetWaitHook(void (*hook)(DWORD ms)) { g_wait_hook = hook; }

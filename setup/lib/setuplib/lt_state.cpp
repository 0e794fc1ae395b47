// The setup library's state, shared by its installation steps (one installation runs at a time).
#include "setuplib/lt_state.h"

#include <atomic>

namespace {

std::atomic<DWORD> g_last_error{0};
std::atomic<HWND> g_progress_window{nullptr};
std::atomic<UINT> g_progress_message{0};

}  // namespace

DWORD LTgetLastError() { return g_last_error; }
void LTsetLastError(DWORD error) { g_last_error = error; }

void LTsetProgressTarget(HWND window, UINT message) {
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

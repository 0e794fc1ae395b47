#include "wizard/wait_box.h"

WaitBoxPage::WaitBoxPage(LPCWSTR end_message_name) : end_message_(RegisterWindowMessageW(end_message_name)) {}

void WaitBoxPage::NotifyEnd() {
  ended_ = true;
  if (HWND w = window_.load()) SendMessageW(w, end_message_, 0, 0);
}

BOOL WaitBoxPage::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  window_ = hwnd_;
  // Either the worker sees the window and sends, or the box sees the end here: it never waits for nothing.
  if (ended_) PostMessageW(hwnd_, end_message_, 0, 0);
  return focus;
}

bool WaitBoxPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == end_message_) {
    EndDialog(IDOK);
    *result = 1;
    return true;
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// A small modal box that asks the user to wait until a worker reports the end with a registered message.
// The end may come before the box's window exists (a search that could not start answers at once): the box
// then ends as soon as it opens instead of waiting for a message that was already sent.
#pragma once
#include <atomic>

#include "wizard/page_core.h"

class WaitBoxPage : public PageCore {
 public:
  explicit WaitBoxPage(LPCWSTR end_message_name);
  UINT EndMessage() const { return end_message_; }
  // Before the worker starts: forget an end reported for an earlier wait.
  void BeginWait() { ended_ = false; }
  // The worker's end (any thread): the box ends now, or as soon as it opens.
  void NotifyEnd();
  HWND Window() const { return window_.load(); }

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
  void OnDestroyed() override { window_ = nullptr; }

 private:
  UINT end_message_;
  std::atomic<bool> ended_{false};
  std::atomic<HWND> window_{nullptr};
};

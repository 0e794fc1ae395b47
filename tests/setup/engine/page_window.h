// The installing (or uninstalling) page: a window with the progress control 1086 on a thread of its own that
// records the install manager's registered messages in order, its loop ending with the final one.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/drv_mang.h"
#include "windows.h"

namespace enginetest {

struct Recorded {
  int message;  // DrvMangMessage
  long long value;
};

// The installing page: a window with the progress control 1086, handling the install messages on its thread.
class PageWindow {
 public:
  PageWindow() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return hwnd_ != nullptr; });
  }
  ~PageWindow() { thread_.join(); }  // the loop ends with the final message
  HWND hwnd() const { return hwnd_; }
  HWND control() const { return control_; }
  std::vector<Recorded> messages() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The messages without the driver installation's own progress (MSG2 values above 0).
  std::vector<Recorded> steps() {
    std::vector<Recorded> out;
    for (const auto &r : messages())
      if (!(r.message == kMsgInstall2 && r.value > 0)) out.push_back(r);
    return out;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto *self = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(h, GWLP_USERDATA));
    for (int i = 0; self && i < kDrvMangMessageCount; ++i) {
      if (msg != DrvMangMessageId(static_cast<DrvMangMessage>(i))) continue;
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back({i, static_cast<long long>(static_cast<LONG_PTR>(w) == -1 ? -1 : static_cast<long long>(w))});
      if (i == kMsgInstallF) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"QvInstallPage";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"QvInstallPage", u"Installing", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(h, 1, 500, nullptr);  // the page's animation: its loop is never idle
    HWND c = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, h, reinterpret_cast<HMENU>(1086), nullptr,
                             nullptr);
    {
      std::lock_guard lock(mutex_);
      hwnd_ = h;
      control_ = c;
    }
    ready_.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(h);
  }
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  HWND hwnd_ = nullptr, control_ = nullptr;
  std::vector<Recorded> seen_;
};

}  // namespace enginetest

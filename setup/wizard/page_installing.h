// The two progress pages of work on the install engine's threads: the installing page (the driver, printer
// and other-files stages with their icons and one bar, ending when the install thread ends) and the
// newer-driver download page. Esc interrupts neither.
#pragma once
#include <atomic>
#include <functional>

#include "wizard/page_core.h"

class PageInstalling : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void SetStageIcon(int control, int icon);
};

class PageDownloading : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;

  static constexpr UINT kProgressMessage = WM_APP + 100;

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
  void OnDestroyed() override { window_ = nullptr; }

 private:
  friend LRESULT SetDownloadProgress(PageDownloading *page, WPARAM value);
  static constexpr DWORD kClosed = 0xFFFFFFFF;
  DWORD last_tick_ = 0;  // of the last update shown; kClosed once the end was handled
  // The download thread's side: its end may come before the window exists.
  std::atomic<bool> end_reported_{false};
  std::atomic<HWND> window_{nullptr};
};

// How the installing page starts the install thread for its window (the engine's; a test reports itself).
std::function<int(HWND window)> &InstallThreadStarter();
// The download thread's report: a percentage, or -1 once the download function returned. 0.
LRESULT SetDownloadProgress(PageDownloading *page, WPARAM value);
// The clock the download page throttles its updates by (GetTickCount unless a test keeps its own).
std::function<DWORD()> &DownloadProgressClock();

// The two modal pages that show work of the install engine's workers and close when it ends: the installing
// page with its three stages, and the newer-driver download page.
#pragma once
#include <functional>
#include <mutex>

#include "engine/newest_driver.h"
#include "wizard/page_core.h"

enum ProgressPageIds : int {
  IDD_INSTALLING = 142,
  IDD_DOWNLOADING = 157,
  IDI_STAGE_DONE = 145,
  IDI_STAGE_BUSY = 146,
  IDC_INSTALL_PROGRESS = 1086,
  IDC_STAGE1_ICON = 1096,
  IDC_STAGE2_ICON = 1097,
  IDC_STAGE3_ICON = 1098,
  IDC_DOWNLOAD_PROGRESS = 1101,
  IDC_DOWNLOAD_SUBJECT = 1110,
};
// The download page's progress message: wParam a percentage, or -1 when the download is over.
constexpr UINT kDownloadProgressMessage = WM_APP + 100;

class PageInstalling : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_INSTALLING; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override {}  // the work goes on

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
};

class PageDownloading : public PageCore, public DownloadPage {
 public:
  UINT GetIDD() const override { return IDD_DOWNLOADING; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override {}
  INT_PTR RunModal() override;
  void SetDownloadProgress(unsigned value) override;
  // The clock the throttle reads (GetTickCount unless a test sets its own).
  static DWORD (*tick_source)();
  int Position() const;

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  std::mutex lock_;
  bool window_ready_ = false, end_pending_ = false;
  DWORD last_tick_ = 0;
  bool shown_ = false, closed_ = false;
};

// How the installing page starts the install thread for its window (the engine's; a test reports itself).
std::function<int(HWND window)> &InstallThreadStarter();
// Lends the engine the download page and the program's restart.
void AttachProgressPages();
PageInstalling &TheInstallingPage();

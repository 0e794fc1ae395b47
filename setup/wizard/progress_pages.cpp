/*
 * Shows the progress of two background jobs and closes each page when its job ends. The installing
 * page starts the install thread for its own window, then moves its icons and bar as the engine's
 * messages come in. The download page is fed by SetDownloadProgress, which passes values from the
 * worker to the window's thread; lock_ guards the flags that settle whether the window can take
 * them yet. AttachProgressPages makes both pages known to the page manager and the engine.
 */
#include "wizard/progress_pages.h"

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "wizard/page_mang.h"
#include "wizard/setup_app.h"

namespace {

constexpr CtrlTextRow kInstallingRows[] = {{kCaptionRowId, 200, kNoKey, 0}, {1088, 201, kNoKey, 0},
                                           {1089, 202, kNoKey, 0},         {1090, 203, kNoKey, 0},
                                           {1091, 204, kNoKey, 0},         {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kDownloadingRows[] = {
    {kCaptionRowId, 291, kNoKey, 0}, {IDC_DOWNLOAD_SUBJECT, 292, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};

void SetIcon(HWND page, int id, HICON icon) {
  if (icon) SendDlgItemMessageW(page, id, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace

DWORD (*PageDownloading::tick_source)() = GetTickCount;

const CtrlTextRow *PageInstalling::GetCtrlTextTable() const { return kInstallingRows; }

BOOL PageInstalling::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  // The thread reports to hwnd_, so it starts only once the base class has set the page up; if
  // that fails, no work begins.
  InstallThreadStarter()(hwnd_);
  SendDlgItemMessageW(hwnd_, IDC_INSTALL_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessageW(hwnd_, IDC_INSTALL_PROGRESS, PBM_SETPOS, 0, 0);
  UpdateCtrlStates();
  return TRUE;
}

bool PageInstalling::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // The message numbers are looked up at run time and cannot be case labels, so the loop first
  // maps the message to its constant; -1 means it is not a progress message.
  int which = -1;
  for (int m : {kMsgInstall2, kMsgInstall3, kMsgInstall4, kMsgInstallF})
    if (message == DrvMangMessageId(static_cast<DrvMangMessage>(m))) which = m;
  if (which >= 0) {
    HINSTANCE module = wiz::ResourceModule();
    auto load = [&](int id) {
      // Shared icons belong to the system, so loading them again for each message leaks nothing
      // and they must not be destroyed here.
      return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_SHARED));
    };
    HICON busy = load(IDI_STAGE_BUSY), done = load(IDI_STAGE_DONE);
    switch (which) {
      case kMsgInstall2:
        SetIcon(hwnd_, IDC_STAGE1_ICON, busy);
        break;
      case kMsgInstall3:
        SetIcon(hwnd_, IDC_STAGE1_ICON, done);
        SetIcon(hwnd_, IDC_STAGE2_ICON, busy);
        break;
      case kMsgInstall4:
        // Stage 3 reports its end as 100 in the same message that carries its progress.
        if (wparam == 100) {
          SetIcon(hwnd_, IDC_STAGE3_ICON, done);
        } else {
          SetIcon(hwnd_, IDC_STAGE2_ICON, done);
          SetIcon(hwnd_, IDC_STAGE3_ICON, busy);
        }
        break;
      default:
        EndDialog(wparam == 2 ? IDCANCEL : IDOK);
        break;
    }
    // All four messages carry the bar position in wparam. The signed cast lets a negative value be
    // recognised: -1 shows as 0.
    const int position = static_cast<int>(static_cast<LONG_PTR>(wparam));
    SendDlgItemMessageW(hwnd_, IDC_INSTALL_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position < 0 ? 0 : position), 0);
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

const CtrlTextRow *PageDownloading::GetCtrlTextTable() const { return kDownloadingRows; }

INT_PTR PageDownloading::RunModal() {
  SetPageLink(nullptr, kLinkModal);
  return DoModal(TheApp().main_window);
}

void PageDownloading::SetDownloadProgress(unsigned value) {
  {
    // The lock is released before SendMessageW, which waits for the window's thread. That thread
    // takes the same lock in OnInitDialog and on WM_NCDESTROY, so sending while holding it could
    // block both for good.
    std::lock_guard guard(lock_);
    // Before the page's window exists the end is kept for it; percentages have nowhere to go.
    if (!window_ready_) {
      if (value == 0xFFFFFFFFu) end_pending_ = true;
      return;
    }
  }
  SendMessageW(hwnd_, kDownloadProgressMessage, value, 0);
}

int PageDownloading::Position() const {
  return hwnd_ ? static_cast<int>(SendDlgItemMessageW(hwnd_, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)) : 0;
}

BOOL PageDownloading::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  SendDlgItemMessageW(hwnd_, IDC_DOWNLOAD_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessageW(hwnd_, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, 0, 0);
  UpdateCtrlStates();
  // Setting window_ready_ and testing end_pending_ under one lock means an end from the worker is
  // either found here or sent to the window, and cannot slip between.
  std::lock_guard guard(lock_);
  window_ready_ = true;
  // The worker ended before the window existed: the page closes as soon as its loop runs.
  if (end_pending_) PostMessageW(hwnd_, kDownloadProgressMessage, static_cast<WPARAM>(-1), 0);
  return TRUE;
}

bool PageDownloading::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == kDownloadProgressMessage) {
    // Only the low 32 bits are compared, because the end arrives in two forms in a 64-bit build:
    // 0x00000000FFFFFFFF from SetDownloadProgress and all ones from the post in OnInitDialog.
    if (static_cast<DWORD>(wparam) == 0xFFFFFFFFu) {
      // closed_ keeps a second end from closing the page twice, and late percentages from moving
      // the bar.
      if (!closed_) {
        closed_ = true;
        last_tick_ = 0xFFFFFFFFu;
        EndDialog(IDOK);
      }
    } else if (!closed_) {
      // The first report always shows; a later one once 10 ms have passed since the last shown.
      const DWORD now = tick_source();
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFA to 4 is 10,
      // so the report shows.
      if (!shown_ || now - last_tick_ >= 10) {
        shown_ = true;
        last_tick_ = now;
        SendDlgItemMessageW(hwnd_, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, wparam, 0);
      }
    }
    // A dialog procedure hands back a message's result through DWLP_MSGRESULT, while TRUE only
    // says it was handled.
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
    *result = TRUE;
    return true;
  }
  if (message == WM_NCDESTROY) {
    std::lock_guard guard(lock_);
    // From here on SetDownloadProgress stops sending to the window that is going away.
    window_ready_ = false;
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

std::function<int(HWND window)> &InstallThreadStarter() {
  static std::function<int(HWND)> start = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
  return start;
}

PageInstalling &TheInstallingPage() {
  static PageInstalling page;
  return page;
}

void AttachProgressPages() {
  ThePageMang().SetPages(12, &TheInstallingPage(), nullptr);
  // Each download gets a new page, so the flags for shown, closed and pending end start out false.
  SetNewestDriverHost({[]() -> std::unique_ptr<DownloadPage> { return std::make_unique<PageDownloading>(); },
                       [] { TheApp().RestartSelf(); }});
}

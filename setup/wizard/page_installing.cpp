/*
 * Turns reports from the install and download threads into two progress dialogs. The installing
 * page starts the engine's install thread once its controls are ready, then maps the engine's
 * registered messages to stage icons, the bar and the dialog's result. The download page gets its
 * reports through SetDownloadProgress, called from the other thread. An atomic window handle and
 * an atomic end flag, shared by the two, let the end arrive before the window exists.
 */
#include "wizard/page_installing.h"

#include <vector>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "wizard/lang_key.h"
#include "wizard/setup_ids.h"

namespace {

constexpr int kInstallProgress = 1086, kDownloadProgress = 1101;
constexpr int kStageIcons[3] = {1096, 1097, 1098};
constexpr DWORD kProgressThrottleMs = 10;

void StartProgressBar(HWND bar) {
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageW(bar, PBM_SETPOS, 0, 0);
}

}  // namespace

std::function<DWORD()> &DownloadProgressClock() {
  static std::function<DWORD()> clock = [] { return GetTickCount(); };
  return clock;
}

std::function<int(HWND)> &InstallThreadStarter() {
  static std::function<int(HWND)> start = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
  return start;
}

UINT PageInstalling::GetIDD() const { return IDD_INSTALLING; }

const CtrlTextRow *PageInstalling::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, u"UI.Installing", u"Title"), LangRow(1088, u"UI.Installing", u"PortMon"),
      LangRow(1089, u"UI.Installing", u"PrnDrv"),         LangRow(1090, u"UI.Installing", u"PrnTools"),
      LangRow(1091, u"UI.Installing", u"OthFiles"),       LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageInstalling::OnInitDialog() {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  if (!PageCore::OnInitDialog()) return FALSE;
  StartProgressBar(Item(kInstallProgress));
  // The thread starts after the base set-up and the bar's reset: its reports go to this window,
  // and a reset made later could wipe out progress already shown.
  InstallThreadStarter()(hwnd_);
  UpdateCtrlStates();
  return TRUE;
}

void PageInstalling::SetStageIcon(int control, int icon) {
  // Shared: a report's load gives the icon the page already holds, so none is left behind per report.
  if (HANDLE loaded = LoadImageW(wiz::ResourceModule(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, LR_SHARED))
    SendDlgItemMessageW(hwnd_, control, STM_SETICON, reinterpret_cast<WPARAM>(loaded), 0);
}

bool PageInstalling::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  TheDrvMang();  // the install messages are registered by the engine's first start
  const bool driver = message == DrvMangMessageId(kMsgInstall2), printer = message == DrvMangMessageId(kMsgInstall3),
             files = message == DrvMangMessageId(kMsgInstall4), end = message == DrvMangMessageId(kMsgInstallF);
  if (!(driver || printer || files || end)) return PageCore::WindowProc(message, wparam, lparam, result);
  if (driver) SetStageIcon(kStageIcons[0], IDI_STAGE_BUSY);
  if (printer) {
    SetStageIcon(kStageIcons[0], IDI_STAGE_DONE);
    SetStageIcon(kStageIcons[1], IDI_STAGE_BUSY);
  }
  if (files && wparam == 100) SetStageIcon(kStageIcons[2], IDI_STAGE_DONE);
  // A files report of 40 marks the printer stage done and the files stage busy; one of 100 is
  // taken by the line above and finishes the files stage.
  if (files && wparam != 100) {
    SetStageIcon(kStageIcons[1], IDI_STAGE_DONE);
    SetStageIcon(kStageIcons[2], IDI_STAGE_BUSY);
  }
  if (end) EndDialog(wparam == 2 ? IDCANCEL : IDOK);
  // The bar clamps what lies outside its range (a stage's -1).
  SendDlgItemMessageW(hwnd_, kInstallProgress, PBM_SETPOS, wparam, 0);
  return PageCore::WindowProc(message, wparam, lparam, result);
}

UINT PageDownloading::GetIDD() const { return IDD_DOWNLOADING; }

const CtrlTextRow *PageDownloading::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, u"UI.Downloading", u"Title"),
      LangRow(1110, u"UI.Downloading", u"Subject"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageDownloading::OnInitDialog() {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  if (!PageCore::OnInitDialog()) return FALSE;
  StartProgressBar(Item(kDownloadProgress));
  UpdateCtrlStates();
  // Either the download thread sees the window and sends its end, or the page sees the end here.
  window_ = hwnd_;
  if (end_reported_) PostMessageW(hwnd_, kProgressMessage, static_cast<WPARAM>(-1), 0);
  return TRUE;
}

bool PageDownloading::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message != kProgressMessage) return PageCore::WindowProc(message, wparam, lparam, result);
  if (wparam == static_cast<WPARAM>(-1)) {
    // The end can be both sent by the thread and posted by OnInitDialog; kClosed makes the second
    // one do nothing and also stops late percentages.
    if (last_tick_ != kClosed) {
      last_tick_ = kClosed;
      EndDialog(IDOK);
    }
  } else if (last_tick_ != kClosed) {
    const DWORD now = DownloadProgressClock()();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFFA to 6 gives 12, which
    // passes the 10 ms limit. A report that comes sooner is dropped, not queued.
    if (now - last_tick_ >= kProgressThrottleMs) {
      last_tick_ = now;
      SendDlgItemMessageW(hwnd_, kDownloadProgress, PBM_SETPOS, wparam, 0);
    }
  }
  // A dialog procedure hands back its message result through DWLP_MSGRESULT; TRUE just says that
  // the message was handled.
  SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
  *result = TRUE;
  return true;
}

LRESULT SetDownloadProgress(PageDownloading *page, WPARAM value) {
  if (!page) return 0;
  // The flag is set before the window is read, while OnInitDialog stores the window before it
  // reads the flag. With either order swapped, the two sides could miss each other and the page
  // would stay open.
  if (value == static_cast<WPARAM>(-1)) page->end_reported_ = true;
  if (HWND window = page->window_.load()) SendMessageW(window, PageDownloading::kProgressMessage, value, 0);
  return 0;
}

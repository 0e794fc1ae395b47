/*
 * Fetches newer components on a worker thread while the calling thread runs the download page. The
 * job and the page belong to CheckNewestDriver, so it joins the worker before it reads the results
 * or destroys the page. The host must be set beforehand; without a page factory the check returns
 * 0 and shows nothing.
 */
#include "engine/newest_driver.h"

#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/web_update.h"

namespace {

NewestDriverHost g_host;

// The run shared by the interface thread and the worker; the worker writes, the other reads after the join.
struct DownloadJob {
  DownloadPage *page = nullptr;
  DrvMang *manager = nullptr;
  UnfMang *slots = nullptr;
  int result = 0, error_shown = 0, count = 0;
};

int PageProgress(void *context, unsigned percent) {
  static_cast<DownloadPage *>(context)->SetDownloadProgress(percent);
  return 0;
}

DWORD WINAPI threadDownloadNewestDriver(LPVOID arg) {
  auto &job = *static_cast<DownloadJob *>(arg);
  const int result = DownloadNewestDriver(TheSetupMang(), *job.manager, job.slots, PageProgress, job.page,
                                          &job.error_shown, &job.count);
  // This value ends the page's modal run. The result is written only afterwards, so the page's
  // closing does not yet mean that it can be read.
  job.page->SetDownloadProgress(0xFFFFFFFFu);
  job.result = result;
  return 0;
}

void TellAndRestart(int key, const char16_t *fallback) {
  WCHAR text[1025] = {};
  const LPCWSTR lang_ini = TheSetupMang().GetLangIniPath();
  if (!lang_ini || !GetLangText(lang_ini, key, text, 1025, fallback)) lstrcpynW(text, fallback, 1025);
  ShowMessageBoxText(text, MB_OK);
  if (g_host.restart_self) g_host.restart_self();
}

}  // namespace

void SetNewestDriverHost(const NewestDriverHost &host) { g_host = host; }

int CheckNewestDriver(DrvMang &manager, UnfMang *slots) {
  if (!g_host.make_page) return 0;
  std::unique_ptr<DownloadPage> page = g_host.make_page();
  if (!page) return 0;
  DownloadJob job{page.get(), &manager, slots};
  // If no thread can be created, the job keeps its zeros and is treated below as a failed download
  // whose error has not been shown.
  HANDLE worker = CreateThread(nullptr, 0, threadDownloadNewestDriver, &job, CREATE_SUSPENDED, nullptr);
  if (worker) {
    ResumeThread(worker);
    page->RunModal();
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  const int result = job.result, error_shown = job.error_shown, count = job.count;
  page.reset();
  constexpr int kNoNewerComponent = 293, kDownloadFailed = 294;
  if (result == 1 && count > 0) return 1;
  if (result == 1) {
    TellAndRestart(kNoNewerComponent, u"(Newer Driver NOT found.)");
  } else if (!error_shown) {
    TellAndRestart(kDownloadFailed, u"(Newer Driver NOT found.)");
  }
  return 0;
}

// Canned answers of the settings-library exports the UI driver looks up, beside the DEVMODE exports: page
// procedures that log what they hear, page titles, list sizes, the LinkAPI cache, the device refresh and the
// capability answer. QvFakeLog hands the log to the test.
#include <windows.h>
#include <commctrl.h>

#include "devmode.h"

#include <cstring>
#include <string>

#include "qv/text.h"

namespace {

std::string &Log() {
  static std::string log;
  return log;
}

void Note(const std::string &line) { Log() += line + "\n"; }

template <int Page>
INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) Note("init " + std::to_string(Page));
  if (message == WM_NOTIFY) Note("notify " + std::to_string(Page) + " " +
                                 std::to_string(int(reinterpret_cast<const NMHDR *>(lParam)->code)));
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

int g_caches = 0;

}  // namespace

extern "C" {

QV_EXPORT const char *WINAPI QvFakeLog() { return Log().c_str(); }
QV_EXPORT void WINAPI QvFakeClearLog() { Log().clear(); }

QV_EXPORT INT_PTR CALLBACK Prc_DocMyTabProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<800>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocPaper1Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<100>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocPaper2Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<101>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocCoverPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<112>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocWOProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<190>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocQualityProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<105>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocOtherProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<187>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_PrnDeviceOptionProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<102>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_PrnSettingsProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<107>(h, m, w, l); }

// Titles: the key's own name, and for the Basics page one longer than a page title holds.
QV_EXPORT BOOL WINAPI SetDispStringSingle(HINSTANCE, LPCSTR section, LPCSTR key, WCHAR *out, INT) {
  std::string text = std::strcmp(section, "Property_1") == 0
                         ? std::string("Basic settings of the document, with a title far too long to fit")
                         : std::string(key + 5);  // "Prop_Layout" -> "Layout"
  for (std::size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<WCHAR>(text.c_str()[i]);
  return TRUE;
}

QV_EXPORT DWORD WINAPI LAPI_Sizeof_HeaderFooter() { return 20004; }
QV_EXPORT DWORD WINAPI LAPI_Sizeof_OverlayList() { return 18404; }
QV_EXPORT void *WINAPI LAPICom_Create() {
  ++g_caches;
  Note("cache created");
  return GlobalAlloc(GPTR, 804);
}
QV_EXPORT BOOL WINAPI LAPICom_Delete(void *cache) {
  if (!cache) return FALSE;
  --g_caches;
  Note("cache deleted");
  GlobalFree(cache);
  return TRUE;
}

QV_EXPORT DWORD WINAPI Prc_DeviceCapabilities(DEVMODEW *dm, OEMDEV *, DeviceSettingsBlock *, ULONG_PTR, WORD capability,
                                              void *) {
  // The copies capability answers with the merged DEVMODE's copy count, so the test sees the merge.
  return capability == 18 /* DC_COPIES */ ? dm->dmCopies : 0;
}

QV_EXPORT BOOL WINAPI SetEasySetPreset(LPCWSTR) {
  Note("easy set preset");
  return TRUE;
}

QV_EXPORT BOOL WINAPI Prc_RegDefWMarkW(LPCWSTR printerName) {
  Note("default watermarks " + qv::to_utf8(printerName));
  return TRUE;
}

}  // extern "C"

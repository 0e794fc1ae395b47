// A stand-in settings library for the colour dialogs: it records what the device-data library asks of it and
// answers the constraint pass with the verdict a test sets for a control.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Record {
  std::vector<int> constraintIds;  // the control of each DoConstraints call
  int hints = 0, labels = 0, stopIcons = 0, icons = 0, repaints = 0, comboItems = 0;
  std::map<int, int> verdicts;
  BOOL dlManager = FALSE;
  HMODULE real = nullptr;    // the real settings library, for the drawing services passed through
  HINSTANCE images = nullptr;  // the image library the real one would have loaded at its start-up
};

Record &R() {
  static Record r;
  return r;
}

}  // namespace

STANDIN_EXPORT int WINAPI ReplaceDlgDispStringCmnItem(HWND, const void *) { return ++R().labels; }
STANDIN_EXPORT int WINAPI ReplaceDlgDispString(HWND, const void *) { return ++R().labels; }
STANDIN_EXPORT HWND WINAPI CreateToolWnd(HWND) { return nullptr; }
STANDIN_EXPORT void WINAPI StoreStopIconRectExp(HWND) { ++R().stopIcons; }
STANDIN_EXPORT int WINAPI DoConstraints(int, HWND, LPARAM, int controlId, int) {
  R().constraintIds.push_back(controlId);
  const auto it = R().verdicts.find(controlId);
  return it == R().verdicts.end() ? 0 : it->second;
}
STANDIN_EXPORT void WINAPI DispHintControl(HWND, const void *, int) { ++R().hints; }
STANDIN_EXPORT void WINAPI ReqDrawStopInfoIconExp(HWND, int, const DRAWITEMSTRUCT *) { ++R().icons; }
STANDIN_EXPORT BOOL WINAPI IsInstalledDLManager() { return R().dlManager; }

// Drawing services are the real library's: what they draw is what the tests look at.
template <class Fn>
Fn Real(const char *name) {
  return R().real ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(R().real, name))) : nullptr;
}
STANDIN_EXPORT HINSTANCE WINAPI GetImgResInst() { return R().images; }
STANDIN_EXPORT LRESULT CALLBACK FullRowRepaintListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  ++R().repaints;
  auto f = Real<WNDPROC>("FullRowRepaintListProc");
  return f ? f(list, message, wParam, lParam) : DefWindowProcW(list, message, wParam, lParam);
}
STANDIN_EXPORT void WINAPI DevOvlDlg_DrawComboItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  ++R().comboItems;
  if (auto f = Real<void(WINAPI *)(HWND, const DRAWITEMSTRUCT *)>("DevOvlDlg_DrawComboItem")) f(dialog, item);
}

// The tests' side.
STANDIN_EXPORT void StandIn_Reset(HMODULE real, HINSTANCE images) {
  R() = Record{};
  R().real = real;
  R().images = images;
}
STANDIN_EXPORT void StandIn_SetVerdict(int controlId, int verdict) { R().verdicts[controlId] = verdict; }
STANDIN_EXPORT void StandIn_SetDownloadManager(BOOL installed) { R().dlManager = installed; }
STANDIN_EXPORT int StandIn_Count(const char *what) {
  const Record &r = R();
  const std::string w = what;
  if (w == "constraints") return static_cast<int>(r.constraintIds.size());
  if (w == "hints") return r.hints;
  if (w == "labels") return r.labels;
  if (w == "icons") return r.icons;
  if (w == "repaints") return r.repaints;
  if (w == "combo items") return r.comboItems;
  return -1;
}
STANDIN_EXPORT int StandIn_LastConstraintId() { return R().constraintIds.empty() ? -1 : R().constraintIds.back(); }

// The settings library's modal opener, as the media type dialogs use it: the template from the library given.
STANDIN_EXPORT INT_PTR WINAPI MyDialogBox(HINSTANCE library, HWND owner, int templateId, DLGPROC procedure,
                                          LPARAM context) {
  return DialogBoxParamW(library, MAKEINTRESOURCEW(templateId), owner, procedure, context);
}

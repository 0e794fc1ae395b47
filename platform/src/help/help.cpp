// HTML Help and WinHelp without a help viewer: calls are recorded for tests.
#include "qv/text.h"
#include "shell/recorded_calls.h"
#include "win/htmlhelp.h"

QVAPI HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  qv::shell::record_call({"HtmlHelpW", hwndCaller, std::u16string(qv::wview(pszFile)), {}, {}, {}, uCommand, dwData});
  return nullptr;
}

QVAPI BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  qv::shell::record_call({"WinHelpW", hWndMain, std::u16string(qv::wview(lpszHelp)), {}, {}, {}, uCommand, dwData});
  return TRUE;
}

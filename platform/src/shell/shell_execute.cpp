// ShellExecuteW with nothing started: the call is recorded, and the answer is what the shell gives for a URL
// or an existing file (success) and for a missing file (SE_ERR_FNF).
#include <mutex>

#include "qv/text.h"
#include "shell/recorded_calls.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/shellapi.h"

namespace qv::shell {
namespace {

std::mutex &calls_lock() {
  static std::mutex m;
  return m;
}

std::vector<RecordedCall> &calls() {
  static std::vector<RecordedCall> list;
  return list;
}

std::u16string text(const WCHAR *s) { return std::u16string(wview(s)); }

}  // namespace

void record_call(RecordedCall call) {
  std::lock_guard lock(calls_lock());
  calls().push_back(std::move(call));
}

std::vector<RecordedCall> recorded_calls() {
  std::lock_guard lock(calls_lock());
  return calls();
}

void clear_recorded_calls() {
  std::lock_guard lock(calls_lock());
  calls().clear();
}

}  // namespace qv::shell

QVAPI HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                     LPCWSTR lpDirectory, INT nShowCmd) {
  using namespace qv::shell;
  record_call({"ShellExecuteW", hwnd, text(lpFile), text(lpOperation), text(lpParameters), text(lpDirectory),
               static_cast<UINT>(nShowCmd), 0});
  std::u16string file = text(lpFile);
  if (file.empty()) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
  bool url = file.find(u"://") != std::u16string::npos || file.rfind(u"mailto:", 0) == 0;
  if (!url && GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
  }
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// A test library: its DllMain appends "<reason> <own file name> <reserved>" to the file named by
// $QV_TEST_DLLMAIN_LOG and refuses to attach when $QV_TEST_DLLMAIN_FAIL names it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/text.h"

namespace {

void note(HINSTANCE self, const char *what, LPVOID reserved) {
  const char *log = std::getenv("QV_TEST_DLLMAIN_LOG");
  if (!log) return;
  WCHAR path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH * 4);
  std::string name = n >= 12 ? qv::to_utf8(std::u16string_view(path + n - 12, 12)) : "?";
  if (FILE *f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %s %d\n", what, name.c_str(), reserved ? 1 : 0);
    std::fclose(f);
  }
}

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    note(self, "attach", reserved);
    const char *fail = std::getenv("QV_TEST_DLLMAIN_FAIL");
    return !(fail && std::strcmp(fail, TEST_DLL_NAME) == 0);
  }
  if (reason == DLL_PROCESS_DETACH) note(self, "detach", reserved);
  return TRUE;
}

QV_EXPORT int Seven() { return 7; }
QV_EXPORT int Eight() { return 8; }
QV_EXPORT const QV_ORDINAL QvOrdinals[] = {{7, "Seven"}, {8, "Eight"}, {0, nullptr}};

// The library finds its own handle from an address inside itself.
QV_EXPORT HMODULE OwnHandle() {
  HMODULE h = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnHandle), &h);
  return h;
}

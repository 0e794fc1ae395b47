// Stands in for the settings library's settings export and import: each SPRINST_* call appends
// "name|printer|path" to the file $QV_TEST_SPRINST_LOG and answers $QV_TEST_SPRINST_RESULT (0 unset). Each
// load appends "context" or "plain" to $QV_TEST_SPRINST_LOAD_LOG: whether an activation context was active.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD Note(const char *name, LPCSTR printer, LPCSTR path) {
  if (const char *log = std::getenv("QV_TEST_SPRINST_LOG")) {
    if (FILE *f = std::fopen(log, "a")) {
      std::fprintf(f, "%s|%s|%s\n", name, printer ? printer : "(null)", path ? path : "(null)");
      std::fclose(f);
    }
  }
  const char *result = std::getenv("QV_TEST_SPRINST_RESULT");
  return result ? static_cast<DWORD>(std::atoi(result)) : 0;
}

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  HANDLE current = nullptr;
  bool in_context = GetCurrentActCtx(&current) && current != nullptr;
  if (current != nullptr) ReleaseActCtx(current);
  if (const char *log = std::getenv("QV_TEST_SPRINST_LOAD_LOG")) {
    if (FILE *f = std::fopen(log, "a")) {
      std::fputs(in_context ? "context\n" : "plain\n", f);
      std::fclose(f);
    }
  }
  return TRUE;
}

QV_EXPORT DWORD WINAPI SPRINST_SettingExport(LPCSTR printer, LPCSTR path) { return Note("Export", printer, path); }
QV_EXPORT DWORD WINAPI SPRINST_SettingImport(LPCSTR printer, LPCSTR path) { return Note("Import", printer, path); }
QV_EXPORT DWORD WINAPI SPRINST_PersonalInfoImport(LPCSTR printer, LPCSTR path) {
  return Note("PersonalInfo", printer, path);
}
QV_EXPORT DWORD WINAPI SPRINST_DefaultSetting(LPCSTR printer, LPCSTR path) { return Note("Default", printer, path); }
QV_EXPORT LPCSTR WINAPI SPRINST_GetErrorMsg(int code) {
  return code == 3 ? "The settings file could not be read." : "Unknown error.";
}

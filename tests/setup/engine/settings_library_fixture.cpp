// A stand-in for a driver's settings library: each call appends "<export> <printer>" to the file it is given
// (a Windows path) and answers 0 for exports, 7 for imports. Built once more without either export.
#include <string>

#include "windows.h"

#ifndef SETTINGS_LIBRARY_WITHOUT_EXPORTS
namespace {

void Append(LPCSTR path, const std::string &line) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) DWORD WINAPI SPRINST_SettingExport(LPCSTR printer, LPCSTR path) {
  Append(path, std::string("export ") + printer + "\n");
  return 0;
}
__attribute__((visibility("default"))) DWORD WINAPI SPRINST_SettingImport(LPCSTR printer, LPCSTR path) {
  Append(path, std::string("import ") + printer + "\n");
  return 7;
}
}
#endif

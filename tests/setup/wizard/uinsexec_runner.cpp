// Stands in for the uninstaller program an update registers to run after the next logon: starts the program
// its command line names, with the arguments after that name, waits for it and ends with its exit code.
#include <windows.h>

#include <string>

#include "qv/text.h"

int main() {
  std::u16string line(qv::wview(GetCommandLineW()));
  // The rest of the line after this program's own name, as Windows splits the first word.
  size_t at = 0;
  if (!line.empty() && line[0] == u'"') {
    at = line.find(u'"', 1);
    at = at == std::u16string::npos ? line.size() : at + 1;
  } else {
    at = line.find(u' ');
    if (at == std::u16string::npos) at = line.size();
  }
  at = line.find_first_not_of(u" \t", at);
  if (at == std::u16string::npos) return 1;
  std::u16string rest = line.substr(at);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, rest.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 2;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 3;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

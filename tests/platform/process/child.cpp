// A program for the process and mutex tests, driven by its arguments:
//   exit N            ends with code N
//   sleep MS          sleeps, then ends with 0
//   args ...          writes its arguments, one a line, to $QV_CHILD_OUT; ends with 0
//   cwd               writes its current folder (Windows form) to $QV_CHILD_OUT
//   cmdline           writes GetCommandLineW to $QV_CHILD_OUT
//   mutex NAME [MS]   opens the named mutex and waits up to MS (0) to take it; ends with
//                     10 * (1 if the name already existed) + (1 if it got ownership, 2 if abandoned)
//   mutex-die NAME    takes the named mutex and ends at once without releasing it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "qv/text.h"

namespace {

void write_out(const std::string &text) {
  const char *out = std::getenv("QV_CHILD_OUT");
  if (!out) return;
  if (FILE *f = std::fopen(out, "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 100;
  std::string mode = argv[1];
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep" && argc > 2) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "args") {
    std::string text;
    for (int i = 2; i < argc; ++i) text += std::string(argv[i]) + "\n";
    write_out(text);
    return 0;
  }
  if (mode == "cwd") {
    WCHAR buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    write_out(qv::to_utf8(std::u16string_view(buf, n)));
    return 0;
  }
  if (mode == "cmdline") {
    write_out(qv::to_utf8(qv::wview(GetCommandLineW())));
    return 0;
  }
  if (mode == "mutex" && argc > 2) {
    HANDLE m = CreateMutexW(nullptr, FALSE, qv::to_utf16(argv[2]).c_str());
    if (!m) return 99;
    int existed = GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
    DWORD r = WaitForSingleObject(m, argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 0);
    int owned = r == WAIT_OBJECT_0 ? 1 : r == WAIT_ABANDONED ? 2 : 0;
    return existed * 10 + owned;
  }
  if (mode == "mutex-die" && argc > 2) {
    HANDLE m = CreateMutexW(nullptr, TRUE, qv::to_utf16(argv[2]).c_str());
    if (!m) return 99;
    _exit(0);  // as if the program crashed while owning it
  }
  return 101;
}

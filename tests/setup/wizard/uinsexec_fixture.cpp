// Stands in for the uninstaller the installer hands over to: writes its command line and its current folder,
// one a line, to the file $QV_UINSEXEC_OUT names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "qv/text.h"

int main() {
  const char *out = std::getenv("QV_UINSEXEC_OUT");
  if (!out) return 1;
  WCHAR folder[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
  FILE *f = std::fopen(out, "w");
  if (!f) return 2;
  std::fprintf(f, "%s\n%s\n", qv::to_utf8(qv::wview(GetCommandLineW())).c_str(),
               qv::to_utf8(std::u16string_view(folder, n)).c_str());
  std::fclose(f);
  return 0;
}

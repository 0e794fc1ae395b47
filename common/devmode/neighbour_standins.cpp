// STAND-INS, TO BE REMOVED with neighbour_standins.h once the owners' functions land.
#include "neighbour_standins.h"

#include <cwctype>

namespace devmode_standin {

BOOL GetLayoutOutputPaper(const ModelInfo *, const OEMDEV *, LONG *, LONG *, LONG *, LONG *, LONG *, LONG *) {
  return FALSE;
}

BOOL IsHostExcel() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  const WCHAR *name = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  const char16_t excel[] = u"EXCEL.EXE";
  std::size_t i = 0;
  for (; name[i] && excel[i]; ++i)
    if (std::towupper(name[i]) != excel[i]) return FALSE;
  return name[i] == 0 && excel[i] == 0;
}

int FixBindingEdge(OEMDEV *) { return 0; }
int FixPageLayout(OEMDEV *) { return 0; }
int FixBookletDirection(OEMDEV *) { return 0; }
int FixLayoutMode(OEMDEV *) { return 0; }

}  // namespace devmode_standin

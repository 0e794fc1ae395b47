/*
 * Reads the file name and product major version of the running executable, each starting from
 * ProgramPath and leaving an empty name or 0 on failure.
 */
#include "host_program.h"

#include <algorithm>
#include <vector>

namespace {

bool ProgramPath(WCHAR (&path)[MAX_PATH]) {
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return equal to MAX_PATH means the path was cut off, so it counts as a failure.
  return n > 0 && n < MAX_PATH;
}

}  // namespace

void GetHostExeName(WCHAR (&buffer)[16]) {
  std::fill(std::begin(buffer), std::end(buffer), u'\0');
  WCHAR path[MAX_PATH] = {};
  if (!ProgramPath(path)) return;
  const WCHAR *name = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  // The sixteenth character stays cleared and ends a name that was cut at 15.
  for (int i = 0; i < 15 && name[i]; ++i) buffer[i] = name[i];
}

WORD GetHostExeVersion() {
  WCHAR path[MAX_PATH] = {};
  if (!ProgramPath(path)) return 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return 0;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return 0;
  void *fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), u"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) return 0;
  return HIWORD(static_cast<const VS_FIXEDFILEINFO *>(fixed)->dwProductVersionMS);
}

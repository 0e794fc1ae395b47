// DllGetVersion as shdocvw.dll answers it: the browser of a current system.
#include "shlwapi.h"
#include "win/errors.h"

QVAPI HRESULT WINAPI DllGetVersion(DLLVERSIONINFO *info) {
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 11;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19041;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

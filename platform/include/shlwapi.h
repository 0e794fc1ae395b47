// The shell light-weight utility calls the layer plays as shlwapi.dll: colour conversions between RGB and
// hue, luminance and saturation, each on the scale 0..240.
#pragma once

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

QVAPI void WINAPI ColorRGBToHLS(COLORREF rgb, WORD *hue, WORD *luminance, WORD *saturation);
QVAPI COLORREF WINAPI ColorHLSToRGB(WORD hue, WORD luminance, WORD saturation);

// The version a shell library reports (shdocvw.dll's is the browser's).
typedef struct _DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
#define DLLVER_PLATFORM_WINDOWS 0x00000001
#define DLLVER_PLATFORM_NT 0x00000002
typedef HRESULT(CALLBACK *DLLGETVERSIONPROC)(DLLVERSIONINFO *);
QVAPI HRESULT WINAPI DllGetVersion(DLLVERSIONINFO *info);

#ifdef __cplusplus
}
#endif

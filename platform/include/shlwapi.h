// The shell light-weight utility calls the layer plays as shlwapi.dll: colour conversions between RGB and
// hue, luminance and saturation, each on the scale 0..240.
#pragma once

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

QVAPI void WINAPI ColorRGBToHLS(COLORREF rgb, WORD *hue, WORD *luminance, WORD *saturation);
QVAPI COLORREF WINAPI ColorHLSToRGB(WORD hue, WORD luminance, WORD saturation);

#ifdef __cplusplus
}
#endif

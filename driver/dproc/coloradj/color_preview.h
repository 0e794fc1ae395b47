// The colour matching page's preview: a sample picture of the image library adjusted the way a slider's value
// would adjust the print (contrast around the picture's median lightness, then brightness; saturation on the
// colour table) and drawn through its mask, centred in an owner-drawn button.
#pragma once

#include <windows.h>

#include <cstddef>

// A slider value (-9..9) as the percent the preview applies, limited to -100..100.
int PreviewPercent(int sliderValue);

// The median lightness ((min + max) / 2 of R, G, B) of a bottom-up picture: 8-bit pixels through the colour
// table, 24-bit ones directly, other depths in bin 0; `bits` holds `bitsBytes` bytes of rows.
int PreviewMedianLightness(const BITMAPINFOHEADER &header, const RGBQUAD *table, size_t tableEntries,
                           const BYTE *bits, size_t bitsBytes);

// The 256 levels of the tone curve: contrast (percent) around `median`, then brightness (percent of 255).
void BuildPreviewToneTable(int median, int contrast, int brightness, BYTE out[256]);

// Saturation (percent) applied to a colour table: through shlwapi's HLS calls when the library has them,
// else by the HSV fallback.
void SaturatePreviewColours(RGBQUAD *table, size_t entries, int percent);

// Draws picture `pictureId` through mask `maskId` (RT_BITMAP resources of the image library) centred in the
// item, adjusted by the three slider values; nothing when either is missing or not a plain bottom-up picture
// within its resource.
void DrawColorPreview(const DRAWITEMSTRUCT *item, UINT pictureId, UINT maskId, int brightness, int contrast,
                      int saturation);

// The watermark's size fitted to the model's resolutions: one search serves the Watermarks/Forms page (which
// notes a lowered size at its information icon) and the Watermark Setting dialog (which warns at OK). Each
// caller brings its own test of one size at one resolution.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "model_info.h"

// What one try of a size at one resolution gave.
enum class WatermarkSizeTry {
  kFits,
  kTooLarge,
  kStopHere,   // the device context refused the font: this size is the resolution's answer
  kEndCheck,   // no font can be made: the whole search ends without a warning
};
struct WatermarkFitResolution {
  LONG xdpi, ydpi;
};
// The resolution's vertical dots per inch and the largest size that fits there, or 0 when not even 1 point fits.
struct WatermarkFitWarning {
  bool warn = false;
  LONG ydpi = 0;
  LONG size = 0;
};
using WatermarkSizeTest = WatermarkSizeTry (*)(void *context, const WatermarkFitResolution &resolution, int size);

// Every resolution, from `size` down to a floor of 1 point; the warning names the first resolution of the
// block's vertical resolution `resoV` whose answer is not `size`.
WatermarkFitWarning FindWatermarkFitWarning(const WatermarkFitResolution *resolutions, size_t count, int size,
                                            LONG resoV, WatermarkSizeTest test, void *context);
// The rows of the model's Resolution list, in list order.
std::vector<WatermarkFitResolution> ModelFitResolutions(const ModelInfo *model);

// The weight a watermark style draws with: the face's own for styles 1 and 2; for the bold styles 3 and 4 700
// when the face's bold has another outline box than its plain font, else 400 drawn as a synthetic bold.
struct WatermarkFitWeight {
  LONG weight;
  BYTE syntheticBold;
};
WatermarkFitWeight DecideWatermarkWeight(HDC dc, const LOGFONTW &face, SHORT style);
// The face at `size` points for `ydpi` vertical dots per inch, turned by `angle` degrees; null when it cannot be
// made.
HFONT CreateWatermarkFitFont(const LOGFONTW &face, LONG weight, SHORT angle, int size, LONG ydpi);

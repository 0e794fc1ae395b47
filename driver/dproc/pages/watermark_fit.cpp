/*
 * Steps a point size down until the caller's test stops the search, and supplies what such a test
 * needs. The resolution rows feed the search; the weight is decided beforehand and passed into
 * each font made for a try. No state is kept between calls.
 */
#include "watermark_fit.h"

#include <algorithm>

WatermarkFitWarning FindWatermarkFitWarning(const WatermarkFitResolution *resolutions, size_t count, int size,
                                            LONG resoV, WatermarkSizeTest test, void *context) {
  // All rows are tried before any is judged, so kEndCheck at a later row also cancels an earlier
  // row's warning.
  std::vector<int> answers;
  for (size_t i = 0; i < count; ++i) {
    int tried = std::max(size, 1), answer = 0;
    for (;; --tried) {
      const WatermarkSizeTry t = test(context, resolutions[i], tried);
      if (t == WatermarkSizeTry::kEndCheck) return {};
      if (t != WatermarkSizeTry::kTooLarge) {
        answer = tried;
        break;
      }
      if (tried <= 1) break;  // not even the floor fits
    }
    answers.push_back(answer);
  }
  for (size_t i = 0; i < count; ++i)
    if (resolutions[i].ydpi == resoV && answers[i] != size) return {true, resolutions[i].ydpi, answers[i]};
  return {};
}

std::vector<WatermarkFitResolution> ModelFitResolutions(const ModelInfo *model) {
  std::vector<WatermarkFitResolution> out;
  // A row with an empty key ends the list.
  for (const ResolutionItem *r = model ? model->pResolution : nullptr; r && r->head.szKey[0]; ++r)
    out.push_back({LONG(r->wResolutionX), LONG(r->wResolutionY)});
  return out;
}

WatermarkFitWeight DecideWatermarkWeight(HDC dc, const LOGFONTW &face, SHORT style) {
  if (style != 3 && style != 4) return {face.lfWeight, 0};
  auto box = [&](LONG weight, RECT *r) {
    LOGFONTW f = face;
    f.lfWeight = weight;
    HFONT font = CreateFontIndirectW(&f);
    if (!font) return false;
    HGDIOBJ old = SelectObject(dc, font);
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof otm;
    const bool ok = old && GetOutlineTextMetricsW(dc, sizeof otm, &otm);
    if (ok) *r = otm.otmrcFontBox;
    // The font must leave the DC before it is deleted.
    if (old) SelectObject(dc, old);
    DeleteObject(font);
    return ok;
  };
  RECT plain{}, bold{};
  // A failed measurement also ends in the synthetic bold.
  if (box(FW_NORMAL, &plain) && box(FW_BOLD, &bold) && !EqualRect(&plain, &bold)) return {FW_BOLD, 0};
  return {FW_NORMAL, 1};
}

HFONT CreateWatermarkFitFont(const LOGFONTW &face, LONG weight, SHORT angle, int size, LONG ydpi) {
  LOGFONTW f = face;
  // Negative means character height without internal leading: 12 points at 600 dpi give -100.
  f.lfHeight = -MulDiv(size, ydpi, 72);
  f.lfWidth = 0;
  f.lfWeight = weight;
  // GDI counts tenths of a degree, so 45 becomes 450.
  f.lfEscapement = f.lfOrientation = angle * 10;
  return CreateFontIndirectW(&f);
}

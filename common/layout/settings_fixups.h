// The repairs that bring a private settings block back in line after settings arrived from outside the page
// that edits them (a merged DEVMODE, an Easy Set, a stored default, an import) or one side of a dependent pair
// changed. Each repairs one field group, returns 1 when it changed something and 0 otherwise, and a second run
// changes nothing. Every field value a block can carry is handled (the fields are bytes, so 0 to 255); none is
// used as an index. The sheet-level forms that need a host live with the per-sheet context.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "oemdev.h"

// nBinding: on four-edge models the positions of the printed sheet's orientation, else 14 to 17 only.
int FixBindingEdge(const ModelInfo *model, OEMDEV *block);
// nPageLayout: the page orders the N-up kind offers.
int FixPageLayout(OEMDEV *block);
// nStapleMode / nPunchNum: the model's replacement for the resolved binding position.
int FixStapleMode(const ModelInfo *model, OEMDEV *block);
int FixPunchSetting(const ModelInfo *model, OEMDEV *block);
// nBookletOrder: 1-2 on a portrait document, 3-4 on a landscape one.
int FixBookletDirection(OEMDEV *block);
// nLayoutMode: the Combination layouts of the printed sheet's orientation.
int FixLayoutMode(const ModelInfo *model, OEMDEV *block);

// The four repairs a DEVMODE merge runs, in order; the OR of their results.
int FixMergedOEMDev(const ModelInfo *model, OEMDEV *block);

// Whether a font face exists for the ANSI character set on `dc`.
BOOL IsFontAvailable(HDC dc, const WCHAR *face);
// Whether a TrueType face of exactly that name exists (in any character set): a font with the wanted italic
// byte first, then any. Its LOGFONT goes to `out` (when given) with width and weight 0 and the wanted italic
// byte. Asked with italic 0 it is the render core's test, whose font is never italic.
BOOL IsFontAvailable(HDC dc, const WCHAR *face, BYTE italic, LOGFONTW *out);
// The record's face name becomes "Arial" when the display has no such face (or no display context can be made).
void FixWatermarkFont(WatermarkRecord *record);

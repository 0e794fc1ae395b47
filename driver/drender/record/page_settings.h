// The per-page settings snapshot: the values of the private settings block that may change from page to page,
// taken when a recorded page starts and put back before it is replayed. The UI driver reads it inside the
// page record, so its layout is fixed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "model/model_lookups.h"
#include "oemdev.h"

namespace qv::render {

#pragma pack(push, 1)
struct PageSettings {
  PageSettingsHead head;  // paper, output paper and media type
  SHORT nDefaultSource;
  BYTE nOrientation;
  BYTE reserved17;
  SHORT nScale;
  BYTE nBinding, bBinding;
  SHORT nBindingUp, nBindingDown;
  BYTE bNup, nNup, nDuplex, bRotate180, nPageLayout, bPageBorder, bImgShift;
  BYTE reserved33;
  SHORT nFrontImgShiftX, nFrontImgShiftY, nBackImgShiftX, nBackImgShiftY;
  BYTE bWmk;
  BYTE reserved43;
  WORD wWmkListPos;
  WatermarkRecord WmkInfo;
  BYTE bHeadFooter, bNumbering, nNumberingType, nNumberingDensity, nNumberingColor, nNumberingMode;
  BYTE reserved501;
  SHORT nNumberingStartNum;
  BYTE bDateStamp, nDateStampType, nDateStampMode, bPageStamp, nPageStampMode;
  BYTE reserved509;
  SHORT nPageStampStartPage, nPageStampStartNum;
  BYTE streamOpened;  // 1: recorded by a running job after its headers; 0 in made-up records
  BYTE tabMark;       // 255 captured; 1 tab stream before the page's end, 0 after it
  float drawnFraction;  // covered share of the page, written once the page is stored
};
#pragma pack(pop)
static_assert(sizeof(PageSettings) == 520);
static_assert(offsetof(PageSettings, nDefaultSource) == 14 && offsetof(PageSettings, nOrientation) == 16);
static_assert(offsetof(PageSettings, nScale) == 18 && offsetof(PageSettings, nBinding) == 20);
static_assert(offsetof(PageSettings, nBindingUp) == 22 && offsetof(PageSettings, bNup) == 26);
static_assert(offsetof(PageSettings, nDuplex) == 28 && offsetof(PageSettings, bImgShift) == 32);
static_assert(offsetof(PageSettings, nFrontImgShiftX) == 34 && offsetof(PageSettings, nBackImgShiftY) == 40);
static_assert(offsetof(PageSettings, bWmk) == 42 && offsetof(PageSettings, wWmkListPos) == 44);
static_assert(offsetof(PageSettings, WmkInfo) == 46 && offsetof(PageSettings, bHeadFooter) == 495);
static_assert(offsetof(PageSettings, nNumberingStartNum) == 502 && offsetof(PageSettings, bDateStamp) == 504);
static_assert(offsetof(PageSettings, bPageStamp) == 507 && offsetof(PageSettings, nPageStampStartPage) == 510);
static_assert(offsetof(PageSettings, nPageStampStartNum) == 512 && offsetof(PageSettings, streamOpened) == 514);
static_assert(offsetof(PageSettings, tabMark) == 515 && offsetof(PageSettings, drawnFraction) == 516);

// The snapshot of `block`; the drawn fraction is left as it is in `out`.
void CapturePageSettings(const OEMDEV &block, bool stream_opened, PageSettings *out);
// Writes the snapshot's values (everything before the stream-opened byte) back into `block`.
void ApplyPageSettings(OEMDEV &block, const PageSettings &settings);

// The new-sheet rule: whether a page with settings `cur` may not share a sheet with a page of `prev`.
// The paper comparison uses the output paper ids and sizes the snapshots hold.
bool SheetSettingsDiffer(const OEMDEV &prev, const OEMDEV &cur);
bool LayoutSettingsDiffer(const OEMDEV &prev, const OEMDEV &cur);

}  // namespace qv::render

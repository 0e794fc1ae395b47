// The job's watermark brought up to date with the stored one of the same name: the user may have edited the
// watermark since the application saved its settings, and the refreshed definition is what the UI driver
// draws from the device record.
#pragma once

#include <windows.h>

#include "render_pdev.h"
#include "watermark_store.h"

namespace qv::render {

// The render core keeps at most this many of each list.
inline constexpr DWORD kMaxPublicWatermarks = 30;
inline constexpr DWORD kMaxPrivateWatermarks = 20;
inline constexpr DWORD kMaxWatermarkOrder = 50;

// Both keys given: the keys are equal; otherwise the titles are.
BOOL WatermarkEntryMatches(const qv::stores::WatermarkOrderEntry &entry, const WatermarkRecord &record);

// The block's watermark at its list position (reset to 0 when past the order) replaced by the stored record
// that entry names, when that record's title or text differs and both texts end inside their fields.
// True when the block changed.
bool RefreshJobWatermark(OEMDEV &b, const qv::stores::WatermarkOrderEntry *order, DWORD order_count,
                         const WatermarkRecord *pub, DWORD pub_count, const WatermarkRecord *priv, DWORD priv_count);

// At the device record's enabling: the printer's public list, the user's private list and order from the
// hive of the thread's user (read only), then the refresh. Missing lists leave the watermark as it is.
void LoadWatermarkDefinitions(RenderPDEV *pdev);

}  // namespace qv::render

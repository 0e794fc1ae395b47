// The device surface, its bands and the work block with the dither pattern tables.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "entry_points.h"
#include "job_framing.h"
#include "render_job.h"
#include "surface_bands.h"

namespace qv::render {
namespace {

constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                         HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS |
                         HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;
static_assert(kHooks == 0x225FB);

// The eleven regions: two pattern tables, the work area and the output block.
constexpr DWORD kRegionSizes[11] = {65536, 65536, 262144, 65536, 0, 0, 0, 0, 0, 0, 0};

// Carves one zeroed block into consecutive regions, which with these sizes start at 0, 65536,
// 131072 and 393216 and need 458752 bytes together; kWorkBlockSize must cover that. A block
// already present is kept, patterns included.
bool AllocWorkBlock(RenderPDEV *pdev) {
  if (pdev->pWorkBlock != nullptr) return true;
  pdev->pWorkBlock = static_cast<BYTE *>(std::calloc(1, kWorkBlockSize));
  if (pdev->pWorkBlock == nullptr) return false;
  DWORD at = 0;
  for (int i = 0; i < 11; ++i) {
    pdev->apRegion[i] = kRegionSizes[i] ? pdev->pWorkBlock + at : nullptr;
    pdev->acbRegion[i] = kRegionSizes[i];
    at += kRegionSizes[i];
  }
  // Each pattern takes 32 bytes, so grey 200 starts at byte 6400 and a table fills 8192 bytes of
  // its region.
  for (int table = 0; table < 2; ++table) {
    for (int grey = 0; grey < 256; ++grey) {
      BuildDitherPattern(static_cast<BYTE>(grey), pdev->abThresholds, pdev->apRegion[table] + 32 * grey);
    }
  }
  return true;
}

void FreeWorkBlock(RenderPDEV *pdev) {
  std::free(pdev->pWorkBlock);
  pdev->pWorkBlock = nullptr;
  // These pointers lead into the freed block and must go with it.
  std::memset(pdev->apRegion, 0, sizeof pdev->apRegion);
  std::memset(pdev->acbRegion, 0, sizeof pdev->acbRegion);
  pdev->cbOutputCapacity = 0;
  pdev->cbOutputUse = 0;
}

}  // namespace

// A bit stays set where the threshold is not above the grey: at 255 the whole pattern is set, at 0
// only the cells with threshold 0. Column 0 is the top bit. Row 3 lands in bytes 6, 7, 22 and 23,
// which repeats the 8 x 8 cell into a 16 x 16 tile.
void BuildDitherPattern(BYTE grey, const BYTE *matrix, BYTE *pattern) {
  for (int row = 0; row < 8; ++row) {
    BYTE bits = 0xFF;
    for (int column = 0; column < 8; ++column) {
      if (matrix[row * 8 + column] > grey) bits = static_cast<BYTE>(bits & ~(1u << (7 - column)));
    }
    for (int copy = 0; copy < 2; ++copy) {
      pattern[copy * 16 + row * 2] = bits;
      pattern[copy * 16 + row * 2 + 1] = bits;
    }
  }
}

DWORD ComputeBands(RenderPDEV *pdev, LONG n) {
  const PageGeometry &g = pdev->bandGeometry;
  bool byHeight = (pdev->nBandOrder & 1) != 0;
  LONG align = byHeight ? std::max<LONG>(1, pdev->nBandAlignY) : std::max<LONG>(1, pdev->nBandAlignX);
  LONG extent = byHeight ? g.printableHeightPx : g.printableWidthPx;
  n = std::max<LONG>(1, n);
  // Rounds one band's share up, then up again to the alignment: extent 7016, n 4 and alignment 64
  // give 1754, then 1792. The count is worked out anew from that, since larger bands can cover the
  // page with fewer than n.
  LONG band = align * ((align + (n + extent - 1) / n - 1) / align);
  band = std::max<LONG>(1, band);
  DWORD count = static_cast<DWORD>(std::clamp<LONG>((extent + band - 1) / band, 1, kMaxBands));
  bool backward = pdev->nBandOrder == 34;
  for (DWORD i = 0; i < count; ++i) {
    BandRecord &r = pdev->aBands[i];
    r = BandRecord{};
    // Order 34 is even, so it splits the width, and record 0 takes the far end, which may be the
    // short band.
    DWORD slot = backward ? count - 1 - i : i;
    LONG start = static_cast<LONG>(slot) * band;
    LONG length = std::min(band, std::max<LONG>(0, extent - start));
    if (byHeight) {
      r = {0, start, g.printableWidthPx, length, length, 1, {}};
    } else {
      r = {start, 0, length, g.printableHeightPx, length, 1, {}};
    }
  }
  pdev->nBands = count;
  pdev->cxSurface = byHeight ? g.printableWidthPx : band;
  pdev->cySurface = byHeight ? band : g.printableHeightPx;
  return count;
}

HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev) {
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  bool created = false;
  if (pdev->hsurf == nullptr) {
    // Tries the fewest bands first; each failed creation moves on to a larger n and so to a
    // surface no larger than the last.
    for (LONG n = std::max<LONG>(1, pdev->nMinBands); n <= std::max(pdev->nMinBands, pdev->nMaxBands); ++n) {
      DWORD bands = ComputeBands(pdev, n);
      SIZEL size{std::max<LONG>(1, pdev->cxSurface), std::max<LONG>(1, pdev->cySurface)};
      pdev->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
      if (pdev->hsurf == nullptr) continue;
      created = true;
      // A failure here ends the search instead of trying more bands.
      if (!EngAssociateSurface(pdev->hsurf, pdev->hdev, kHooks) ||
          (bands > 1 && !EngMarkBandingSurface(pdev->hsurf))) {
        EngDeleteSurface(pdev->hsurf);
        pdev->hsurf = nullptr;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      pdev->bBanding = bands > 1 ? 1 : 0;
      pdev->cbScanLine = 3 * size.cx;
      break;
    }
    if (pdev->hsurf == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  if (!AllocWorkBlock(pdev)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pdev->cbOutputCapacity = kOutputCapacity;
  if (!UpdateJobState(pdev, kJobStateSurfaceOn)) {
    // A surface kept from an earlier call stays; only one made by this call is undone.
    if (created) {
      EngDeleteSurface(pdev->hsurf);
      pdev->hsurf = nullptr;
    }
    return nullptr;
  }
  return pdev->hsurf;
}

// Clears the record as it goes, so a later DrvEnableSurface builds surface, bands and patterns
// afresh.
VOID WINAPI DrvDisableSurface(DHPDEV dhpdev) {
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  if (pdev->hsurf != nullptr) EngDeleteSurface(pdev->hsurf);
  pdev->hsurf = nullptr;
  FreeWorkBlock(pdev);
  UpdateJobState(pdev, kJobStateSurfaceOff);
}

}  // namespace qv::render

// Field by field both ways: the block's layout and the snapshot's differ.
#include "record/page_settings.h"

#include <cstring>

namespace qv::render {
namespace {

// Both directions share one list of fields.
template <typename Block, typename Snap>
void MoveFields(Block &b, Snap &s, bool to_block) {
  // The cast goes to the type of whichever side is written, so fields of different width or
  // signedness can be paired; a value too large for a narrower destination is cut without a
  // warning.
  auto move = [to_block](auto &block_field, auto &snap_field) {
    if (to_block) {
      block_field = static_cast<std::remove_reference_t<decltype(block_field)>>(snap_field);
    } else {
      snap_field = static_cast<std::remove_reference_t<decltype(snap_field)>>(block_field);
    }
  };
  // A setting that varies by page has to be listed here: left out, it stays zero in a captured
  // snapshot, and applying the snapshot leaves whatever value the block already had.
  move(b.nPaperSize, s.head.nPaperSize);
  move(b.sizPaper.cx, s.head.nPaperWidth);
  move(b.sizPaper.cy, s.head.nPaperLength);
  move(b.nOutPaperSize, s.head.nOutPaperSize);
  move(b.sizOutPaper.cx, s.head.nOutPaperWidth);
  move(b.sizOutPaper.cy, s.head.nOutPaperLength);
  move(b.nMediaType, s.head.nMediaType);
  move(b.nDefaultSource, s.nDefaultSource);
  move(b.nOrientation, s.nOrientation);
  move(b.nScale, s.nScale);
  move(b.nBinding, s.nBinding);
  move(b.bBinding, s.bBinding);
  move(b.nBindingUp, s.nBindingUp);
  move(b.nBindingDown, s.nBindingDown);
  move(b.bNup, s.bNup);
  move(b.nNup, s.nNup);
  move(b.nDuplex, s.nDuplex);
  move(b.bRotate180, s.bRotate180);
  move(b.nPageLayout, s.nPageLayout);
  move(b.bPageBorder, s.bPageBorder);
  move(b.bImgShift, s.bImgShift);
  move(b.nFrontImgShiftX, s.nFrontImgShiftX);
  move(b.nFrontImgShiftY, s.nFrontImgShiftY);
  move(b.nBackImgShiftX, s.nBackImgShiftX);
  move(b.nBackImgShiftY, s.nBackImgShiftY);
  move(b.bWmk, s.bWmk);
  move(b.wWmkListPos, s.wWmkListPos);
  // Copied as raw bytes, with the snapshot's size in both directions, so the two WmkInfo members
  // must agree in layout over that length.
  if (to_block) {
    std::memcpy(&b.WmkInfo, &s.WmkInfo, sizeof s.WmkInfo);
  } else {
    std::memcpy(&s.WmkInfo, &b.WmkInfo, sizeof s.WmkInfo);
  }
  move(b.bHeadFooter, s.bHeadFooter);
  move(b.bNumbering, s.bNumbering);
  move(b.nNumberingType, s.nNumberingType);
  move(b.nNumberingDensity, s.nNumberingDensity);
  move(b.nNumberingColor, s.nNumberingColor);
  move(b.nNumberingMode, s.nNumberingMode);
  move(b.nNumberingStartNum, s.nNumberingStartNum);
  move(b.bDateStamp, s.bDateStamp);
  move(b.nDateStampType, s.nDateStampType);
  move(b.nDateStampMode, s.nDateStampMode);
  move(b.bPageStamp, s.bPageStamp);
  move(b.nPageStampMode, s.nPageStampMode);
  move(b.nPageStampStartPage, s.nPageStampStartPage);
  move(b.nPageStampStartNum, s.nPageStampStartNum);
}

// Binding positions that keep one sheet: {0, 2}, {1, 3}, {4, 6}, {5, 7}; 8 and above each stand alone.
int BindingGroup(int binding) { return binding < 8 ? (binding & 1) + (binding & 4) / 2 : binding + 100; }

}  // namespace

void CapturePageSettings(const OEMDEV &block, bool stream_opened, PageSettings *out) {
  float fraction = out->drawnFraction;
  // Clears the reserved bytes too, so no stale data stays in the record; the fraction has to be
  // saved before this and put back after it.
  std::memset(out, 0, sizeof *out);
  // Casting const away is sound because this direction only reads the block.
  MoveFields(const_cast<OEMDEV &>(block), *out, false);
  out->streamOpened = stream_opened ? 1 : 0;
  out->tabMark = 255;
  out->drawnFraction = fraction;
}

void ApplyPageSettings(OEMDEV &block, const PageSettings &settings) {
  MoveFields(block, const_cast<PageSettings &>(settings), true);
}

bool SheetSettingsDiffer(const OEMDEV &prev, const OEMDEV &cur) {
  // Size counts as well as id: two pages with the same paper id but different cx or cy do not
  // share a sheet.
  if (prev.nOutPaperSize != cur.nOutPaperSize || prev.sizOutPaper.cx != cur.sizOutPaper.cx ||
      prev.sizOutPaper.cy != cur.sizOutPaper.cy)
    return true;
  if (prev.nPaperSize != cur.nPaperSize || prev.sizPaper.cx != cur.sizPaper.cx || prev.sizPaper.cy != cur.sizPaper.cy)
    return true;
  // One-sided: going from 1 to 256 keeps the sheet, while going from 256 to 1 starts a new one.
  if (cur.nMediaType != prev.nMediaType && cur.nMediaType != 256) return true;
  if (prev.nDefaultSource != cur.nDefaultSource || prev.nDuplex != cur.nDuplex) return true;
  // Positions 1 and 3 both give 1 and share a sheet; 1 and 4 give 1 and 2 and do not. Position 8
  // gives 108, clear of groups 0 to 3.
  return BindingGroup(prev.nBinding) != BindingGroup(cur.nBinding);
}

bool LayoutSettingsDiffer(const OEMDEV &prev, const OEMDEV &cur) {
  // With bNup off, a leftover nNup is ignored: 4 and 2 then both compare as 0.
  int prev_kind = prev.bNup ? prev.nNup : 0, cur_kind = cur.bNup ? cur.nNup : 0;
  if (prev_kind != cur_kind) return true;
  if (prev.nPageLayout != cur.nPageLayout) {
    // Below 4 only the lowest bit matters, so 0 to 2 keeps the layout and 0 to 1 breaks it; 4 to 6
    // breaks it despite equal low bits.
    if (prev.nPageLayout >= 4 || cur.nPageLayout >= 4) return true;
    if ((prev.nPageLayout & 1) != (cur.nPageLayout & 1)) return true;
  }
  if (prev.nBookletOrder != cur.nBookletOrder) {
    // Orders 1 and 3 are interchangeable, as are 2 and 4; another order matches only itself, as 0
    // becomes 100 and 5 becomes 105.
    auto group = [](int order) { return order == 1 || order == 3 ? 1 : order == 2 || order == 4 ? 2 : 100 + order; };
    if (group(prev.nBookletOrder) != group(cur.nBookletOrder)) return true;
  }
  return false;
}

}  // namespace qv::render

// The picture blits every view uses, the paint's settings block with the preview holds, and the memory canvas.
#include <cstring>

#include "devmode.h"
#include "page_frame.h"
#include "preview_internal.h"

namespace preview {

HINSTANCE PictureLibrary() { return GetImgResInst(); }
// May be null, so users such as OverlayOn and FillPrinterViewInfo test it before reading a field.
const ModelInfo *Model() { return GetDevModeModel().info; }

namespace {

// Borrowed, not owned: the vector a caller sets must outlive every paint until null is set again.
std::vector<PreviewPictureDraw> *g_trace = nullptr;
void (*g_canvasHook)(HDC, bool) = nullptr;

void Trace(int id, int x, int y, int mask = 0, DWORD rop = 0) {
  if (g_trace) g_trace->push_back({id, x, y, mask, rop});
}

// Owns the loaded handle for its scope. A failed load leaves h null and size() {0, 0}. Pass it by
// reference, as Blit does: a copy would delete the same handle twice.
struct Bitmap {
  HBITMAP h;
  explicit Bitmap(int id) : h(LoadBitmapW(PictureLibrary(), MAKEINTRESOURCEW(id))) {}
  ~Bitmap() {
    if (h) DeleteObject(h);
  }
  SIZE size() const {
    BITMAP bm{};
    if (!h || !GetObjectW(h, sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
  }
};

// The bitmap, or the cell of it at sourceY and cy high.
BOOL Blit(HDC dc, int x, int y, const Bitmap &bitmap, DWORD rop, int sourceY = 0, int cy = -1) {
  if (!bitmap.h) return FALSE;
  const SIZE s = bitmap.size();
  HDC source = CreateCompatibleDC(dc);
  if (!source) return FALSE;
  HGDIOBJ old = SelectObject(source, bitmap.h);
  const BOOL ok = BitBlt(dc, x, y, s.cx, cy < 0 ? s.cy : cy, source, 0, sourceY, rop);
  // The picture has to leave the DC here, because DeleteObject in the Bitmap destructor fails on a
  // bitmap that is still selected.
  SelectObject(source, old);
  DeleteDC(source);
  return ok;
}

}  // namespace

SIZE PictureSize(int id) { return Bitmap(id).size(); }

// White mask pixels keep the background and black ones clear it; the XOR then lays the image into
// the cleared area. Both pictures are loaded before anything is drawn, so a missing one leaves the
// target untouched rather than half masked.
BOOL DrawPair(HDC dc, int x, int y, int image, int mask) {
  const Bitmap m(mask), i(image);
  if (!m.h || !i.h) return FALSE;
  Trace(image, x, y, mask);
  return Blit(dc, x, y, m, SRCAND) && Blit(dc, x, y, i, SRCINVERT);
}

BOOL DrawSingle(HDC dc, int x, int y, int id, DWORD rop) {
  const Bitmap b(id);
  if (b.h) Trace(id, x, y, 0, rop);
  return Blit(dc, x, y, b, rop);
}

void TracePicture(int id, int x, int y) { Trace(id, x, y); }

BOOL DrawStripFrame(HDC dc, const RECT *rect, int image, int mask, int frame) {
  if (!dc || !rect || frame < 0) return FALSE;
  const Bitmap m(mask), i(image);
  if (!m.h || !i.h) return FALSE;
  const SIZE s = i.size();
  // Square cells one above the other; a picture wider than tall is one cell.
  const int cell = s.cx > 0 && s.cx < s.cy ? s.cx : s.cy;
  // A 16 by 48 strip has 16-pixel cells: frame 2 ends at 48 and is drawn from source row 32, while
  // frame 3 would end at 64 and is refused. The zero test catches a picture whose size could not
  // be read.
  if (cell <= 0 || (frame + 1) * cell > s.cy) return FALSE;
  const int x = rect->left + (rect->right - rect->left - s.cx) / 2;
  const int y = rect->top + (rect->bottom - rect->top - cell) / 2;
  Trace(image, x, y, mask);
  return Blit(dc, x, y, m, SRCAND, frame * cell, cell) && Blit(dc, x, y, i, SRCINVERT, frame * cell, cell);
}

}  // namespace preview

BOOL DrawPictureFrame(HDC dc, const RECT *rect, int image, int mask, int frame) {
  return preview::DrawStripFrame(dc, rect, image, mask, frame);
}

namespace preview {

void DrawPairCentred(HDC dc, const RECT &r, int image, int mask) {
  const SIZE s = PictureSize(image);
  DrawPair(dc, r.left + (r.right - r.left - s.cx) / 2, r.top + (r.bottom - r.top - s.cy) / 2, image, mask);
}

// Where each hold goes in the block: offset and width of its field.
struct HoldField {
  std::size_t offset;
  int width;
};
#define QV_HOLD(member) {offsetof(OEMDEV, member), static_cast<int>(sizeof(OEMDEV::member))}
#define QV_HOLD2(member, part) {offsetof(OEMDEV, member.part), static_cast<int>(sizeof(OEMDEV::member.part))}
// Indexed in step with PreviewUiState::holds: entry i says where hold i is written, so the order
// here must follow the hold indexes. An entry left out at the end would be zero-filled, and with
// width 0 its hold would silently write nothing.
constexpr HoldField kHoldFields[kPreviewHoldCount] = {
    QV_HOLD(nOrientation), QV_HOLD(nPaperSize), QV_HOLD(nOutPaperSize), QV_HOLD(bNup), QV_HOLD(nNup),
    QV_HOLD(bLayout), QV_HOLD(nLayoutMode), QV_HOLD(nDuplex), QV_HOLD(nBinding), QV_HOLD(bStaple),
    QV_HOLD(nStapleMode), QV_HOLD(bPunch), QV_HOLD(nPunchNum),
    QV_HOLD2(sizInUserDefPaperMM, cx), QV_HOLD2(sizInUserDefPaperMM, cy),
    QV_HOLD2(sizInUserDefPaperIN, cx), QV_HOLD2(sizInUserDefPaperIN, cy),
    QV_HOLD2(sizOutUserDefPaperMM, cx), QV_HOLD2(sizOutUserDefPaperMM, cy),
    QV_HOLD2(sizOutUserDefPaperIN, cx), QV_HOLD2(sizOutUserDefPaperIN, cy), QV_HOLD(nPageLayout),
    QV_HOLD(nDefaultSource), QV_HOLD(nOutBin), QV_HOLD(bCenterStapleFold), QV_HOLD(bFolding),
    QV_HOLD(nFoldingMode),
};
#undef QV_HOLD
#undef QV_HOLD2

void ApplyPreviewHolds(const PreviewUiState &state, OEMDEV &block) {
  auto *bytes = reinterpret_cast<BYTE *>(&block);
  for (int i = 0; i < kPreviewHoldCount; ++i) {
    if (!state.holds[i].bSet) continue;
    const LONG v = state.holds[i].value;
    // Low byte first, cut to the field's width, so one loop serves fields of different sizes:
    // 0x0102 into a two-byte field stores 02 then 01.
    for (int k = 0; k < kHoldFields[i].width; ++k) bytes[kHoldFields[i].offset + k] = static_cast<BYTE>(v >> (8 * k));
  }
}

PaintBlock::PaintBlock(const SheetContext *ctx, BOOL snapshot) {
  block_ = snapshot ? GetSnapshotOEMDev(ctx) : GetWorkOEMDev(ctx);
  SheetUiState *ui = block_ ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return;
  // The copy must be taken before the holds go in, since the destructor restores from it. Without
  // a UI state there is no copy and the block is left alone.
  saved_ = new OEMDEV(*block_);
  ApplyPreviewHolds(ui->preview, *block_);
}

PaintBlock::~PaintBlock() {
  if (saved_) {
    std::memcpy(block_, saved_, sizeof(OEMDEV));
    delete saved_;
  }
}

bool TwoColourBadge(const OEMDEV &b, int *image, int *mask) {
  static constexpr int kBadges[6] = {9956, 9964, 9960, 9962, 9966, 9958};
  // On false the outputs are not written. Value 1 gives image 9964 and mask 9965.
  if (b.nSelectTwoColors >= 6) return false;
  *image = kBadges[b.nSelectTwoColors];
  *mask = *image + 1;
  return true;
}

bool OverlayOn(const OEMDEV &b) {
  const ModelInfo *m = Model();
  // With no model the kind counts as 0, so bOverlay decides.
  const LONG kind = m ? m->Overlay_DlgType : 0;
  if (kind == 0 || kind == 1) return b.bOverlay != 0;
  return kind == 2 && (b.nOverlay_Switch_op == 2 || b.nOverlay_Switch_op == 3);
}

bool HostedByUiDriver(const SheetContext *ctx) { return !IsPluginHost(ctx); }

MemoryCanvas::MemoryCanvas(HDC target, int width, int height) {
  if (width <= 0 || height <= 0) return;
  dc_ = CreateCompatibleDC(target);
  if (!dc_) return;
  // Made from the target, not from dc_: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  bitmap_ = CreateCompatibleBitmap(target, width, height);
  if (!bitmap_) {
    DeleteDC(dc_);
    dc_ = nullptr;
    return;
  }
  old_ = SelectObject(dc_, bitmap_);
  if (g_canvasHook) g_canvasHook(dc_, false);
}

MemoryCanvas::~MemoryCanvas() {
  if (!dc_) return;
  // Called while the bitmap is still selected, so the hook can read the finished pixels.
  if (g_canvasHook) g_canvasHook(dc_, true);
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void NotifyCanvas(HDC canvas, bool finished) {
  if (g_canvasHook) g_canvasHook(canvas, finished);
}

}  // namespace preview

void SetPreviewPictureTrace(std::vector<PreviewPictureDraw> *trace) { preview::g_trace = trace; }
void SetPreviewCanvasHook(void (*hook)(HDC, bool)) { preview::g_canvasHook = hook; }

void DrawPreviewFrame(HDC dc, const RECT *r) {
  HPEN shadow = CreatePen(PS_SOLID, 4, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 4, GetSysColor(COLOR_3DLIGHT));
  HGDIOBJ old = SelectObject(dc, shadow);
  for (int k = 0; k < 2; ++k) {
    MoveToEx(dc, r->right - k, r->top, nullptr);
    LineTo(dc, r->left, r->top);
    LineTo(dc, r->left, r->bottom);
  }
  // Drawn after the shadow, so the light edge covers the two corners where they meet.
  SelectObject(dc, light);
  MoveToEx(dc, r->left, r->bottom, nullptr);
  LineTo(dc, r->right, r->bottom);
  LineTo(dc, r->right, r->top);
  SelectObject(dc, old);
  DeleteObject(shadow);
  DeleteObject(light);
}

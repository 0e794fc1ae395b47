// Recording swaps the stream writers' sink for the page store; replay swaps it back and copies the stored
// bytes through the spooler sink, with the sheet's BeginPage, placement and EndPage around them.
#include "record/page_recording.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "draw/drawn_area.h"
#include "job_devmode.h"
#include "job_framing.h"
#include "model/begin_page_inputs.h"
#include "model/model_lookups.h"
#include "model_hold.h"
#include "page_geometry.h"
#include "pjl/pjl_header_pdev.h"
#include "record/sheet_layout.h"
#include "render_job.h"
#include "text/text_output.h"
#include "xl_beginpage.h"
#include "xl_encoder.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace qv::render {
namespace {

constexpr DWORD kReplayChunk = 65536;

const ModelInfo *Model() {
  const RenderModelState *state = CurrentRenderModel();
  return state ? state->model : nullptr;
}

OEMDEV &Block(RenderPDEV *pdev) { return pdev->pDevMode->devmode.block; }

void SetPageRecordCount(RenderPDEV *pdev) {
  pdev->nPageRecords = static_cast<LONG>(JobOf(pdev).recording.records.size());
}

SheetExtent ExtentOf(const PageGeometry &g) {
  return {g.paperWidthPx, g.paperHeightPx, g.printableWidthPx, g.printableHeightPx, g.leftMarginPx, g.topMarginPx};
}

bool IsBookletPage(const OEMDEV &b) {
  const ModelInfo *model = Model();
  return model != nullptr && IsDriverBooklet(model, b);
}

// The layout row of the working settings.
int LayoutRow(const OEMDEV &b) { return GetNupRowIndex(EffectiveNupKind(b), IsBookletPage(b)); }

class Replay {
 public:
  explicit Replay(RenderPDEV *pdev) : pdev_(pdev), job_(JobOf(pdev)), rec_(job_.recording) {}

  bool Run() {
    pdev_->bRecording = 0;
    job_.xl.sink = &job_.sink;
    saved_ = Block(pdev_);
    const int n = static_cast<int>(rec_.records.size());
    if (n == 0) return true;
    const OEMDEV &b = Block(pdev_);
    bool printer_collates = false;
    if (b.bCollate && b.nCopies > 1) {
      const ModelInfo *model = Model();
      PjlJob pjl = PjlJobOf(pdev_);
      printer_collates = model != nullptr && model->Collate != 0 &&
                         ComputePjlDeviceFacts(b, model, pjl.device_options, pjl.device_option_list).has_storage;
    }
    ReplayCopies c = ComputeReplayCopies(b.nCopies, b.bCollate != 0, printer_collates);
    copies_ = c.copies_per_page;
    uint32_t side_start = job_.xl.page.side_counter;
    for (int set = 0; set < c.sets && ok_; ++set) {
      job_.xl.page.side_counter = side_start;
      EmitBody(0, n);
      // The next set starts on a sheet of its own.
      if (ok_ && set + 1 < c.sets && job_.xl.page.side_counter % 2 == 1) EmitEmptySide(rec_.records[n - 1]);
    }
    Block(pdev_) = saved_;
    ApplyPageSettings(Block(pdev_), SettingsOf(rec_.records[0]));
    return ok_;
  }

 private:
  static const PageSettings &SettingsOf(const PageRecord &r) {
    return *reinterpret_cast<const PageSettings *>(r.settings);
  }

  void Apply(const PageRecord &r) {
    Block(pdev_) = saved_;
    ApplyPageSettings(Block(pdev_), SettingsOf(r));
  }

  // Groups of consecutive pages of one kind: booklet pages, or pages on sheets of one layout.
  void EmitBody(int from, int to) {
    int i = from;
    while (i < to && ok_) {
      Apply(rec_.records[static_cast<size_t>(i)]);
      bool booklet = IsBookletPage(Block(pdev_));
      int j = i + 1;
      while (j < to) {
        Apply(rec_.records[static_cast<size_t>(j)]);
        if (IsBookletPage(Block(pdev_)) != booklet) break;
        ++j;
      }
      if (booklet) {
        EmitBookletGroup(i, j);
      } else {
        EmitPageGroup(i, j);
      }
      i = j;
    }
  }

  void BeginSheet(int sheet_orientation) {
    const RenderModelState *state = CurrentRenderModel();
    const OEMDEV &b = Block(pdev_);
    job_.xl.settings.duplex_applies = b.nDuplex != 1;
    if (state == nullptr) return;
    XLBeginPageInputs in = ResolveBeginPageInputs(*state, b, PageSettingsFromBlock(b));
    in.orientation = static_cast<int16_t>(sheet_orientation);
    // Each sheet takes its own orientation; its pages keep it.
    job_.xl.page.orientation_recorded = false;
    XLBeginPage(job_.xl, in);
  }

  void EndSheet() {
    job_.xl.page.copies_override = pdev_->wForcedPageCopies;
    XLEndPage(job_.xl, static_cast<uint16_t>(copies_));
    ResetXLGraphicsCache(job_.xl, true);
  }

  void EmitEmptySide(const PageRecord &r) {
    Apply(r);
    BeginSheet(Block(pdev_).nOrientation == 2 ? 2 : 1);
    EndSheet();
  }

  bool CopyBytes(const PageRecord &r) {
    if (r.store == nullptr || r.length <= 0) return true;
    std::vector<uint8_t> chunk(std::min<DWORD>(kReplayChunk, static_cast<DWORD>(r.length)));
    DWORD done = 0, total = static_cast<DWORD>(r.length);
    while (done < total) {
      DWORD want = std::min<DWORD>(kReplayChunk, total - done), got = 0;
      if (!ReadPageStore(r.store, static_cast<DWORD>(r.offset) + done, chunk.data(), want, &got) || got == 0) {
        ok_ = false;
        return false;
      }
      WriteStreamBytes(job_.xl, std::span<const uint8_t>(chunk.data(), got));
      done += got;
    }
    return true;
  }

  // One page alone on its sheet: the printable area's corner as the origin and the zoom.
  void EmitPlainPage(const PageRecord &r) {
    Apply(r);
    OEMDEV &b = Block(pdev_);
    int orientation = b.nOrientation == 2 ? 2 : 1;
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, orientation);
    BeginSheet(orientation);
    job_.xl.page.origin_x = static_cast<int16_t>(g.leftMarginPx);
    job_.xl.page.origin_y = static_cast<int16_t>(g.topMarginPx);
    XLSetPageOrigin(job_.xl);
    if (!b.bScaleAuto && b.nScale != 100) {
      LONG s = ZoomScale(b.nScale);
      XLSetPageScale(job_.xl, s, s);
    }
    CopyBytes(r);
    EndSheet();
  }

  void PlaceInCell(const CellGrid &grid, int row, int sheet_orientation, int cell, bool turn) {
    const OEMDEV &b = Block(pdev_);
    CellPlacement p = PlacePageInCell(grid, row, b.nPageLayout, sheet_orientation, cell, turn);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kSetPageDefaultCTM));
    job_.xl.page.origin_x = static_cast<int16_t>(p.origin_x);
    job_.xl.page.origin_y = static_cast<int16_t>(p.origin_y);
    XLSetPageOrigin(job_.xl);
    if (p.rotation != 0) {
      job_.xl.page.origin_x = static_cast<int16_t>(p.rotate_origin_x);
      job_.xl.page.origin_y = static_cast<int16_t>(p.rotate_origin_y);
      XLSetPageOrigin(job_.xl);
      XLSetPageRotation(job_.xl, static_cast<int16_t>(p.rotation));
    }
    XLSetPageScale(job_.xl, p.scale, p.scale);
    if (!b.bScaleAuto && b.nScale > 0 && b.nScale != 100) XLSetPageScale(job_.xl, ZoomScale(b.nScale), ZoomScale(b.nScale));
  }

  // A frame round the cell the page went into, drawn on the sheet's own coordinates.
  void DrawCellBorder(const CellGrid &grid, int row, int sheet_orientation, int cell) {
    const OEMDEV &b = Block(pdev_);
    int n = CellOfPage(row, b.nPageLayout, sheet_orientation == 2, cell);
    const POINT &o = grid.origins[static_cast<size_t>(std::clamp(n, 0, 15))];
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kSetPageDefaultCTM));
    job_.xl.page.origin_x = job_.xl.page.origin_y = 0;
    XLSetPageOrigin(job_.xl);
    ResetXLGraphicsCache(job_.xl, true);
    XLSetColorSpace(job_.xl, 1, nullptr, 0);
    const uint8_t black[1] = {0};
    XLSetBrush(job_.xl, nullptr, 0, 0, 0, 0, true);
    XLSetPenWidth(job_.xl, 2);
    XLSetPen(job_.xl, black, false);
    XLNewPath(job_.xl);
    XLBox box{static_cast<int16_t>(o.x), static_cast<int16_t>(o.y), static_cast<int16_t>(o.x + grid.cell_width - 1),
              static_cast<int16_t>(o.y + grid.cell_height - 1)};
    XLRectanglePath(job_.xl, &box);
    XLPaintPath(job_.xl);
  }

  // Pages a..b-1 on sheets of their layout, a new sheet where the settings say so.
  void EmitPageGroup(int a, int b) {
    int i = a;
    while (i < b && ok_) {
      const PageRecord &first = rec_.records[static_cast<size_t>(i)];
      Apply(first);
      int row = LayoutRow(Block(pdev_));
      if (row == 0) {
        EmitPlainPage(first);
        ++i;
        continue;
      }
      OEMDEV sheet_settings = Block(pdev_);
      int placement = sheet_settings.nOrientation == 2 ? 2 : 1;
      int sheet_orientation = SheetOrientationFor(row, placement);
      const NupRow &r = GetNupRow(row, row == kBookletRow);
      BeginSheet(sheet_orientation);
      PageGeometry sheet = BuildPageGeometry(*pdev_->pDevMode, sheet_orientation);
      int m = i;
      for (int cell = 0; cell < r.pages && m < b && ok_; ++cell, ++m) {
        const PageRecord &page = rec_.records[static_cast<size_t>(m)];
        Apply(page);
        if (cell > 0 && (SheetSettingsDiffer(sheet_settings, Block(pdev_)) ||
                         LayoutSettingsDiffer(sheet_settings, Block(pdev_))))
          break;
        EmitCell(page, row, sheet_orientation, sheet_settings, sheet, cell);
      }
      Apply(first);
      EndSheet();
      i = m;
    }
  }

  void EmitCell(const PageRecord &page, int row, int sheet_orientation, const OEMDEV &sheet_settings,
                const PageGeometry &sheet, int cell) {
    const OEMDEV &b = Block(pdev_);
    int own = b.nOrientation == 2 ? 2 : 1;
    PageGeometry pg = BuildPageGeometry(*pdev_->pDevMode, own);
    CellGrid grid = ComputeCellGrid(row, sheet_orientation, ExtentOf(sheet), ExtentOf(pg));
    ResetXLGraphicsCache(job_.xl, true);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPushGS));
    PlaceInCell(grid, row, sheet_orientation, cell, b.bRotate180 != sheet_settings.bRotate180);
    CopyBytes(page);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPopGS));
    bool border = row == kBookletRow ? b.bBookletBorder != 0 : b.bNupBorder_ui != 0;
    if (border) DrawCellBorder(grid, row, sheet_orientation, cell);
    ResetXLGraphicsCache(job_.xl, true);
  }

  // Pages a..b-1 folded into a booklet: padded with blank pages to whole sheets, two pages a side.
  void EmitBookletGroup(int a, int b) {
    std::vector<PageRecord> pages(rec_.records.begin() + a, rec_.records.begin() + b);
    PageRecord blank = pages.back();
    blank.kind = 0;
    blank.store = nullptr;
    blank.offset = blank.length = 0;
    while (pages.size() % 4 != 0) pages.push_back(blank);
    std::vector<int> slots(pages.size());
    Apply(pages.front());
    ImposeBookletOrder(static_cast<int>(pages.size()), Block(pdev_).nBookletOrder, slots.data());
    int placement = Block(pdev_).nOrientation == 2 ? 2 : 1;
    int sheet_orientation = SheetOrientationFor(kBookletRow, placement);
    for (size_t side = 0; side + 1 < slots.size() && ok_; side += 2) {
      const PageRecord &left = pages[static_cast<size_t>(slots[side])];
      Apply(left);
      OEMDEV sheet_settings = Block(pdev_);
      BeginSheet(sheet_orientation);
      PageGeometry sheet = BuildPageGeometry(*pdev_->pDevMode, sheet_orientation);
      for (int cell = 0; cell < 2; ++cell) {
        const PageRecord &page = pages[static_cast<size_t>(slots[side + static_cast<size_t>(cell)])];
        Apply(page);
        EmitCell(page, kBookletRow, sheet_orientation, sheet_settings, sheet, cell);
      }
      Apply(left);
      EndSheet();
    }
  }

  RenderPDEV *pdev_;
  RenderJob &job_;
  RecordingState &rec_;
  OEMDEV saved_{};
  int copies_ = 1;
  bool ok_ = true;
};

}  // namespace

void PageStoreSink::append(std::span<const uint8_t> bytes) {
  if (store == nullptr || failed) return;
  if (!WritePageStore(store, store->used, bytes.data(), static_cast<DWORD>(bytes.size()))) failed = true;
}

bool BeginRecording(RenderPDEV *pdev) {
  RecordingState &rec = JobOf(pdev).recording;
  EndRecording(pdev);
  DWORD id = pdev->dwJobId != 0 ? pdev->dwJobId : pdev->dwFallbackJobId;
  rec.current = CreatePageStore(id, kPageStoreMemory);
  rec.pages = CreatePageStore(id, kPageStoreFile);
  if (rec.current == nullptr || rec.pages == nullptr) {
    rec.failed = true;
    return false;
  }
  pdev->bRecording = 1;
  return true;
}

void BeginRecordedPage(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  RecordingState &rec = job.recording;
  CapturePageSettings(Block(pdev), pdev->bStreamOpened != 0, &rec.settings);
  rec.settings.drawnFraction = 0.0f;
  ResetPageStore(rec.current, TRUE);
  rec.sink.store = rec.current;
  rec.sink.failed = false;
  job.xl.sink = &rec.sink;
}

void CloseRecordedPage(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  RecordingState &rec = job.recording;
  // A later page may be replayed before or without an earlier one: no page relies on another's fonts.
  DiscardDownloadedFonts(job.xl, job.text.fonts);
  job.xl.sink = &job.sink;
  if (rec.sink.failed) rec.failed = true;
  rec.last_stored = false;
  const OEMDEV &b = Block(pdev);
  bool blank = b.bStopBlankPaper && job.xl.gs.ink_marks == 0;
  if (!blank && rec.pages != nullptr && rec.current != nullptr && !rec.failed) {
    PageRecord record{};
    InitPageRecord(&record, static_cast<LONG>(rec.records.size() + 1), rec.pages,
                   reinterpret_cast<const BYTE *>(&rec.settings));
    record.pageNumber = static_cast<DWORD>(pdev->nPhysicalPage);
    record.offset = static_cast<LONG>(rec.pages->used);
    record.length = static_cast<LONG>(rec.current->used);
    try {
      if (record.length > 0 &&
          !CopyPageStoreRange(rec.current, 0, rec.pages, rec.pages->used, rec.current->used)) {
        rec.failed = true;
      } else {
        rec.records.push_back(record);
        rec.last_stored = true;
      }
    } catch (const std::bad_alloc &) {
      rec.failed = true;
    }
  }
  if (rec.current != nullptr) ResetPageStore(rec.current, TRUE);
  SetPageRecordCount(pdev);
}

void NoteDrawnFraction(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  RecordingState &rec = job.recording;
  if (!rec.last_stored || rec.records.empty() || !job.draw.last_fraction_measured) return;
  float fraction = job.draw.last_drawn_fraction;
  std::memcpy(rec.records.back().settings + offsetof(PageSettings, drawnFraction), &fraction, sizeof fraction);
  rec.last_stored = false;
}

bool ReplayRecordedPages(RenderPDEV *pdev) {
  if (JobOf(pdev).recording.failed) return false;
  return Replay(pdev).Run();
}

void EndRecording(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  RecordingState &rec = job.recording;
  if (job.xl.sink == &rec.sink) job.xl.sink = &job.sink;
  if (rec.current != nullptr) FreePageStore(rec.current);
  if (rec.pages != nullptr) FreePageStore(rec.pages);
  rec.current = rec.pages = nullptr;
  rec.sink.store = nullptr;
  rec.records.clear();
  rec.failed = false;
  pdev->bRecording = 0;
  SetPageRecordCount(pdev);
}

void CarryOverRecordingState(RenderPDEV *from, RenderPDEV *to) {
  RecordingState &src = JobOf(from).recording, &dst = JobOf(to).recording;
  if (&src == &dst) return;
  EndRecording(to);
  dst.current = std::exchange(src.current, nullptr);
  dst.pages = std::exchange(src.pages, nullptr);
  dst.records = std::move(src.records);
  src.records.clear();
  dst.failed = std::exchange(src.failed, false);
  dst.settings = src.settings;
  to->bRecording = std::exchange(from->bRecording, 0);
  to->bSelfContained = from->bSelfContained;
  to->bReplayCancelled = from->bReplayCancelled;
  to->wForcedPageCopies = from->wForcedPageCopies;
  SetPageRecordCount(from);
  SetPageRecordCount(to);
}

ReplayCopies ComputeReplayCopies(int copies, bool collate, bool printer_collates) {
  copies = std::max(1, copies);
  if (!collate || copies == 1) return {collate ? 1 : copies, 1};
  if (printer_collates) return {1, 1};
  return {1, copies};
}

}  // namespace qv::render

// Recording swaps the stream writers' sink for the page store; replay swaps it back and copies the stored
// bytes through the spooler sink, with the sheet's BeginPage, placement and EndPage around them.
#include "record/page_recording.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "draw/drawn_area.h"
#include "job_devmode.h"
#include "job_framing.h"
#include "model/begin_page_inputs.h"
#include "model/model_lookups.h"
#include "model_hold.h"
#include "page_geometry.h"
#include "pjl/pjl_header_pdev.h"
#include "record/overlay_form.h"
#include "record/separator_page.h"
#include "record/sheet_layout.h"
#include "record/tab_pages.h"
#include "pjl/pjl_text.h"
#include "render_job.h"
#include "text/text_output.h"
#include "xl_beginpage.h"
#include "xl_encoder.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace qv::render {
namespace {

OEMDEV &Block(RenderPDEV *pdev) { return pdev->pDevMode->devmode.block; }

void SetPageRecordCount(RenderPDEV *pdev) {
  pdev->nPageRecords = static_cast<LONG>(JobOf(pdev).recording.records.size());
}

SheetExtent ExtentOf(const PageGeometry &g) {
  return {g.paperWidthPx, g.paperHeightPx, g.printableWidthPx, g.printableHeightPx, g.leftMarginPx, g.topMarginPx};
}

bool IsBookletPage(const OEMDEV &b) {
  const ModelInfo *model = CurrentModelInfo();
  return model != nullptr && IsDriverBooklet(model, b);
}

// The layout row of the working settings.
int LayoutRow(const OEMDEV &b) { return GetNupRowIndex(EffectiveNupKind(b), IsBookletPage(b)); }

constexpr uint16_t kInterleaveMediaType = 257;

bool IsPosterPage(const OEMDEV &b) { return b.bNup && b.nNup >= 7 && b.nNup <= 9; }

// The sheet orientation a cover page keeps: its own.
int OwnOrientation(const OEMDEV &b) { return b.nOrientation == 2 ? 2 : 1; }

// The binding position as the page's orientation sees it, the automatic one resolved.
int MappedBindingPosition(const OEMDEV &b) {
  const ModelInfo *model = CurrentModelInfo();
  LONG position = b.nBinding;
  if (position == 14) position = ResolveAutoBindingPosition(model, b.nPaperSize, b.nOrientation, b);
  return MapBindingPosition(model != nullptr && model->BindingEdge == 1, b.nOrientation == 2 ? 2 : 1,
                            !b.bLandscape270, static_cast<int>(position));
}

struct PageOrigin {
  LONG x = 0, y = 0;
  BindingFit binding;
};

// Where a page's origin goes on its sheet: the printable area's corner, or centred on a separate output paper
// of another size (not for N-up and booklet cells, a combination layout or a page reduced for its binding);
// then moved by the binding margin and the image shift.
PageOrigin ComputePageOrigin(RenderPDEV *pdev, const PageGeometry &g, int orientation, bool back_side,
                             bool on_sheet_layout, bool poster = false) {
  const FullDevMode &dm = *pdev->pDevMode;
  const OEMDEV &b = dm.devmode.block;
  PageGeometry out = g;
  bool separate = !poster && SeparateOutputGeometry(dm, orientation, &out);
  PageOrigin o;
  o.x = g.leftMarginPx;
  o.y = g.topMarginPx;
  o.binding = ComputeBindingFit(dm, back_side, g, out);
  bool same_size = out.paperWidth == g.paperWidth && out.paperHeight == g.paperHeight;
  if (separate && !same_size && !b.bLayout && !o.binding.reduces && !on_sheet_layout) {
    PlacementValues v = ComputePlacementValues(ExtentOf(out), ExtentOf(g));
    o.x = v.x;
    o.y = v.y;
  }
  ShiftOffset shift = PageShiftOffsets(b, back_side, pdev->nResoH);
  o.x += shift.x + o.binding.offset.x;
  o.y += shift.y + o.binding.offset.y;
  return o;
}

class Replay {
 public:
  explicit Replay(RenderPDEV *pdev) : pdev_(pdev), job_(JobOf(pdev)), rec_(job_.recording) {}

  bool Run() {
    pdev_->bRecording = 0;
    job_.xl.sink = &job_.sink;
    saved_ = Block(pdev_);
    // What the replay draws itself (borders, separator pages, poster edges) is in the job's colour mode, which
    // the colour writers size their colours by; the last drawing call may not have told them.
    job_.xl.settings.color_mode = saved_.nColorMode;
    const int n = static_cast<int>(rec_.records.size());
    if (n == 0) return true;
    n_ = n;
    const OEMDEV &b = Block(pdev_);
    const ModelInfo *model = CurrentModelInfo();
    front_ = model != nullptr && IsDriverFrontCover(model, b);
    back_ = model != nullptr && IsDriverBackCover(model, b);
    interleave_ = model != nullptr && IsDriverOhpInterleave(model, b) && (b.nOHPMode == 1 || b.nOHPMode == 2);
    ComputeCoverSplit(b);
    bool printer_collates = b.bCollate && b.nCopies > 1 && PrinterCollates(pdev_);
    separator_ = model != nullptr && IsSeparatorPageOn(model, b) ? b.CoverPrinter.nSeparatorMode : 0;
    separator_by_driver_ = model != nullptr && model->SeparatePagePrint && model->SeparatePagePrintByDriver;
    ReplayCopies c = ComputeReplayCopies(b.nCopies, b.bCollate != 0, printer_collates);
    if (b.bCollate && b.nCopies > 1 && separator_ == 1) c = {1, separator_by_driver_ ? std::max<int>(1, b.nCopies) : 1};
    copies_ = c.copies_per_page;
    DefineOverlayStreams();
    if (separator_ == 1) EmitSeparatorSheet(false, false);
    uint32_t side_start = job_.xl.page.side_counter;
    for (int set = 0; set < c.sets && ok_; ++set) {
      job_.xl.page.side_counter = side_start;
      // The set's first sheet; the set number itself stays the loop's.
      int odd_start = side_start % 2 == 0 ? 0 : (b.bCollate ? 1 : copies_);
      set_first_sheet_ = (job_.xl.page.sheet_side_total + static_cast<uint32_t>(odd_start)) / 2;
      bool more = set + 1 < c.sets || separator_ == 3;
      tab_streams_.in_set = 0;
      bool back_done = false;
      if (separator_ == 2) EmitSeparatorSheet(false, false);
      Apply(rec_.records[0]);
      if (!IsBookletPage(Block(pdev_))) {
        EmitFrontCover();
      } else if (front_ || back_) {
        EmitBookletCoverSheet();
        back_done = true;
      }
      if (ok_) EmitBody(front_pages_, body_end_);
      if (ok_ && back_ && !back_done) EmitBackCover(more);
      if (ok_ && !back_) {
        const PageRecord &last = rec_.records[static_cast<size_t>(n - 1)];
        Apply(last);
        // The next set starts on a sheet of its own.
        if (more && Block(pdev_).nDuplex != 1 && TwoSided(last) && Odd()) EmptyPage(last, kSelectedTray, copies_);
      }
      if (ok_ && separator_ == 3) EmitSeparatorSheet(true, set + 1 >= c.sets);
    }
    Block(pdev_) = saved_;
    ApplyPageSettings(Block(pdev_), SettingsOf(rec_.records[0]));
    return ok_;
  }

 private:
  static const PageSettings &SettingsOf(const PageRecord &r) {
    return *reinterpret_cast<const PageSettings *>(r.settings);
  }

  // Pages 0..F-1 on the front cover, F..E-1 the body, E..N-1 on the back cover.
  void ComputeCoverSplit(const OEMDEV &b) {
    front_pages_ = 0;
    if (front_) {
      if (b.nFrontCoverMode == 2) front_pages_ = std::min(n_, 1);
      if (b.nFrontCoverMode == 3) front_pages_ = std::min(n_, 2);
    }
    back_mode_ = back_ ? b.nBackCoverMode : 0;
    if (back_mode_ == 3 && n_ == front_pages_ + 1) back_mode_ = 2;
    body_end_ = n_;
    if (back_mode_ == 2) body_end_ = std::max(front_pages_, n_ - 1);
    if (back_mode_ == 3) body_end_ = std::max(front_pages_, n_ - 2);
  }

  void Apply(const PageRecord &r) {
    Block(pdev_) = saved_;
    ApplyPageSettings(Block(pdev_), SettingsOf(r));
  }

  bool Odd() const { return job_.xl.page.side_counter % 2 == 1; }

  static bool TwoSided(const PageRecord &r) {
    const ModelInfo *model = CurrentModelInfo();
    return model != nullptr && IsDuplexPaperAllowed(model, SettingsOf(r).head);
  }

  // 0x7FFF keeps the page's own tray.
  void UseTray(SHORT tray) {
    if (tray != kSelectedTray) Block(pdev_).nDefaultSource = tray;
  }

  // Forms the job's pages are printed with, loaded from the user's list and defined once as streams "O<n>"
  // before the first sheet. A second form that cannot be had is dropped for the job.
  void DefineOverlayStreams() {
    if (!PrintsWithOverlayForm(CurrentModelInfo(), saved_)) return;
    DefineOverlay(saved_.nFormListPos);
    if (saved_.bEnable2p && saved_.nFormListPos2p != saved_.nFormListPos && !DefineOverlay(saved_.nFormListPos2p))
      saved_.bEnable2p = 0;
  }

  bool DefineOverlay(SHORT position) {
    if (position < 0 || rec_.current == nullptr || !LoadOverlayForm(pdev_, rec_.current, position)) return false;
    PageRecord form{};
    form.store = rec_.current;
    form.length = static_cast<LONG>(rec_.current->used);
    if (!DefineRecordStream(form, "O" + std::to_string(position))) return false;
    overlays_.insert(position);
    return true;
  }

  // The form the side gets, behind the page's drawing (`in_front` false) or over it, as `nFormLaying` says.
  // Sides are counted from the body's first: a separator or blank front cover sheet does not count.
  void ApplyOverlay(bool in_front) {
    if (overlays_.empty()) return;
    const OEMDEV &b = Block(pdev_);
    if ((b.nFormLaying == 1) != in_front) return;
    uint32_t sides = job_.xl.page.side_counter;
    bool duplex = b.nDuplex != 1;
    int d = static_cast<int>(duplex ? sides + 1 : sides / 2 + 1);
    int sheet = duplex ? 2 : 1;
    if (separator_ == 1 || separator_ == 2) d -= sheet;
    if (front_ && saved_.nFrontCoverMode == 1) d -= sheet;
    if (d <= 0) return;
    if (interleave_) d = (d - 1) / 2 + 1;
    int form = OverlayFormForSide(b, d);
    if (form < 0 || overlays_.count(form) == 0) return;
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, sheet_orientation_);
    ResetXLGraphicsCache(job_.xl, true);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPushGS).op(xl::kSetPageDefaultCTM));
    if (b.nFormLaying == 1) XLSetClipToPage(job_.xl);
    // The form goes where the page's origin goes, reduced with it for a binding margin.
    PageOrigin origin = ComputePageOrigin(pdev_, g, sheet_orientation_, Odd(), LayoutRow(b) != 0);
    Clamp16(origin.x, &job_.xl.page.origin_x);
    Clamp16(origin.y, &job_.xl.page.origin_y);
    XLSetPageOrigin(job_.xl);
    if (origin.binding.reduces) XLSetPageScale(job_.xl, origin.binding.reduction, origin.binding.reduction);
    XLExecStream(job_.xl, "O" + std::to_string(form));
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPopGS));
    ResetXLGraphicsCache(job_.xl, true);
  }

  // A separator sheet before the job or a set, or after a set (the end page, with the set's sheet count).
  void EmitSeparatorSheet(bool after, bool last_set) {
    const PageRecord &ref = rec_.records[after ? rec_.records.size() - 1 : 0];
    Apply(ref);
    if (after && Block(pdev_).nDuplex != 1 && TwoSided(ref) && Odd()) EmptyPage(ref, kSelectedTray, copies_);
    Apply(ref);
    OEMDEV &b = Block(pdev_);
    UseTray(b.CoverPrinter.nSeparatorTray);
    b.nOrientation = 1;
    b.bRotate180 = 0;
    ResetXLGraphicsCache(job_.xl, true);
    BeginSheet(1);
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, 1);
    LONG right = g.paperWidthPx - g.printableWidthPx - g.leftMarginPx;
    LONG bottom = g.paperHeightPx - g.printableHeightPx - g.topMarginPx;
    LONG width = g.paperWidthPx - 2 * std::max(right, g.leftMarginPx);
    LONG height = g.paperHeightPx - 2 * std::max(bottom, g.topMarginPx);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kSetPageDefaultCTM));
    job_.xl.page.origin_x = static_cast<int16_t>(g.leftMarginPx);
    job_.xl.page.origin_y = static_cast<int16_t>(g.topMarginPx);
    XLSetPageOrigin(job_.xl);
    XLSetPageScale(job_.xl, 1000000, 1000000);
    XLSetBrush(job_.xl, {}, 0, 0, 0, 0, true);
    uint32_t sides = job_.xl.page.sheet_side_total;
    SeparatorFacts facts = SeparatorFactsOf(static_cast<LONG>((sides + 1) / 2 - std::min(set_first_sheet_, (sides + 1) / 2)));
    // A page the font engine cannot draw stays blank rather than stop the job.
    LOGFONTW default_font;
    std::memcpy(&default_font, &pdev_->lfDefault, sizeof default_font);
    const SeparatorTextTable texts = SeparatorTexts();
    DrawSeparatorPage(job_.xl, default_font, pdev_->nResoV, b.nColorMode, width, height, after, facts, texts);
    EndSheet(1);
    bool two_sided = b.nDuplex != 1 && TwoSided(ref);
    if (separator_by_driver_ || separator_ != 1) {
      if (two_sided && !(after && last_set)) EmptyPage(ref, b.CoverPrinter.nSeparatorTray, 1);
    } else if (two_sided) {
      ++job_.xl.page.side_counter;
      ++job_.xl.page.sheet_side_total;
    }
  }

  SeparatorFacts SeparatorFactsOf(LONG sheets) {
    SeparatorFacts f;
    WCHAR name[kJobUserNameChars] = {};
    // The job's owner, as the job header names it; the rendering account only when the spooler has none.
    if (!GetJobUserName(pdev_->hPrinter, pdev_->dwJobId, name) || name[0] == 0) {
      DWORD length = kJobUserNameChars;
      if (!GetUserNameW(name, &length)) name[0] = 0;
    }
    f.user = name;
    // The host name and the access number are the printer's, kept in its device settings.
    const ModelInfo *model = CurrentModelInfo();
    PjlJob pjl = PjlJobOf(pdev_);
    if (model != nullptr && model->Separator_HostName) f.host = pjl.host_name;
    if (model != nullptr && model->Separator_AccessNum) {
      WCHAR access[kDeviceSettingsSize] = {};
      if (!pjl.access_number.empty())
        MultiByteToWideChar(CP_ACP, 0, pjl.access_number.data(), static_cast<int>(pjl.access_number.size()), access,
                            kDeviceSettingsSize - 1);
      f.access = std::u16string(access);
    }
    f.printer = std::u16string(pdev_->szPrinterName, std::find(std::begin(pdev_->szPrinterName),
                                                                std::end(pdev_->szPrinterName), u'\0'));
    f.sheets = sheets;
    return f;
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
        Apply(rec_.records[static_cast<size_t>(i)]);
        if (Block(pdev_).nDuplex != 1 && Odd()) EmptyPage(rec_.records[static_cast<size_t>(i)], kSelectedTray, copies_);
        EmitBookletGroup(i, j);
      } else {
        EmitPageGroup(i, j);
      }
      i = j;
    }
  }

  // BeginPage with the working settings (after Apply and any tray or media change).
  void BeginSheet(int sheet_orientation) {
    const RenderModelState *state = CurrentRenderModel();
    const OEMDEV &b = Block(pdev_);
    job_.xl.settings.duplex_applies = b.nDuplex != 1;
    if (state == nullptr) return;
    XLBeginPageInputs in = ResolveBeginPageInputs(*state, b, PageSettingsFromBlock(b));
    in.orientation = static_cast<int16_t>(sheet_orientation);
    // Each sheet takes its own orientation; its pages keep it.
    job_.xl.page.orientation_recorded = false;
    sheet_orientation_ = sheet_orientation;
    XLBeginPage(job_.xl, in);
  }

  void EndSheet(int copies) {
    // A stream goes with the last sheet that runs it: some interpreters take RemoveStream only inside a page.
    if (!remove_name_.empty() && --remove_countdown_ <= 0) {
      XLRemoveStream(job_.xl, remove_name_);
      remove_name_.clear();
    }
    job_.xl.page.copies_override = pdev_->wForcedPageCopies;
    XLEndPage(job_.xl, static_cast<uint16_t>(copies));
    ResetXLGraphicsCache(job_.xl, true);
  }

  // A sheet side with nothing on it, in `r`'s settings from `tray`.
  void EmptyPage(const PageRecord &r, SHORT tray, int copies, bool interleave_media = false) {
    Apply(r);
    UseTray(tray);
    if (interleave_media) Block(pdev_).nMediaType = static_cast<SHORT>(kInterleaveMediaType);
    BeginSheet(OwnOrientation(Block(pdev_)));
    EndSheet(copies);
  }

  static BYTE TabMarkOf(const PageRecord &r) { return SettingsOf(r).tabMark; }

  // The tab streams the record's bytes define (a made-up blank record has no place and defines none).
  uint8_t TabStreamsOf(const PageRecord &r) const {
    size_t place = static_cast<size_t>(r.kind);
    return r.kind >= 1 && place <= rec_.tab_streams.size() ? rec_.tab_streams[place - 1] : 0;
  }

  // The sheet's end with the tab streams its first page asks for: "TABPROC" before, the "TABPROCPOST" page
  // after.
  void EndSheetWithTabs(int copies, const PageRecord &first) {
    ReplayTabProc(pdev_, TabMarkOf(first), &tab_streams_);
    EndSheet(copies);
    ReplayTabProcPost(pdev_, TabMarkOf(first), sheet_orientation_, &tab_streams_);
  }

  bool CopyBytes(const PageRecord &r) {
    // Captured bytes define their streams each time the captured stream runs; others right here.
    if (job_.xl.sink == &rec_.sink) {
      captured_tab_streams_ |= TabStreamsOf(r);
    } else {
      ReplayTabDefinitions(pdev_, TabStreamsOf(r), &tab_streams_);
    }
    if (CopyRecordBytes(job_.xl, r)) return true;
    ok_ = false;
    return false;
  }

  bool DefineRecordStream(const PageRecord &r, const std::string &name) {
    if (qv::render::DefineRecordStream(job_.xl, r, name)) return true;
    ok_ = false;
    return false;
  }

  // The page's drawing as the plain page shows it: on its printed paper, fitted or zoomed.
  void WritePlainPlacement(const PageGeometry &g, int orientation, bool poster = false) {
    WritePagePlacement(pdev_, g, orientation, Odd(), poster);
  }

  // A page alone on a cover sheet from `tray`, N-up off.
  void EmitCoverPage(const PageRecord &r, SHORT tray) {
    Apply(r);
    OEMDEV &b = Block(pdev_);
    b.bNup = 0;
    UseTray(tray);
    int orientation = OwnOrientation(b);
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, orientation);
    ResetXLGraphicsCache(job_.xl, true);
    BeginSheet(orientation);
    ApplyOverlay(false);
    WritePlainPlacement(g, orientation);
    CopyBytes(r);
    ApplyOverlay(true);
    EndSheet(copies_);
  }

  bool DuplexTwoSided(const PageRecord &r) { return Block(pdev_).nDuplex == 2 && TwoSided(r); }

  void EmitFrontCover() {
    if (!front_) return;
    const OEMDEV &job = saved_;
    SHORT tray = job.nFrontCoverTray;
    for (int i = 0; i < front_pages_ && ok_; ++i) {
      const PageRecord &r = rec_.records[static_cast<size_t>(i)];
      EmitCoverPage(r, tray);
      if (job.nFrontCoverMode == 3 && DuplexTwoSided(r) && Odd()) {
        bool last = i + 1 >= front_pages_;
        if (last || !TwoSided(rec_.records[static_cast<size_t>(i + 1)])) EmptyPage(r, tray, copies_);
      }
    }
    const PageRecord &first = rec_.records[0];
    if (job.nFrontCoverMode == 1) {
      EmptyPage(first, tray, copies_);
      if (DuplexTwoSided(first) && Odd()) EmptyPage(first, tray, copies_);
    } else if ((job.nFrontCoverMode == 2 || job.nFrontCoverMode == 3) && front_pages_ == 1) {
      Apply(first);
      if (DuplexTwoSided(first) && Odd()) EmptyPage(first, tray, copies_);
    }
  }

  void EmitBackCover(bool more) {
    const OEMDEV &job = saved_;
    SHORT tray = job.nBackCoverTray;
    const PageRecord &ref = rec_.records[static_cast<size_t>(std::max(body_end_ - 1, 0))];
    Apply(ref);
    bool close = DuplexTwoSided(ref) && Odd();
    if (back_mode_ == 1) {
      if (close) EmptyPage(ref, kSelectedTray, copies_);
      EmptyPage(ref, tray, copies_);
      if (more && DuplexTwoSided(ref) && Odd()) EmptyPage(ref, tray, copies_);
    } else if (back_mode_ == 2) {
      if (close) EmptyPage(ref, kSelectedTray, copies_);
      if (body_end_ < n_) {
        const PageRecord &outside = rec_.records[static_cast<size_t>(body_end_)];
        Apply(outside);
        // The inside of the back cover stays empty so the last page lands on its outside.
        if (DuplexTwoSided(outside)) EmptyPage(outside, tray, copies_);
      }
    } else if (back_mode_ == 3 && close) {
      EmptyPage(ref, kSelectedTray, copies_);
    }
    for (int i = body_end_; i < n_ && ok_; ++i) {
      const PageRecord &r = rec_.records[static_cast<size_t>(i)];
      EmitCoverPage(r, tray);
      if (back_mode_ == 3 && Block(pdev_).nDuplex == 2 && Odd()) {
        bool last = i + 1 >= n_;
        if (last || !TwoSided(rec_.records[static_cast<size_t>(i + 1)])) EmptyPage(r, tray, copies_);
      }
    }
  }

  // A booklet's covers: its first pages and last pages on one sheet from the cover tray.
  void EmitBookletCoverSheet() {
    const OEMDEV &job = saved_;
    bool front_on = front_ && job.nFrontCoverMode != 0, back_on = back_ && job.nBackCoverMode != 0;
    if (!front_on && !back_on) return;
    SHORT tray = front_ ? job.nFrontCoverTray : job.nBackCoverTray;
    PageRecord blank = rec_.records[0];
    blank.kind = 0;
    blank.store = nullptr;
    blank.offset = blank.length = 0;
    std::vector<PageRecord> pages(4, blank);
    if (front_pages_ >= 1) pages[0] = rec_.records[0];
    if (front_pages_ >= 2) pages[1] = rec_.records[1];
    if (body_end_ < n_ - 1) pages[2] = rec_.records[static_cast<size_t>(n_ - 2)];
    if (body_end_ < n_) pages[3] = rec_.records[static_cast<size_t>(n_ - 1)];
    for (PageRecord &p : pages) {
      auto *s = reinterpret_cast<PageSettings *>(p.settings);
      if (tray != kSelectedTray) s->nDefaultSource = tray;
      s->nDuplex = 3;
    }
    EmitBookletSheets(pages);
  }

  // One page alone on its sheet: the printable area's corner as the origin and the zoom.
  void EmitPlainPage(const PageRecord &r) {
    Apply(r);
    int orientation = OwnOrientation(Block(pdev_));
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, orientation);
    BeginSheet(orientation);
    ApplyOverlay(false);
    WritePlainPlacement(g, orientation);
    CopyBytes(r);
    ApplyOverlay(true);
    EndSheetWithTabs(copies_, r);
  }

  void PlaceInCell(const CellGrid &grid, int row, int sheet_orientation, int cell, bool turn,
                   const BindingFit &binding, const ShiftOffset &shift) {
    const OEMDEV &b = Block(pdev_);
    CellPlacement p = PlacePageInCell(grid, row, b.nPageLayout, sheet_orientation, cell, turn);
    // A binding reduction draws the whole grid smaller towards its first cell.
    if (binding.reduces) {
      const POINT &first = grid.origins[0];
      auto reduce = [&](LONG v) { return static_cast<LONG>(int64_t{v} * binding.reduction / 1000000); };
      p.origin_x = reduce(p.origin_x - first.x) + first.x;
      p.origin_y = reduce(p.origin_y - first.y) + first.y;
      p.rotate_origin_x = reduce(p.rotate_origin_x);
      p.rotate_origin_y = reduce(p.rotate_origin_y);
    }
    p.origin_x += shift.x;
    p.origin_y += shift.y;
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
    if (!b.bScaleAuto) {
      LONG zoom = ZoomScale(b.nScale, ZoomBaseOf(*pdev_->pDevMode));
      if (zoom != 1000000) XLSetPageScale(job_.xl, zoom, zoom);
    }
    if (binding.reduces) XLSetPageScale(job_.xl, binding.reduction, binding.reduction);
  }

  // The frame of the cell the page went into, drawn on the sheet's own coordinates from the first cell's
  // corner, moved and reduced as the pages are: the cell's rectangle, or with bPageBorder 2 only those of its
  // edges that lie between cells (the sheet's outer edges stay free).
  void DrawCellBorder(const CellGrid &grid, int row, int sheet_orientation, int cell, const BindingFit &binding,
                      const ShiftOffset &shift) {
    const OEMDEV &b = Block(pdev_);
    int n = std::clamp(CellOfPage(row, b.nPageLayout, sheet_orientation == 2, cell), 0, 15);
    const POINT &first = grid.origins[0];
    const POINT &at = grid.origins[static_cast<size_t>(n)];
    LONG left = at.x - first.x, top = at.y - first.y;
    LONG right = left + grid.cell_width, bottom = top + grid.cell_height;
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kSetPageDefaultCTM));
    Clamp16(first.x + shift.x, &job_.xl.page.origin_x);
    Clamp16(first.y + shift.y, &job_.xl.page.origin_y);
    XLSetPageOrigin(job_.xl);
    if (binding.reduces) XLSetPageScale(job_.xl, binding.reduction, binding.reduction);
    ResetXLGraphicsCache(job_.xl, true);
    bool grey = b.nColorMode == 1;
    XLSetColorSpace(job_.xl, grey ? 1 : 2, nullptr, 0);
    XLSetBrush(job_.xl, {}, 0, 0, 0, 0, true);
    XLSetROP(job_.xl, 0xF0);
    XLSetClipToPage(job_.xl);
    XLSetFillMode(job_.xl, 1);
    XLSetLineDash(job_.xl, nullptr, -1);
    XLSetPenWidth(job_.xl, 2);
    const uint8_t black[3] = {0, 0, 0};
    XLSetPen(job_.xl, std::span(black, grey ? 1 : 3), false);
    XLNewPath(job_.xl);
    if (b.bPageBorder != 2) {
      XLBox box{};
      Clamp16(left, &box.left);
      Clamp16(top, &box.top);
      Clamp16(right, &box.right);
      Clamp16(bottom, &box.bottom);
      XLRectangle(job_.xl, &box);
      return;
    }
    int column = n % std::max(grid.columns, 1), line = n / std::max(grid.columns, 1) % std::max(grid.rows, 1);
    bool drawn = false;
    auto edge = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
      XLPoint end{};
      Clamp16(x1, &end.x);
      Clamp16(y1, &end.y);
      XLSetCursor(job_.xl, std::clamp<LONG>(x0, -32768, 32767), std::clamp<LONG>(y0, -32768, 32767));
      XLLinePath(job_.xl, std::span(&end, 1));
      drawn = true;
    };
    if (column > 0) edge(left, top, left, bottom);
    if (column < grid.columns - 1) edge(right, top, right, bottom);
    if (line > 0) edge(left, top, right, top);
    if (line < grid.rows - 1) edge(left, bottom, right, bottom);
    if (drawn) XLPaintPath(job_.xl);
  }

  // Page bytes go into the current page store instead of the sheet, to be replayed as a stream.
  void StartCapture() {
    captured_tab_streams_ = 0;
    ResetPageStore(rec_.current, TRUE);
    rec_.sink.store = rec_.current;
    rec_.sink.failed = false;
    job_.xl.sink = &rec_.sink;
  }

  bool EndCapture(PageRecord *captured) {
    job_.xl.sink = &job_.sink;
    rec_.sink.store = nullptr;
    if (rec_.sink.failed || rec_.current == nullptr) return ok_ = false;
    *captured = PageRecord{};
    captured->store = rec_.current;
    captured->offset = 0;
    captured->length = static_cast<LONG>(rec_.current->used);
    return true;
  }

  static void Clamp16(LONG v, int16_t *out) { *out = static_cast<int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

  // One tile of a poster: the enlarged page moved so that tile (column, row) lies on the sheet, and white
  // over what of the page lies outside the tile.
  void WritePosterTile(const std::string &name, int tiles, const PosterTile &t, int column, int row) {
    const OEMDEV &b = Block(pdev_);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPushGS));
    XLSetPageScale(job_.xl, tiles * 1000000, tiles * 1000000);
    Clamp16(-column * t.width, &job_.xl.page.origin_x);
    Clamp16(-row * t.height, &job_.xl.page.origin_y);
    XLSetPageOrigin(job_.xl);
    XLExecStream(job_.xl, name);
    ResetXLGraphicsCache(job_.xl, true);
    XLSetClipToPage(job_.xl);
    bool grey = b.nColorMode == 1;
    XLSetColorSpace(job_.xl, grey ? 1 : 2, nullptr, 0);
    const uint8_t white[3] = {255, 255, 255};
    XLSetBrush(job_.xl, white, 0, 0, 0, 0, false);
    XLSetPen(job_.xl, {}, true);  // the page's last pen would outline the tile
    XLSetROP(job_.xl, 0xF0);
    XLSetFillMode(job_.xl, 1);
    XLNewPath(job_.xl);
    XLBox page{}, tile{};
    Clamp16(0, &page.left);
    Clamp16(0, &page.top);
    Clamp16(tiles * t.width - 1, &page.right);
    Clamp16(tiles * t.height - 1, &page.bottom);
    Clamp16(column * t.width - t.shift_x, &tile.left);
    Clamp16(row * t.height - t.shift_y, &tile.top);
    Clamp16(t.width + column * t.width - t.shift_x - 1, &tile.right);
    Clamp16(t.height + row * t.height - t.shift_y - 1, &tile.bottom);
    XLRectanglePath(job_.xl, &page);
    XLRectanglePath(job_.xl, &tile);
    XLPaintPath(job_.xl);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPopGS));
    ResetXLGraphicsCache(job_.xl, true);
  }

  // The dashed frame that shows where a poster tile's printed area ends.
  void WritePosterMarginLine(LONG x, LONG y, LONG width, LONG height) {
    const OEMDEV &b = Block(pdev_);
    if (!b.nPosterMarginLine) return;
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPushGS).op(xl::kSetPageDefaultCTM));
    Clamp16(x, &job_.xl.page.origin_x);
    Clamp16(y, &job_.xl.page.origin_y);
    XLSetPageOrigin(job_.xl);
    XLSetColorSpace(job_.xl, b.nColorMode == 1 ? 1 : 2, nullptr, 0);
    XLSetFillMode(job_.xl, 0);
    const uint8_t black[3] = {0, 0, 0};
    XLSetPen(job_.xl, black, false);
    XLSetPenStyle(job_.xl, 2, nullptr, 0);
    XLSetBrush(job_.xl, {}, 0, 0, 0, 0, true);
    XLNewPath(job_.xl);
    XLBox box{};
    Clamp16(width - 1, &box.right);
    Clamp16(height - 1, &box.bottom);
    XLRectanglePath(job_.xl, &box);
    XLPaintPath(job_.xl);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPopGS));
    ResetXLGraphicsCache(job_.xl, true);
  }

  // A captured sheet printed from its stream: as poster tiles, or once a copy with an interleave sheet after
  // each.
  void ReplayCaptured(const PageRecord &first, int first_index, int row) {
    PageRecord captured{};
    if (!EndCapture(&captured)) return;
    std::string name = "P" + std::to_string(first_index + 1);
    if (!DefineRecordStream(captured, name)) return;
    Apply(first);
    const OEMDEV &b = Block(pdev_);
    int tiles = PosterTilesPerSide(IsPosterPage(b) ? b.nNup : 0);
    int orientation = row == 0 ? OwnOrientation(b) : SheetOrientationFor(row, OwnOrientation(b));
    PageGeometry g = BuildPageGeometry(*pdev_->pDevMode, orientation);
    SheetExtent page = ExtentOf(g);
    LONG fit_x = 1000000, fit_y = 1000000;
    ComputeFitRatios(page, page, &fit_x, &fit_y);
    LONG fit = std::min(fit_x, fit_y);
    LONG placed_w = static_cast<LONG>(int64_t{page.printable_width} * fit / 1000000);
    LONG placed_h = static_cast<LONG>(int64_t{page.printable_height} * fit / 1000000);
    PosterTile t = ComputePosterTile(tiles, b.bScaleAuto != 0, fit_x, fit_y, b.nScale, 100, 0, 0, placed_w, placed_h);
    int rounds = interleave_ ? copies_ : 1;
    remove_name_ = name;
    remove_countdown_ = rounds * (tiles * tiles + (interleave_ ? (saved_.nOHPMode == 2 ? tiles * tiles : 1) : 0));
    for (int copy = 0; copy < rounds && ok_; ++copy) {
      PrintCaptured(first, name, row, tiles, t, g, placed_w, placed_h, kSelectedTray, false);
      if (interleave_) {
        SHORT tray = saved_.nOHPTray;
        if (saved_.nOHPMode == 2) {
          PrintCaptured(first, name, row, tiles, t, g, placed_w, placed_h, tray, true);
        } else {
          EmptyPage(first, tray, 1, true);
        }
      }
    }
    remove_name_.clear();
  }

  void PrintCaptured(const PageRecord &first, const std::string &name, int row, int tiles, const PosterTile &t,
                     const PageGeometry &g, LONG placed_w, LONG placed_h, SHORT tray, bool interleave_media) {
    for (int j = 0; j < tiles; ++j) {
      for (int k = 0; k < tiles; ++k) {
        Apply(first);
        UseTray(tray);
        if (interleave_media) Block(pdev_).nMediaType = static_cast<SHORT>(kInterleaveMediaType);
        int orientation = row == 0 ? OwnOrientation(Block(pdev_)) : SheetOrientationFor(row, OwnOrientation(Block(pdev_)));
        BeginSheet(orientation);
        ApplyOverlay(false);
        if (row == 0) WritePlainPlacement(g, orientation, tiles > 1);
        ReplayTabDefinitions(pdev_, captured_tab_streams_, &tab_streams_);
        if (tiles > 1) {
          WritePosterTile(name, tiles, t, k, j);
        } else {
          XLExecStream(job_.xl, name);
        }
        ResetXLGraphicsCache(job_.xl, true);
        if (tiles > 1) WritePosterMarginLine(g.leftMarginPx, g.topMarginPx, placed_w, placed_h);
        ApplyOverlay(true);
        EndSheetWithTabs(interleave_ ? 1 : copies_, first);
      }
    }
  }

  // Pages a..b-1 on sheets of their layout, a new sheet where the settings say so.
  void EmitPageGroup(int a, int b) {
    int i = a;
    while (i < b && ok_) {
      const PageRecord &first = rec_.records[static_cast<size_t>(i)];
      Apply(first);
      int row = LayoutRow(Block(pdev_));
      bool capture = interleave_ || IsPosterPage(Block(pdev_));
      if (row == 0 && !capture) {
        EmitPlainPage(first);
        ++i;
        continue;
      }
      int m = i;
      if (capture) StartCapture();
      if (row == 0) {
        CopyBytes(first);
        ++m;
      } else {
        m = FillSheet(i, b, row, capture);
      }
      if (capture) {
        ReplayCaptured(first, i, row);
      } else {
        Apply(first);
        ApplyOverlay(true);
        EndSheetWithTabs(copies_, first);
      }
      i = m;
    }
  }

  // The pages from i that share an N-up sheet; the sheet is begun here unless its bytes are captured.
  int FillSheet(int i, int b, int row, bool capture) {
    Apply(rec_.records[static_cast<size_t>(i)]);
    OEMDEV sheet_settings = Block(pdev_);
    int sheet_orientation = SheetOrientationFor(row, OwnOrientation(sheet_settings));
    const NupRow &r = GetNupRow(row, row == kBookletRow);
    if (!capture) {
      BeginSheet(sheet_orientation);
      ApplyOverlay(false);
    }
    PageGeometry sheet = SheetGeometry(*pdev_->pDevMode, sheet_orientation);
    int m = i;
    for (int cell = 0; cell < r.pages && m < b && ok_; ++cell, ++m) {
      const PageRecord &page = rec_.records[static_cast<size_t>(m)];
      Apply(page);
      if (cell > 0 && (SheetSettingsDiffer(sheet_settings, Block(pdev_)) ||
                       LayoutSettingsDiffer(sheet_settings, Block(pdev_))))
        break;
      EmitCell(page, row, sheet_orientation, sheet_settings, sheet, cell);
    }
    return m;
  }

  void EmitCell(const PageRecord &page, int row, int sheet_orientation, const OEMDEV &sheet_settings,
                const PageGeometry &sheet, int cell) {
    const OEMDEV &b = Block(pdev_);
    PageGeometry pg = BuildPageGeometry(*pdev_->pDevMode, OwnOrientation(b));
    CellGrid grid = ComputeCellGrid(row, sheet_orientation, ExtentOf(sheet), ExtentOf(pg));
    ResetXLGraphicsCache(job_.xl, true);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPushGS));
    // Every cell moves with the binding margin and image shift of the sheet's first page.
    ShiftOffset shift = PageShiftOffsets(sheet_settings, Odd(), pdev_->nResoH);
    BindingFit binding = ComputeBindingFit(*pdev_->pDevMode, Odd(), pg, sheet);
    PlaceInCell(grid, row, sheet_orientation, cell, b.bRotate180 != sheet_settings.bRotate180, binding, shift);
    CopyBytes(page);
    WriteStreamBytes(job_.xl, XLBytes().op(xl::kPopGS));
    bool border = row == kBookletRow ? b.bBookletBorder != 0 : b.bNupBorder_ui != 0;
    if (border) DrawCellBorder(grid, row, sheet_orientation, cell, binding, shift);
    ResetXLGraphicsCache(job_.xl, true);
  }

  // Pages a..b-1 folded into booklets. A sheet holds one paper: where the new-sheet rule reports a change
  // between two pages, the pages from there on make a booklet of their own.
  void EmitBookletGroup(int a, int b) {
    int start = a;
    while (start < b && ok_) {
      int end = start + 1;
      Apply(rec_.records[static_cast<size_t>(start)]);
      OEMDEV previous = Block(pdev_);
      for (; end < b; ++end) {
        Apply(rec_.records[static_cast<size_t>(end)]);
        if (SheetSettingsDiffer(previous, Block(pdev_)) || LayoutSettingsDiffer(previous, Block(pdev_))) break;
        previous = Block(pdev_);
      }
      EmitBooklet(start, end);
      start = end;
    }
  }

  // Pages a..b-1 as one booklet: padded with blank pages to whole sheets, two pages a side.
  void EmitBooklet(int a, int b) {
    std::vector<PageRecord> pages(rec_.records.begin() + a, rec_.records.begin() + b);
    PageRecord blank = pages.back();
    blank.kind = 0;
    blank.store = nullptr;
    blank.offset = blank.length = 0;
    while (pages.size() % 4 != 0) pages.push_back(blank);
    EmitBookletSheets(pages);
  }

  void EmitBookletSheets(const std::vector<PageRecord> &pages) {
    std::vector<int> slots(pages.size());
    Apply(pages.front());
    ImposeBookletOrder(static_cast<int>(pages.size()), Block(pdev_).nBookletOrder, slots.data());
    int sheet_orientation = SheetOrientationFor(kBookletRow, OwnOrientation(Block(pdev_)));
    for (size_t side = 0; side + 1 < slots.size() && ok_; side += 2) {
      const PageRecord *first = &pages[static_cast<size_t>(slots[side])];
      OEMDEV sheet_settings{};
      PageGeometry sheet{};
      auto begin_side = [&](const PageRecord &r) {
        first = &r;
        Apply(r);
        sheet_settings = Block(pdev_);
        BeginSheet(sheet_orientation);
        ApplyOverlay(false);
        sheet = SheetGeometry(*pdev_->pDevMode, sheet_orientation);
      };
      auto end_side = [&] {
        Apply(*first);
        ApplyOverlay(true);
        EndSheet(copies_);
      };
      begin_side(*first);
      for (int cell = 0; cell < 2 && ok_; ++cell) {
        const PageRecord &page = pages[static_cast<size_t>(slots[side + static_cast<size_t>(cell)])];
        Apply(page);
        // A page of another paper than the side's does not share it: the side ends and the page takes its own.
        if (cell > 0 && page.store != nullptr &&
            (SheetSettingsDiffer(sheet_settings, Block(pdev_)) || LayoutSettingsDiffer(sheet_settings, Block(pdev_)))) {
          end_side();
          begin_side(page);
        }
        EmitCell(page, kBookletRow, sheet_orientation, sheet_settings, sheet, cell);
      }
      end_side();
    }
  }

  RenderPDEV *pdev_;
  RenderJob &job_;
  RecordingState &rec_;
  OEMDEV saved_{};
  int copies_ = 1;
  int n_ = 0, front_pages_ = 0, body_end_ = 0, back_mode_ = 0;
  bool front_ = false, back_ = false, interleave_ = false;
  int separator_ = 0;  // its mode: 1 before the job, 2 before each set, 3 after each set
  bool separator_by_driver_ = false;
  uint32_t set_first_sheet_ = 0;
  std::string remove_name_;  // the captured stream, removed on the last of its sheets
  int remove_countdown_ = 0;
  std::set<int> overlays_;  // list positions of the forms defined as streams
  int sheet_orientation_ = 1;
  ReplayTabStreams tab_streams_;
  uint8_t captured_tab_streams_ = 0;  // those of the pages in the captured stream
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
  rec.page_tab_streams = 0;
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
  // A form is made of the job's first page only.
  if (CreatesOverlayForm(CurrentModelInfo(), b) && !rec.records.empty()) blank = true;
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
        rec.tab_streams.resize(rec.records.size());
        rec.tab_streams.reserve(rec.records.size() + 1);
        rec.records.push_back(record);
        rec.tab_streams.push_back(rec.page_tab_streams);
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
  RecordingState &rec = JobOf(pdev).recording;
  if (rec.failed) return false;
  if (CreatesOverlayForm(CurrentModelInfo(), Block(pdev))) {
    // Nothing of the job goes to the printer; with output suppressed there is nothing to deliver either.
    pdev->bRecording = 0;
    JobOf(pdev).xl.sink = &JobOf(pdev).sink;
    if (rec.records.empty()) return pdev->bOutputSuppressed != 0;
    return WriteFormFileFromJob(pdev, &rec.records.front()) || pdev->bOutputSuppressed;
  }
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
  rec.tab_streams.clear();
  rec.page_tab_streams = 0;
  rec.failed = false;
  pdev->bRecording = 0;
  SetPageRecordCount(pdev);
}

void CopyAuthenticationValues(const RenderPDEV *from, RenderPDEV *to) {
  const OEMDEV &src = from->pDevMode->devmode.block;
  OEMDEV &dst = to->pDevMode->devmode.block;
  dst.nUserType = src.nUserType;
  std::memcpy(dst.szUserName, src.szUserName, sizeof dst.szUserName);
  std::memcpy(dst.UserPass, src.UserPass, sizeof dst.UserPass);
  dst.nUserPassLen = src.nUserPassLen;
  if (from->pDevMode->settings.Options.nDeviceWord964 != 0) {  // department management
    std::memcpy(dst.szDepartmentName, src.szDepartmentName, sizeof dst.szDepartmentName);
    std::memcpy(dst.DepartmentPass, src.DepartmentPass, sizeof dst.DepartmentPass);
    dst.nDepartmentPassLen = src.nDepartmentPassLen;
    // The user-server setting and the group behind it: 1110-1111, 1112-1273, 1274-1289, 1290-1291,
    // 1292-1364, 1366-1367.
    const auto *s = reinterpret_cast<const BYTE *>(&src);
    auto *d = reinterpret_cast<BYTE *>(&dst);
    std::memcpy(d + 1110, s + 1110, 1365 - 1110);
    std::memcpy(d + 1366, s + 1366, 2);
  }
  dst.bCopyProtect = src.bCopyProtect;
}

// The job's settings go on; of the new DEVMODE only the page-level values count.
void TakePageLevelValues(const OEMDEV &page, OEMDEV *job) {
  OEMDEV &b = *job;
  b.nPaperSize = page.nPaperSize;
  b.sizPaper = page.sizPaper;
  b.nOutPaperSize = page.nOutPaperSize;
  b.sizOutPaper = page.sizOutPaper;
  b.nMediaType = page.nMediaType;
  b.nDefaultSource = page.nDefaultSource;
  b.nOrientation = page.nOrientation;
  b.nScale = page.nScale;
  b.bBinding = page.bBinding;
  b.nBinding = page.nBinding;
  b.bBindingSame = page.bBindingSame;
  b.byBindingUnit = page.byBindingUnit;
  b.nBindingUp = page.nBindingUp;
  b.nBindingDown = page.nBindingDown;
  b.nBindingUp_Inch = page.nBindingUp_Inch;
  b.nBindingDown_Inch = page.nBindingDown_Inch;
  b.nBindingMode = page.nBindingMode;
  b.bNup = page.bNup;
  b.nNup = page.nNup;
  b.nDuplex = page.nDuplex;
  b.bRotate180 = page.bRotate180;
  b.nPageLayout = page.nPageLayout;
  b.bPageBorder = page.bPageBorder;
  b.bImgShift = page.bImgShift;
  b.byImageShiftUnit = page.byImageShiftUnit;
  b.nFrontImgShiftX = page.nFrontImgShiftX;
  b.nFrontImgShiftY = page.nFrontImgShiftY;
  b.nBackImgShiftX = page.nBackImgShiftX;
  b.nBackImgShiftY = page.nBackImgShiftY;
  b.nFrontImgShiftX_Inch = page.nFrontImgShiftX_Inch;
  b.nFrontImgShiftY_Inch = page.nFrontImgShiftY_Inch;
  b.nBackImgShiftX_Inch = page.nBackImgShiftX_Inch;
  b.nBackImgShiftY_Inch = page.nBackImgShiftY_Inch;
  b.bWmk = page.bWmk;
  b.wWmkListPos = page.wWmkListPos;
  b.WmkInfo = page.WmkInfo;
}

// A reset between the pages of a running job: the job's settings with the new page's values; a page that
// cannot share the old sheet starts a new one. Recorded pages find their sheets at replay; pages sent as they
// come skip the back side of a sheet whose front took a page of other settings.
void ContinueJobSettings(RenderPDEV *from, RenderPDEV *to) {
  const OEMDEV &old_block = from->pDevMode->devmode.block;
  OEMDEV merged = old_block;
  TakePageLevelValues(to->pDevMode->devmode.block, &merged);
  to->pDevMode->devmode.block = merged;
  bool sheet_differs = SheetSettingsDiffer(old_block, merged);
  bool layout_differs = LayoutSettingsDiffer(old_block, merged);
  if (to->bRecording) {
    if (LayoutRow(old_block) != 0 && (sheet_differs || layout_differs)) to->wSheetCells = 0;
    return;
  }
  XLPageState &page = JobOf(to).xl.page;
  if (sheet_differs && page.side_counter % 2 == 1) {
    page.sheet_side_total += std::max<WORD>(merged.nCopies, 1);
    ++page.side_counter;
  }
  page.settings_changed = false;
  to->bSettingsChanged = 0;
}

void CarryOverRecordingState(RenderPDEV *from, RenderPDEV *to) {
  // Values only the private escapes supply would be lost with the old record.
  if (from->bStreamOpened || from->dwJobId != 0) CopyAuthenticationValues(from, to);
  RecordingState &src = JobOf(from).recording, &dst = JobOf(to).recording;
  if (&src == &dst) return;
  EndRecording(to);
  dst.current = std::exchange(src.current, nullptr);
  dst.pages = std::exchange(src.pages, nullptr);
  dst.records = std::move(src.records);
  src.records.clear();
  dst.tab_streams = std::move(src.tab_streams);
  src.tab_streams.clear();
  dst.page_tab_streams = std::exchange(src.page_tab_streams, 0);
  dst.failed = std::exchange(src.failed, false);
  dst.settings = src.settings;
  to->bRecording = std::exchange(from->bRecording, 0);
  to->bSelfContained = from->bSelfContained;
  to->bReplayCancelled = from->bReplayCancelled;
  to->wForcedPageCopies = from->wForcedPageCopies;
  to->nSideCounter = from->nSideCounter;
  to->wSheetCells = from->wSheetCells;
  SetPageRecordCount(from);
  SetPageRecordCount(to);
  if (from->bStreamOpened) ContinueJobSettings(from, to);
}

ShiftOffset PageShiftOffsets(const OEMDEV &b, bool back_side, LONG dpi) {
  const ModelInfo *model = CurrentModelInfo();
  ShiftOffset total;
  if (b.bBinding && b.nBindingMode != 1)
    total = ComputeBindingOffset(MappedBindingPosition(b), back_side, back_side ? b.nBindingDown : b.nBindingUp, dpi);
  if (b.bImgShift && ModelCapabilityValue(model, 1) == 1) {
    ShiftOffset image = back_side ? ComputeImageShiftOffset(b.nBackImgShiftX, b.nBackImgShiftY, dpi)
                                  : ComputeImageShiftOffset(b.nFrontImgShiftX, b.nFrontImgShiftY, dpi);
    total.x += image.x;
    total.y += image.y;
  }
  return total;
}

bool SeparateOutputGeometry(const FullDevMode &record, LONG orientation, PageGeometry *out) {
  const ModelInfo *model = CurrentModelInfo();
  const OEMDEV &b = record.devmode.block;
  if (model == nullptr || IsOutputAsDocumentPaper(model, b)) return false;
  PaperSize32 size{};
  PaperMargins margins{};
  if (!GetJobPaperSize(model, b, &size, &margins) || size.cx <= 0 || size.cy <= 0 || size.cx > 0x7FFF ||
      size.cy > 0x7FFF)
    return false;
  auto paper = std::make_unique<FullDevMode>(record);
  OEMDEV &p = paper->devmode.block;
  p.sizPaper = {static_cast<SHORT>(size.cx), static_cast<SHORT>(size.cy)};
  auto margin = [](LONG m) { return static_cast<SHORT>(std::clamp<LONG>(m, 0, 0x7FFF)); };
  p.rcMargin = {margin(margins.left), margin(margins.top), margin(margins.right), margin(margins.bottom)};
  *out = BuildPageGeometry(*paper, orientation);
  return true;
}

PageGeometry SheetGeometry(const FullDevMode &record, LONG orientation) {
  PageGeometry g = BuildPageGeometry(record, orientation);
  SeparateOutputGeometry(record, orientation, &g);
  return g;
}

int ZoomBaseOf(const FullDevMode &record) {
  PageGeometry out{};
  if (LayoutRow(record.devmode.block) == 0 || !SeparateOutputGeometry(record, 1, &out)) return 100;
  PageGeometry page = BuildPageGeometry(record, 1);
  return ComputeZoomBase(out.printableWidth, out.printableHeight, page.printableWidth, page.printableHeight);
}

BindingFit ComputeBindingFit(const FullDevMode &record, bool back_side, const PageGeometry &page,
                             const PageGeometry &sheet) {
  const OEMDEV &b = record.devmode.block;
  BindingFit f;
  if (!b.bBinding || b.nBindingMode != 1) return f;
  f.reduces = true;
  BindingFrame frame;
  frame.position = MappedBindingPosition(b);
  frame.back_side = back_side;
  frame.margin_up = b.nBindingUp;
  frame.margin_down = b.nBindingDown;
  bool landscape = b.nOrientation == 2;
  frame.rx = landscape ? b.nResoV : b.nResoH;
  frame.ry = landscape ? b.nResoH : b.nResoV;
  frame.fit = ComputeFitScale(ExtentOf(sheet), ExtentOf(page));
  frame.reduction = f.reduction =
      ComputeBindingReduction(frame.position, back_side ? b.nBindingDown : b.nBindingUp, frame.fit,
                              page.printableWidth, page.printableHeight, sheet.printableWidth, sheet.printableHeight);
  frame.out_width = sheet.printableWidthPx;
  frame.out_height = sheet.printableHeightPx;
  frame.page_width = page.printableWidthPx;
  frame.page_height = page.printableHeightPx;
  f.offset = ComputeCenteredBindingOffset(frame);
  return f;
}

void WritePagePlacement(RenderPDEV *pdev, const PageGeometry &page, LONG orientation, bool back_side, bool poster) {
  XLWriterState &xl = JobOf(pdev).xl;
  const FullDevMode &dm = *pdev->pDevMode;
  const OEMDEV &b = dm.devmode.block;
  PageOrigin o = ComputePageOrigin(pdev, page, static_cast<int>(orientation), back_side, false, poster);
  xl.page.origin_x = static_cast<int16_t>(std::clamp<LONG>(o.x, -32768, 32767));
  xl.page.origin_y = static_cast<int16_t>(std::clamp<LONG>(o.y, -32768, 32767));
  XLSetPageOrigin(xl);
  PageGeometry out = page;
  if (!poster) SeparateOutputGeometry(dm, orientation, &out);
  LONG scale = b.bScaleAuto ? ComputeFitScale(ExtentOf(out), ExtentOf(page)) : ZoomScale(b.nScale, 100);
  if (scale != 1000000) XLSetPageScale(xl, scale, scale);
  if (o.binding.reduces) XLSetPageScale(xl, o.binding.reduction, o.binding.reduction);
}

ReplayCopies ComputeReplayCopies(int copies, bool collate, bool printer_collates) {
  copies = std::max(1, copies);
  if (!collate || copies == 1) return {collate ? 1 : copies, 1};
  if (printer_collates) return {1, 1};
  return {1, copies};
}

}  // namespace qv::render

// Page recording and sheet replay. A job whose pages the driver rearranges (N-up and booklet sheets,
// driver-made collated copies, blank-page removal) writes each page's body into the current page store
// instead of the spooler; the closed page moves to the job page store with a snapshot of its settings. At the
// job's end the pages are replayed as sheets: each sheet is begun with its first page's settings, every page is
// placed in its cell and its bytes copied, and the sheet is ended with the copy count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "page_store.h"
#include "record/page_settings.h"
#include "record/sheet_layout.h"
#include "render_pdev.h"
#include "xl_sink.h"

namespace qv::render {

// Writes into a page store at its end; remembers a failed write.
class PageStoreSink final : public ByteSink {
 public:
  void append(std::span<const uint8_t> bytes) override;
  PageStore *store = nullptr;
  bool failed = false;
};

struct RecordingState {
  PageStore *current = nullptr;  // the page being recorded
  PageStore *pages = nullptr;    // every closed page, one after the other
  std::vector<PageRecord> records;
  PageSettings settings{};       // of the page being drawn
  PageStoreSink sink;
  bool failed = false;           // a page could not be stored: the job must not be delivered short
  bool last_stored = false;      // the page just closed went into the store
  uint8_t page_tab_streams = 0;  // the tab streams the page being recorded defines (TabStreamBits)
  std::vector<uint8_t> tab_streams;  // those of each stored page, beside `records`
};

// At the job's start: creates both stores. False (and the job marked failed) when they cannot be had.
bool BeginRecording(RenderPDEV *pdev);
// At a recorded page's start: the settings snapshot, the stream writers' bytes go to the page store.
void BeginRecordedPage(RenderPDEV *pdev);
// At its end: the page stored (or dropped when blank-page removal is on and nothing was drawn).
void CloseRecordedPage(RenderPDEV *pdev);
// After the page's drawn share was measured: it goes into the stored page's settings.
void NoteDrawnFraction(RenderPDEV *pdev);
// At the job's end: the sheets to the spooler, then both stores freed. False when a page could not be read.
bool ReplayRecordedPages(RenderPDEV *pdev);
void EndRecording(RenderPDEV *pdev);
// The user's and department's authentication values and the copy guard, which the new record's DEVMODE does
// not carry.
void CopyAuthenticationValues(const RenderPDEV *from, RenderPDEV *to);
// A device-record reset in the middle of a job: the stores and stored pages move to the new record, and the
// authentication values with them.
void CarryOverRecordingState(RenderPDEV *from, RenderPDEV *to);

// The binding margin (unless the binding reduces the page instead) and the image shift the model has the
// driver make, for a front or back side.
ShiftOffset PageShiftOffsets(const OEMDEV &b, bool back_side, LONG dpi);

// The printed paper's geometry for `orientation` when the job prints on paper of another size than its
// pages' (a separate output paper); false, `out` untouched, when the pages print on their own paper.
bool SeparateOutputGeometry(const FullDevMode &record, LONG orientation, PageGeometry *out);
// The printed paper: the separate output paper, else the page's own.
PageGeometry SheetGeometry(const FullDevMode &record, LONG orientation);
// The percentage an N-up or booklet zoom is relative to: 100 unless such a sheet prints on a separate
// output paper.
int ZoomBaseOf(const FullDevMode &record);

// A page reduced to make room for its binding margin (nBindingMode 1): the reduction and where the reduced
// page goes. Without that mode the reduction is 1.0 and nothing moves.
struct BindingFit {
  bool reduces = false;
  LONG reduction = 1000000;
  ShiftOffset offset;  // from the page's printable corner
};
BindingFit ComputeBindingFit(const FullDevMode &record, bool back_side, const PageGeometry &page,
                             const PageGeometry &sheet);

// A plain page's place on its sheet, live and replayed: SetPageOrigin (centred on a separate output paper,
// moved by the binding margin and the image shift) and SetPageScale (the fit to the output paper or the
// zoom, then the binding reduction). `page` is the page's geometry in `orientation`; a poster's tiles make
// their own scale, so `poster` keeps it on the page's paper.
void WritePagePlacement(RenderPDEV *pdev, const PageGeometry &page, LONG orientation, bool back_side,
                        bool poster = false);

// Copies and sets of a replay: C copies of each page in S sets.
struct ReplayCopies {
  int copies_per_page = 1;
  int sets = 1;
};
ReplayCopies ComputeReplayCopies(int copies, bool collate, bool printer_collates);

}  // namespace qv::render

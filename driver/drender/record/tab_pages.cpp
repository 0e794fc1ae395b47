// A capture sets the stream writers' destination aside and puts a memory store of its own in its place;
// ending it puts the destination back. Whatever is still open when a page starts or ends, the job ends or
// the record is reset is closed then, with the PopGS or EndPage its start wrote.
#include "record/tab_pages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "draw/path_output.h"
#include "job_framing.h"
#include "model/model_lookups.h"
#include "model_hold.h"
#include "record/page_settings.h"
#include "render_job.h"
#include "text/downloaded_fonts.h"
#include "xl_beginpage.h"
#include "xl_encoder.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

constexpr DWORD kTabCopyChunk = 65536;
constexpr char kDefinedStreamHeader[] = ") HP-PCL XL;2;1\n";  // 16 bytes at the start of a defined stream

const ModelInfo *TabModel() {
  const RenderModelState *state = CurrentRenderModel();
  return state ? state->model : nullptr;
}

OEMDEV &TabBlock(RenderPDEV *pdev) { return pdev->pDevMode->devmode.block; }
TabPageState &TabsOf(RenderPDEV *pdev) { return JobOf(pdev).escapes.tabs; }

void DropFonts(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  DiscardDownloadedFonts(job.xl, job.text.fonts);
}

// The cached attributes say nothing of the other side of a capture: everything is sent again.
void ForgetCachedGraphics(RenderPDEV *pdev) {
  ResetGraphicsState(pdev);
  ForgetClipRegion(pdev);
}

// The drawing goes into `store` from now on.
void SetDestinationAside(RenderPDEV *pdev, PageStore *store, TabWork kind) {
  RenderJob &job = JobOf(pdev);
  TabPageState &t = job.escapes.tabs;
  t.saved_sink = job.xl.sink;
  t.saved_recording = pdev->bRecording;
  pdev->bRecording = 1;
  t.capture = store;
  t.capture_sink.store = store;
  t.capture_sink.failed = false;
  job.xl.sink = &t.capture_sink;
  t.open = kind;
}

// The destination set aside is back; the capture store is handed to the caller.
PageStore *PutDestinationBack(RenderPDEV *pdev, bool *failed) {
  RenderJob &job = JobOf(pdev);
  TabPageState &t = job.escapes.tabs;
  job.xl.sink = t.saved_sink != nullptr ? t.saved_sink : &job.sink;
  pdev->bRecording = t.saved_recording;
  *failed = t.capture_sink.failed;
  t.capture_sink.store = nullptr;
  t.saved_sink = nullptr;
  t.open = TabWork::kNone;
  return std::exchange(t.capture, nullptr);
}

PageStore *NewCaptureStore(RenderPDEV *pdev) {
  return CreatePageStore(pdev->dwJobId != 0 ? pdev->dwJobId : pdev->dwFallbackJobId, kPageStoreMemory);
}

// The page begins as a document page does: what was drawn on the printable area lands where it was drawn.
void BeginXlPageFromWorkingSettings(RenderPDEV *pdev) {
  const OEMDEV &b = TabBlock(pdev);
  RenderJob &job = JobOf(pdev);
  job.xl.settings.duplex_applies = b.nDuplex != 1;
  if (const RenderModelState *state = CurrentRenderModel()) XLBeginPageCurrent(job.xl, *state, b);
  job.xl.page.origin_x = static_cast<int16_t>(pdev->geometry.leftMarginPx);
  job.xl.page.origin_y = static_cast<int16_t>(pdev->geometry.topMarginPx);
  XLSetPageOrigin(job.xl);
}

void EndXlPageWithJobCopies(RenderPDEV *pdev, LONG copies) {
  RenderJob &job = JobOf(pdev);
  job.xl.page.copies_override = pdev->wForcedPageCopies;
  XLEndPage(job.xl, TabBlock(pdev).bCollate ? 1 : static_cast<uint16_t>(std::clamp<LONG>(copies, 1, 0xFFFF)));
}

struct SideCounters {
  uint32_t side, total;
  LONG record_side;
};

SideCounters SidesOf(RenderPDEV *pdev) {
  const XLPageState &p = JobOf(pdev).xl.page;
  return {p.side_counter, p.sheet_side_total, pdev->nSideCounter};
}

void RestoreSides(RenderPDEV *pdev, const SideCounters &s) {
  XLPageState &p = JobOf(pdev).xl.page;
  p.side_counter = s.side;
  p.sheet_side_total = s.total;
  pdev->nSideCounter = s.record_side;
}

void NotePageSettings(RenderPDEV *pdev, BYTE orientation) {
  TabPageState &t = TabsOf(pdev);
  const OEMDEV &b = TabBlock(pdev);
  PageSettings snapshot{};
  CapturePageSettings(b, true, &snapshot);
  const ModelInfo *model = TabModel();
  t.last_source = b.nDefaultSource;
  t.last_media = b.nMediaType;
  t.last_orientation = orientation;
  t.last_duplex = model != nullptr && IsDuplexPaperAllowed(model, snapshot.head) ? b.nDuplex : 1;
  t.page_noted = true;
}

// The tab page captured earlier, printed on a page of its own.
void EmitCapturedTabPage(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  if (!t.captured_pending || t.captured_tab == nullptr || t.open != TabWork::kNone) return;
  t.captured_pending = 0;
  PageStore *store = std::exchange(t.captured_tab, nullptr);
  if (BeginTabPage(pdev)) {
    PageRecord record{};
    record.store = store;
    record.length = static_cast<LONG>(std::min<DWORD>(store->used, 0x7FFFFFFF));
    CopyRecordBytes(JobOf(pdev).xl, record);
    EndTabPage(pdev);
  }
  FreePageStore(store);
}

bool IsDefined(const TabPageState &t, std::string_view name) {
  return std::find(t.streams.begin(), t.streams.end(), name) != t.streams.end();
}

// ExecStream and RemoveStream of a tab stream the session has.
void RunAndRemove(RenderPDEV *pdev, const char *name) {
  TabPageState &t = TabsOf(pdev);
  XLWriterState &xl = JobOf(pdev).xl;
  XLExecStream(xl, name);
  XLRemoveStream(xl, name);
  t.streams.erase(std::remove(t.streams.begin(), t.streams.end(), name), t.streams.end());
}

// The "TABPROCPOST" page: begun as the last page was (or, with nothing noted, from the working settings),
// the stream run and removed, and no side counted.
void TabProcPostPage(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  OEMDEV &b = TabBlock(pdev);
  XLWriterState &xl = JobOf(pdev).xl;
  SideCounters sides = SidesOf(pdev);
  const SHORT source = b.nDefaultSource, media = b.nMediaType;
  const WORD copies = b.nCopies;
  const BYTE duplex = b.nDuplex, orientation = b.nOrientation;
  if (t.page_noted) {
    b.nOrientation = t.last_orientation;
    b.nDefaultSource = t.last_source;
    b.nMediaType = t.last_media;
    b.nDuplex = t.last_duplex;
  }
  if (xl.page.last_copies != 0) b.nCopies = xl.page.last_copies;
  t.tab_page = 1;
  BeginXlPageFromWorkingSettings(pdev);
  ForgetCachedGraphics(pdev);
  DropFonts(pdev);
  XLExecStream(xl, kTabProcPostStream);
  XLRemoveStream(xl, kTabProcPostStream);
  EndXlPageWithJobCopies(pdev, b.nCopies);
  ForgetCachedGraphics(pdev);
  t.tab_page = 0;
  // The page is no side of the document: the next page keeps the side it would have had.
  RestoreSides(pdev, sides);
  b.nDuplex = duplex;
  b.nOrientation = orientation;
  b.nDefaultSource = source;
  b.nMediaType = media;
  b.nCopies = copies;
}

uint8_t TabStreamBit(std::string_view name) {
  if (name == kTabProcStream) return kDefinesTabProc;
  if (name == kTabProcPostStream) return kDefinesTabProcPost;
  return 0;
}

}  // namespace

TabPageState::~TabPageState() {
  if (capture != nullptr) FreePageStore(capture);
  if (captured_tab != nullptr) FreePageStore(captured_tab);
}

bool CopyRecordBytes(XLWriterState &xl, const PageRecord &record) {
  if (record.store == nullptr || record.length <= 0) return true;
  DWORD total = static_cast<DWORD>(record.length), done = 0;
  std::vector<uint8_t> chunk(std::min(kTabCopyChunk, total));
  while (done < total) {
    DWORD want = std::min(kTabCopyChunk, total - done), got = 0;
    if (!ReadPageStore(record.store, static_cast<DWORD>(record.offset) + done, chunk.data(), want, &got) || got == 0)
      return false;
    WriteStreamBytes(xl, std::span<const uint8_t>(chunk.data(), got));
    done += got;
  }
  return true;
}

bool DefineRecordStream(XLWriterState &xl, const PageRecord &record, std::string_view name) {
  uint32_t length = static_cast<uint32_t>(std::max<LONG>(record.length, 0)) + 16;
  WriteStreamBytes(xl, XLBytes().ubyte_array(name).attr(xl::kStreamName).op(xl::kBeginStream));
  WriteStreamBytes(xl, XLBytes()
                           .uint32(length)
                           .attr(xl::kStreamDataLength)
                           .op(xl::kReadStream)
                           .u8(xl::kDataLength)
                           .u32le(length)
                           .raw(std::span(reinterpret_cast<const uint8_t *>(kDefinedStreamHeader), 16)));
  if (!CopyRecordBytes(xl, record)) return false;
  WriteStreamBytes(xl, XLBytes().op(xl::kEndStream));
  return true;
}

bool BeginStreamCapture(RenderPDEV *pdev) {
  if (TabsOf(pdev).open != TabWork::kNone) return false;  // a second capture would lose the first's destination
  PageStore *store = NewCaptureStore(pdev);
  if (store == nullptr) return false;
  DropFonts(pdev);
  WriteStreamBytes(JobOf(pdev).xl, XLBytes().op(xl::kPushGS));
  ForgetCachedGraphics(pdev);
  SetDestinationAside(pdev, store, TabWork::kStream);
  return true;
}

bool EndStreamCapture(RenderPDEV *pdev, std::string_view name) {
  TabPageState &t = TabsOf(pdev);
  if (t.open != TabWork::kStream || name.empty() || name.size() > kMaxStreamName) return false;
  // The fonts the capture downloaded are removed inside the stream, so each run downloads them again.
  DropFonts(pdev);
  bool failed = false;
  PageStore *store = PutDestinationBack(pdev, &failed);
  XLWriterState &xl = JobOf(pdev).xl;
  PageRecord record{};
  record.store = store;
  record.length = static_cast<LONG>(std::min<DWORD>(store->used, 0x7FFFFFFF - 16));
  // A capture that could not be stored whole is not defined at all; the PopGS always goes out.
  if (!failed && DefineRecordStream(xl, record, name)) {
    if (!IsDefined(TabsOf(pdev), name)) TabsOf(pdev).streams.emplace_back(name);
    // A recorded page remembers it for the replay, which sends the definition with the page's bytes.
    RecordingState &rec = JobOf(pdev).recording;
    if (xl.sink == &rec.sink) rec.page_tab_streams |= TabStreamBit(name);
  }
  WriteStreamBytes(xl, XLBytes().op(xl::kPopGS));
  ForgetCachedGraphics(pdev);
  FreePageStore(store);
  return !failed;
}

bool BeginTabPage(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  if (t.open != TabWork::kNone) return false;
  SideCounters sides = SidesOf(pdev);
  if (t.captured_pending) {
    PageStore *store = NewCaptureStore(pdev);
    if (store == nullptr) return false;
    DropFonts(pdev);
    ForgetCachedGraphics(pdev);
    SetDestinationAside(pdev, store, TabWork::kCapturedTabPage);
  } else {
    t.tab_page = 1;
    BeginXlPageFromWorkingSettings(pdev);
    ForgetCachedGraphics(pdev);
    t.open = TabWork::kTabPage;
  }
  t.saved_side = sides.side;
  t.saved_side_total = sides.total;
  t.saved_record_side = sides.record_side;
  return true;
}

bool EndTabPage(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  // The kind begun decides, whatever the pending flag says now.
  if (t.open == TabWork::kCapturedTabPage) {
    DropFonts(pdev);
    bool failed = false;
    PageStore *store = PutDestinationBack(pdev, &failed);
    if (failed) {
      FreePageStore(store);
    } else {
      if (t.captured_tab != nullptr) FreePageStore(t.captured_tab);
      t.captured_tab = store;
    }
    ForgetCachedGraphics(pdev);
    return !failed;
  }
  if (t.open != TabWork::kTabPage) return false;
  EndXlPageWithJobCopies(pdev, pdev->nCopies);
  ForgetCachedGraphics(pdev);
  t.tab_page = 0;
  t.open = TabWork::kNone;
  RestoreSides(pdev, {t.saved_side, t.saved_side_total, t.saved_record_side});
  return true;
}

void WriteTabProc(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  if (!t.proc_pending || !t.proc_defined || !IsDefined(t, kTabProcStream)) return;
  DropFonts(pdev);
  RunAndRemove(pdev, kTabProcStream);
  t.proc_pending = t.proc_defined = 0;
}

bool WriteTabProcPost(RenderPDEV *pdev) {
  TabPageState &t = TabsOf(pdev);
  if (!t.post_defined || !IsDefined(t, kTabProcPostStream)) return true;
  if (t.open != TabWork::kNone) return false;
  TabProcPostPage(pdev);
  t.streams.erase(std::remove(t.streams.begin(), t.streams.end(), kTabProcPostStream), t.streams.end());
  t.post_defined = 0;
  return true;
}

void AppendPendingToLastPage(RenderPDEV *pdev) {
  RecordingState &rec = JobOf(pdev).recording;
  if (rec.current == nullptr || rec.pages == nullptr || rec.records.empty() || rec.current->used == 0) return;
  PageRecord &last = rec.records.back();
  if (last.store == nullptr && last.length == 0) {
    last.store = rec.pages;
    last.offset = static_cast<LONG>(rec.pages->used);
  }
  // The bytes must follow the page's own directly, and the page must stay within its 32-bit length.
  if (last.store != rec.pages || static_cast<uint64_t>(last.offset) + static_cast<uint64_t>(last.length) != rec.pages->used)
    return;
  DWORD pending = rec.current->used;
  if (uint64_t{static_cast<DWORD>(last.length)} + pending > 0x7FFFFFFF) return;
  if (!CopyPageStoreRange(rec.current, 0, rec.pages, rec.pages->used, pending)) {
    rec.failed = true;
    return;
  }
  last.length += static_cast<LONG>(pending);
  ResetPageStore(rec.current, TRUE);
}

void ReplayTabDefinitions(RenderPDEV *pdev, uint8_t bits, ReplayTabStreams *streams) {
  XLWriterState &xl = JobOf(pdev).xl;
  if (bits & streams->defined & kDefinesTabProc) XLRemoveStream(xl, kTabProcStream);
  if (bits & streams->defined & kDefinesTabProcPost) XLRemoveStream(xl, kTabProcPostStream);
  streams->defined |= bits;
  streams->in_set |= bits;
}

namespace {

bool Ready(const ReplayTabStreams &s, uint8_t bit) { return (s.defined & s.in_set & bit) != 0 && TabStreamsRun(); }

void Ran(ReplayTabStreams *s, uint8_t bit) {
  s->defined &= static_cast<uint8_t>(~bit);
  s->in_set &= static_cast<uint8_t>(~bit);
}

}  // namespace

void ReplayTabProc(RenderPDEV *pdev, BYTE tab_mark, ReplayTabStreams *streams) {
  if (tab_mark != 1 || !Ready(*streams, kDefinesTabProc)) return;
  DropFonts(pdev);
  XLWriterState &xl = JobOf(pdev).xl;
  XLExecStream(xl, kTabProcStream);
  XLRemoveStream(xl, kTabProcStream);
  Ran(streams, kDefinesTabProc);
}

void ReplayTabProcPost(RenderPDEV *pdev, BYTE tab_mark, int sheet_orientation, ReplayTabStreams *streams) {
  if (tab_mark != 0 || !Ready(*streams, kDefinesTabProcPost) || TabsOf(pdev).open != TabWork::kNone) return;
  NotePageSettings(pdev, sheet_orientation == 2 ? 2 : 1);
  TabProcPostPage(pdev);
  Ran(streams, kDefinesTabProcPost);
}

bool TabStreamsRun() {
  const ModelInfo *model = TabModel();
  return model != nullptr && (model->PPS_TabPaperSetting == 0 || model->PPS_TabPaperSetting == 1);
}

void TabPagesAtPageStart(RenderPDEV *pdev) {
  FinishTabWork(pdev);
  if (pdev->bRecording) return;
  if (TabStreamsRun()) EmitCapturedTabPage(pdev);
  NotePageSettings(pdev, TabBlock(pdev).nOrientation);
}

void TabPagesAtPageEnd(RenderPDEV *pdev) {
  FinishTabWork(pdev);
  if (!pdev->bRecording && TabStreamsRun()) WriteTabProc(pdev);
}

void TabPagesAtJobEnd(RenderPDEV *pdev) {
  FinishTabWork(pdev);
  if (!pdev->bRecording && JobOf(pdev).recording.pages == nullptr && TabStreamsRun()) WriteTabProcPost(pdev);
  TabsOf(pdev).streams.clear();  // they end with the job's session
}

void FinishTabWork(RenderPDEV *pdev) {
  switch (TabsOf(pdev).open) {
    case TabWork::kNone: return;
    case TabWork::kStream: {
      bool failed = false;
      FreePageStore(PutDestinationBack(pdev, &failed));
      WriteStreamBytes(JobOf(pdev).xl, XLBytes().op(xl::kPopGS));
      ForgetCachedGraphics(pdev);
      return;
    }
    case TabWork::kTabPage:
    case TabWork::kCapturedTabPage: EndTabPage(pdev); return;
  }
}

void CarryOverTabPages(RenderPDEV *from, RenderPDEV *to) {
  TabPageState &a = TabsOf(from), &b = TabsOf(to);
  FinishTabWork(from);
  FinishTabWork(to);
  b.tab_page = a.tab_page;
  b.proc_pending = a.proc_pending;
  b.proc_defined = a.proc_defined;
  b.post_defined = a.post_defined;
  b.captured_pending = a.captured_pending;
  if (b.captured_tab != nullptr) FreePageStore(b.captured_tab);
  b.captured_tab = std::exchange(a.captured_tab, nullptr);
  b.streams = a.streams;
  b.page_noted = a.page_noted;
  b.last_source = a.last_source;
  b.last_media = a.last_media;
  b.last_orientation = a.last_orientation;
  b.last_duplex = a.last_duplex;
}

}  // namespace qv::render

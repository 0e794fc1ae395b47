// Captured streams and tab pages. An application may capture what it draws into a named PCL XL stream, have
// the stream "TABPROC" run at the end of a page or "TABPROCPOST" on a page of its own after one, and draw a
// tab page (index-tab paper) either straight into the job or captured for the next page start. While a
// stream or tab page is captured, the stream writers' bytes go into a memory page store of its own; the
// destination they had is put back when it ends, so a recorded page goes on unaffected.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page_store.h"
#include "record/page_recording.h"
#include "xl_sink.h"
#include "xl_state.h"

namespace qv::render {

struct RenderPDEV;

inline constexpr char kTabProcStream[] = "TABPROC";
inline constexpr char kTabProcPostStream[] = "TABPROCPOST";
inline constexpr size_t kMaxStreamName = 255;

// What is open: at most one capture or tab page at a time.
enum class TabWork : uint8_t { kNone, kStream, kTabPage, kCapturedTabPage };

struct TabPageState {
  TabPageState() = default;
  TabPageState(const TabPageState &) = delete;
  TabPageState &operator=(const TabPageState &) = delete;
  ~TabPageState();

  DWORD tab_page = 0;  // set while a tab page or the TABPROCPOST page is written: the clip is left alone
  DWORD proc_pending = 0, proc_defined = 0, post_defined = 0, captured_pending = 0;

  TabWork open = TabWork::kNone;
  PageStore *capture = nullptr;  // where drawing goes while a stream or tab page is captured
  PageStoreSink capture_sink;
  ByteSink *saved_sink = nullptr;  // the destination set aside
  DWORD saved_recording = 0;
  uint32_t saved_side = 0, saved_side_total = 0;
  LONG saved_record_side = 0;
  PageStore *captured_tab = nullptr;  // a captured tab page waiting for the next page begun without recording
  // The streams this job's session has had defined by a capture: a tab stream runs only when it is one, since
  // executing a stream the printer does not have ends the job with an error.
  std::vector<std::string> streams;

  // The settings the last page was begun with, for the TABPROCPOST page.
  bool page_noted = false;
  SHORT last_source = 0, last_media = 0;
  BYTE last_orientation = 1, last_duplex = 1;
};

// Bytes of a page store range copied to the stream writers' destination in 64 KB pieces; false when the
// store cannot be read.
bool CopyRecordBytes(XLWriterState &xl, const PageRecord &record);
// The record's bytes defined as the named stream, behind the embedded stream header.
bool DefineRecordStream(XLWriterState &xl, const PageRecord &record, std::string_view name);

// Escape 0x30004: false (nothing written) while something is open or without memory for the store.
bool BeginStreamCapture(RenderPDEV *pdev);
// Escape 0x30005: false unless a capture is open and `name` is a name of 1 to 255 characters.
bool EndStreamCapture(RenderPDEV *pdev, std::string_view name);
// Escapes 0x30012 and 0x30013.
bool BeginTabPage(RenderPDEV *pdev);
bool EndTabPage(RenderPDEV *pdev);
// "TABPROC" at a page's end, when pending and defined.
void WriteTabProc(RenderPDEV *pdev);
// The "TABPROCPOST" page, when defined; false when something is open.
bool WriteTabProcPost(RenderPDEV *pdev);
// Escape 0x3000e: what the current page store holds goes on the end of the last stored page.
void AppendPendingToLastPage(RenderPDEV *pdev);

// Replay. A stored page remembers which tab streams its bytes define. The replay keeps those the sheets sent
// so far have defined and not yet removed (the printer's), and those the current set defined: a tab stream
// runs only after its definition in the same set, so every set prints alike, and bytes that define one again
// are preceded by its RemoveStream (a name is defined once at a time).
enum TabStreamBits : uint8_t { kDefinesTabProc = 1, kDefinesTabProcPost = 2 };
struct ReplayTabStreams {
  uint8_t defined = 0, in_set = 0;
};
void ReplayTabDefinitions(RenderPDEV *pdev, uint8_t bits, ReplayTabStreams *streams);
// Before a sheet's end whose first page has tab mark 1: "TABPROC", when defined.
void ReplayTabProc(RenderPDEV *pdev, BYTE tab_mark, ReplayTabStreams *streams);
// After a sheet's end whose first page has tab mark 0: the "TABPROCPOST" page, when defined, begun with the
// working settings (the sheet's) in the sheet's orientation.
void ReplayTabProcPost(RenderPDEV *pdev, BYTE tab_mark, int sheet_orientation, ReplayTabStreams *streams);

// Whether the model lets the render core run the tab streams (tab-paper setting kinds 0 and 1).
bool TabStreamsRun();
// The job's framing: whatever the application left open is closed first, so pages and graphics states stay
// balanced; a page begun without recording gets the captured tab page before it and, at its end, TABPROC.
void TabPagesAtPageStart(RenderPDEV *pdev);
void TabPagesAtPageEnd(RenderPDEV *pdev);
void TabPagesAtJobEnd(RenderPDEV *pdev);
// Closes what is open, writing what keeps the stream whole (a capture's PopGS, a tab page's EndPage).
void FinishTabWork(RenderPDEV *pdev);
// A device-record reset: the flags and the captured tab page go on with the new record.
void CarryOverTabPages(RenderPDEV *from, RenderPDEV *to);

}  // namespace qv::render

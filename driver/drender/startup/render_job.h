// The job's C++ state behind a device record: the output buffer to the spooler and the stream writers.
#pragma once

#include "render_pdev.h"
#include "spooler_output.h"
#include "xl_state.h"

namespace qv::render {

struct RenderJob {
  SpoolerOutput out;
  SpoolerSink sink{out};
  XLWriterState xl;
};

// The job state of a checked record (created with the record).
inline RenderJob &JobOf(RenderPDEV *pdev) { return *pdev->pJob; }

// Every stream byte of the framing goes here; false once a write to the spooler failed.
bool WriteJobBytes(RenderPDEV *pdev, const void *bytes, DWORD count);
bool FlushJobOutput(RenderPDEV *pdev);
// The record's copy of the output state bits follows the buffer's.
void SyncOutputState(RenderPDEV *pdev);

}  // namespace qv::render

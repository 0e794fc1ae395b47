// The job's C++ state behind a device record: the output buffer to the spooler and the stream writers.
#pragma once

#include "draw/draw_state.h"
#include "escape/escape_state.h"
#include "image/image_output.h"
#include "record/page_recording.h"
#include "render_pdev.h"
#include "spooler_output.h"
#include "text/text_output.h"
#include "xl_state.h"

namespace qv::render {

struct RenderJob {
  SpoolerOutput out;
  SpoolerSink sink{out};
  XLWriterState xl;
  DrawState draw;
  TextJobState text;
  JpegLibrary jpeg;  // loaded at the job's first JPEG image
  RecordingState recording;
  EscapeJobState escapes;  // what the private escapes keep for the job
};

// The job state of a checked record (created with the record).
inline RenderJob &JobOf(RenderPDEV *pdev) { return *pdev->pJob; }

// Bytes of the job that do not come through the stream writers' sink (the PJL header and trailer); false
// once a write to the spooler failed.
bool WriteJobBytes(RenderPDEV *pdev, const void *bytes, DWORD count);
// Sends what waits in the output buffer; false once a write to the spooler failed.
bool FlushJobOutput(RenderPDEV *pdev);
// The record's copy of the output state bits follows the buffer's.
void SyncOutputState(RenderPDEV *pdev);

}  // namespace qv::render

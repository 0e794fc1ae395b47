// The job's C++ state behind a device record: the output buffer to the spooler and the stream writers.
#pragma once

#include "pjl/command_texts.h"
#include "pjl/pjl_placeholders.h"
#include "render_pdev.h"
#include "spooler_output.h"
#include "xl_state.h"

namespace qv::render {

struct RenderJob {
  SpoolerOutput out;
  SpoolerSink sink{out};
  XLWriterState xl;
  ModelCommandTables commands;  // the model's command lists, loaded at enable
  PjlJob pjl;                   // what the job header used, read again by the trailer
};

// The job state of a checked record (created with the record).
inline RenderJob &JobOf(RenderPDEV *pdev) { return *pdev->pJob; }

// The stream writers append to the output buffer through `sink`; this sends what waits. False once a write
// to the spooler failed.
bool FlushJobOutput(RenderPDEV *pdev);
// The record's copy of the output state bits follows the buffer's.
void SyncOutputState(RenderPDEV *pdev);

}  // namespace qv::render

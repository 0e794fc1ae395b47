// Job and page framing: the PCL XL session around the pages and the per-job state of the device record.
#pragma once

#include "render_pdev.h"

namespace qv::render {

enum JobStateMode { kJobStateEnable = 1, kJobStateDisable = 2, kJobStateSurfaceOn = 5, kJobStateSurfaceOff = 6 };

bool UpdateJobState(RenderPDEV *pdev, JobStateMode mode);

void BeginRenderJob(RenderPDEV *pdev);
void BeginRenderPage(RenderPDEV *pdev);
void EndRenderPage(RenderPDEV *pdev);
void EndRenderJob(RenderPDEV *pdev);
void ResetGraphicsState(RenderPDEV *pdev);

// Whether the job's pages would be recorded for re-layout (blank-page removal, covers, driver copies, ...).
bool JobNeedsRecording(RenderPDEV *pdev);

}  // namespace qv::render

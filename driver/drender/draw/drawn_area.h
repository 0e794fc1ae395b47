// The drawn-area record of the blank-page check: the rectangles of everything visible drawn on a page, and
// the share of the page they cover.
#pragma once

#include <windows.h>

#include <vector>

#include "render_pdev.h"

namespace qv::render {

// The check is on and no overlay form is being made, and the job is not spooled as EMF.
bool DrawnAreaRecordingOn(const RenderPDEV *pdev);
// Appends one rectangle; FALSE when recording is off, no rectangle is given or memory runs out.
BOOL AddDrawnRect(RenderPDEV *pdev, const RECTL *rect);
// The share of a width x height page the rectangles cover, each counted within the page and overlaps once;
// 0 for a page without area.
float DrawnFraction(const std::vector<RECTL> &rects, LONG width, LONG height);
// At the page's end: measures the page into the job's last fraction and empties the list.
BOOL MeasurePageDrawnFraction(RenderPDEV *pdev);
// Whether a page of this covered share is reported blank at a threshold of blank area in percent.
bool PageCountsAsBlank(float fraction, int threshold_percent);

}  // namespace qv::render

// The band split of the page and the fill patterns of the pattern tables.
#pragma once

#include "render_pdev.h"

namespace qv::render {

// The bands for n bands along the band order's direction (at most 128); sets the surface size of one band.
DWORD ComputeBands(RenderPDEV *pdev, LONG n);
// 32 bytes: the eight pattern rows of grey level `grey` in both bytes of a word, twice.
void BuildDitherPattern(BYTE grey, const BYTE *matrix, BYTE *pattern);

}  // namespace qv::render

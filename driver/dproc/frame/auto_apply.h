// The 2012 library's pages apply a settings import once: the import marks the stored private block, and the
// first hooked page of the next sheet the PostScript UI plug-in opens clears the mark and presses OK for the
// user, on a sheet too small to be seen.
#pragma once

#include <windows.h>

#include <cstdint>

#include "sheet_context.h"

// The mark: the 32-bit word at offset 44 of the block (the PDL name "PS" leaves it zero); no settings-document key.
inline constexpr size_t kAutoApplyMarkerAt = 44;
uint32_t AutoApplyMarker(const OEMDEV &block);
void SetAutoApplyMarker(OEMDEV &block, uint32_t value);

// At a page's WM_INITDIALOG: on a sheet of the plug-in's page records (kind byte 1) whose block carries the mark,
// clears it, brings the host's items in line, marks the page changed, shrinks the sheet to 1 x 1 at the screen's
// corner and posts the press of OK. Any other sheet, or no mark: nothing.
void AutoApplyPropertySheetOnce(HWND page, WPARAM wParam, const SheetContext *ctx);

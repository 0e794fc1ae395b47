// Draws one page of the page file on a device context with GDI calls, in device pixels worked out from the
// device's resolution and the printable area's offset on the paper.
#pragma once

#include "page_file.h"
#include "result.h"
#include "windows.h"

namespace qvprint {

Result<bool> draw_page(HDC dc, const Page &page);

}  // namespace qvprint

// What the common controls share: notifications to the parent, text measured in the control's font, and texts
// handed back into callers' buffers.
#pragma once

#include <string>
#include <string_view>

#include "user/paint.h"
#include "win/commctrl.h"

namespace qv::comctl {

// Fills the header and sends WM_NOTIFY to the control's parent; the parent's answer.
LRESULT notify_parent(HWND control, NMHDR *hdr, UINT code);
// The width in pixels of `text` in `font` (the default GUI font when null).
int text_width(HFONT font, std::u16string_view text);
// The height of a line of `font`.
int line_height(HFONT font);
// Copies `text` into a caller's buffer of `cch` characters, cut to fit and terminated; the characters copied.
int copy_text(std::u16string_view text, LPWSTR out, int cch);

using qv::user::paint_message;

}  // namespace qv::comctl

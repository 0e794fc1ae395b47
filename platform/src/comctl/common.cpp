// Helpers shared by the common controls.
#include "comctl/common.h"

#include <algorithm>

#include <windows.h>

namespace qv::comctl {

// Gives the controls one way to report to a parent and to measure and hand back text.
// notify_parent fills the caller's NMHDR in place, so it can be the head of a larger notification
// struct whose other fields the caller reads again afterwards. The measuring functions borrow a
// memory DC for the length of one call.
LRESULT notify_parent(HWND control, NMHDR *hdr, UINT code) {
  hdr->hwndFrom = control;
  hdr->idFrom = UINT_PTR(GetDlgCtrlID(control));
  hdr->code = code;
  return SendMessageW(GetParent(control), WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

namespace {
// A memory DC with the font selected, undone on leaving.
struct FontDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old;
  explicit FontDC(HFONT font)
      : old(SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT))) {}
  ~FontDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};
}  // namespace

int text_width(HFONT font, std::u16string_view text) {
  if (text.empty()) return 0;
  FontDC f(font);
  SIZE size{};
  GetTextExtentPoint32W(f.dc, text.data(), int(text.size()), &size);
  return size.cx;
}

int line_height(HFONT font) {
  FontDC f(font);
  TEXTMETRICW tm{};
  GetTextMetricsW(f.dc, &tm);
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

int copy_text(std::u16string_view text, LPWSTR out, int cch) {
  if (!out || cch <= 0) return 0;
  // One place is kept for the terminator: with cch 5, an 8-character text gives 4 characters and a
  // return of 4.
  size_t n = std::min(text.size(), size_t(cch - 1));
  text.copy(out, n);
  out[n] = 0;
  return int(n);
}

}  // namespace qv::comctl

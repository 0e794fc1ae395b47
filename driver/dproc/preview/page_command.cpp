// The shared part of every page procedure: the view toggle and its caption, the printer-information button,
// and the scrolling of the preview control.
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "dialog_functions.h"
#include "display_strings.h"
#include "model_texts.h"
#include "preview_internal.h"

namespace {

// While this is null, captions come from the model's own commonButtons table.
const DisplayStringRow *g_commonStrings = nullptr;
// Optional hook; while it is null, CopyServerStampItems does nothing.
ServerStampItemsFn g_serverStampItems = nullptr;

PreviewUiState *PreviewState(const SheetContext *ctx) {
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  return ui ? &ui->preview : nullptr;
}

// A null dialog or control matches any entry, and the first match wins. The stored count is
// clamped to 0..kPreviewSubclassMax before it bounds the loop.
PreviewSubclassEntry *FindEntry(PreviewUiState *state, HWND dialog, HWND control) {
  if (!state) return nullptr;
  const LONG count = state->nSubclassed;  // a packed field: read by value
  const LONG n = count < 0 ? 0 : std::min<LONG>(count, kPreviewSubclassMax);
  for (LONG i = 0; i < n; ++i) {
    PreviewSubclassEntry &e = state->subclassed[i];
    if ((!dialog || e.dialog == dialog) && (!control || e.control == control)) return &e;
  }
  return nullptr;
}

// Works out the new position from the bar's current state. With range 0 to 500, page 200 and
// position 295, a line down gives 305, which is clamped to 300.
void OnScroll(HWND control, int bar, WPARAM wParam) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(control, bar, &si)) return;
  const int largest = si.nMax - static_cast<int>(si.nPage);
  int pos = si.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= 10; break;
    case SB_LINEDOWN: pos += 10; break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBPOSITION:
    // The thumb position arrives in 16 bits; the cast keeps its sign.
    case SB_THUMBTRACK: pos = static_cast<short>(HIWORD(wParam)); break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = largest; break;
    default: break;
  }
  // When the page is larger than the range, largest falls below nMin, and the outer max then
  // settles on nMin.
  pos = std::max(si.nMin, std::min(pos, largest));
  if (pos < si.nMin) pos = si.nMin;
  // An unchanged position is not set again: nothing moves and nothing is repainted.
  if (pos == si.nPos) return;
  // Only the position is written back, leaving range and page as they were.
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(control, bar, &si, TRUE);
  InvalidateRect(control, nullptr, FALSE);
}

}  // namespace

// Keeps the pointer, not a copy, so the rows must outlive their use by the pages.
void SetCommonDisplayStrings(const DisplayStringRow *rows) { g_commonStrings = rows; }

void SetServerStampItems(ServerStampItemsFn fn) { g_serverStampItems = fn; }

void CopyServerStampItems(HWND window, const SheetContext *ctx) {
  if (g_serverStampItems) g_serverStampItems(window, ctx);
}

bool PrinterPageUrl(const char *address, WCHAR *url, int capacity) {
  if (!address || !url || capacity <= 0) return false;
  url[0] = 0;
  // The length limit also stops the read when the buffer has no terminator.
  std::string host(address, strnlen(address, kPrinterHostChars - 1));
  if (host.empty()) return false;
  if (host.find_first_of(":%") != std::string::npos) {
    // An IPv6 literal; its zone index (digits or an interface name) is dropped, anything else after the '%'
    // opens nothing.
    const std::size_t zone = host.find('%');
    if (zone != std::string::npos) {
      const std::string index = host.substr(zone + 1);
      if (index.empty() || !std::all_of(index.begin(), index.end(), [](unsigned char c) { return std::isalnum(c); }))
        return false;
      host.resize(zone);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    // Brackets keep the colons of the address from being read as a port separator.
    host = "[" + host + "]";
  } else if (host.find_first_not_of("0123456789.") == std::string::npos) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) != 1) return false;
  } else {
    // A host name: dot-separated labels of letters, digits and inner hyphens; anything that could end the
    // authority or change what the shell opens ('/', '@', '?', '#', quotes, blanks, controls) opens nothing.
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = host.find('.', start);
      const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      // An empty label covers a leading, trailing or doubled dot, so "printer." is refused too.
      if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
      for (unsigned char c : label)
        if (!std::isalnum(c) && c != '-') return false;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
  }
  const std::string full = "http://" + host + "/";
  if (static_cast<int>(full.size()) >= capacity) return false;
  for (std::size_t i = 0; i < full.size(); ++i) url[i] = static_cast<WCHAR>(full[i]);
  url[full.size()] = 0;
  return true;
}

// Maps a page to the one of three control ids its preview uses. An unlisted page or a null dialog
// gives null, and SubclassPreviewScroll then does nothing.
HWND GetPreviewScrollWindow(int pageId, HWND dialog) {
  static constexpr int k1235[] = {100, 101, 104, 109, 110, 112, 113, 161, 171, 187, 190, 200, 201, 202, 203, 204, 206, 2288};
  static constexpr int k1104[] = {102, 107, 156, 157, 207, 208};
  static constexpr int k1236[] = {105, 196, 205, 2531};
  int control = 0;
  for (int id : k1235) if (id == pageId) control = 1235;
  for (int id : k1104) if (id == pageId) control = 1104;
  for (int id : k1236) if (id == pageId) control = 1236;
  return control && dialog ? GetDlgItem(dialog, control) : nullptr;
}

namespace {

// The first row of the page-independent table for the control and key gives the control its text.
void SetCommonButtonText(HWND dialog, int control, const char *key) {
  const DisplayStringRow *rows = g_commonStrings ? g_commonStrings : GetModelTexts().commonButtons;
  for (const DisplayStringRow *r = rows; r && !EndsDisplayStringTable(*r); ++r) {
    // Only the first control id of a row is compared.
    if (r->anControlId[0] != control || std::strcmp(r->szKey, key) != 0) continue;
    // An empty text leaves the control's present caption, and the search still ends at this row.
    if (r->szText[0]) SetDlgItemTextW(dialog, control, r->szText);
    return;
  }
}

}  // namespace

// The caption names the view a click leads to, not the current one. From the printer view, pages
// 105, 196 and 2531 lead to the quality view and the others to the paper view.
void SetViewToggleCaption(int pageId, HWND dialog, LONG printerView) {
  const char *key = !printerView ? "ViewPrinter" : (pageId == 105 || pageId == 196 || pageId == 2531) ? "ViewQuality" : "ViewPaper";
  SetCommonButtonText(dialog, kIdViewToggle, key);
}

void EnablePrinterInfoButton(HWND dialog, const SheetContext *ctx) {
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  HWND button = dialog ? GetDlgItem(dialog, kIdPrinterInfo) : nullptr;
  // Enabled only while a host is stored, because the button's command builds its address from it.
  if (button) EnableVisibleControl(button, ui && ui->szPrinterHost[0]);
}

// Routes the preview control's messages through PreviewScrollWndProc and records the previous
// procedure for forwarding. With a full table the control keeps its own procedure, and
// ResetPreviewScroll then finds no entry for it.
void SubclassPreviewScroll(int pageId, HWND dialog, const SheetContext *ctx) {
  PreviewUiState *state = PreviewState(ctx);
  HWND control = GetPreviewScrollWindow(pageId, dialog);
  if (!state || !control || state->nSubclassed < 0 || state->nSubclassed >= kPreviewSubclassMax) return;
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PreviewScrollWndProc)));
  state->subclassed[state->nSubclassed++] = {dialog, control, previous};
}

// Finds the control through its subclass entry, so it has no effect before SubclassPreviewScroll
// has run. Range, page and position all become 0, and the disabled control takes no mouse or
// keyboard input until it is enabled again.
void ResetPreviewScroll(int, HWND dialog, ULONG_PTR, const SheetContext *ctx) {
  PreviewSubclassEntry *e = FindEntry(PreviewState(ctx), dialog, nullptr);
  if (!e || !e->control) return;
  for (int bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    SetScrollInfo(e->control, bar, &si, TRUE);
  }
  EnableWindow(e->control, FALSE);
}

// Handles scroll messages itself and passes the rest to the procedure recorded for this window.
// The entry is looked up through the parent dialog's context; without one, default handling
// applies.
LRESULT CALLBACK PreviewScrollWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(window);
  PreviewSubclassEntry *e = FindEntry(PreviewState(GetSheetContext(dialog)), nullptr, window);
  if (!e || !e->previous) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    OnScroll(window, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
    return 0;
  }
  // CallWindowProcW is required because the stored value may be a system handle rather than a
  // callable address.
  return CallWindowProcW(e->previous, window, message, wParam, lParam);
}

// Returns 0 in every case, so the result does not tell the caller whether a message was handled.
LRESULT HandleCommonPageCommand(int pageId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // During WM_INITDIALOG the context is taken from lParam; for other messages it is looked up from
  // the dialog.
  const SheetContext *ctx =
      message == WM_INITDIALOG ? reinterpret_cast<const SheetContext *>(lParam) : GetSheetContext(dialog);
  PreviewUiState *state = PreviewState(ctx);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != 0 || !state) break;
      if (LOWORD(wParam) == kIdViewToggle) {
        // Flipped first, because the caption below is chosen from the new value. The scroll reset
        // drops the range that belonged to the view being left.
        state->bPrinterView = !state->bPrinterView;
        ResetPreviewScroll(pageId, dialog, 0, ctx);
        SetViewToggleCaption(pageId, dialog, state->bPrinterView);
        InvalidateRect(dialog, nullptr, FALSE);
        // The pane is a child window: the dialog's invalidation does not repaint it.
        for (int id : {1235, 1236, 1104})
          if (HWND pane = GetDlgItem(dialog, id)) InvalidateRect(pane, nullptr, FALSE);
      } else if (LOWORD(wParam) == kIdPrinterInfo) {
        WCHAR url[96];
        // The UI state cannot be null here, since state was obtained from it.
        if (PrinterPageUrl(GetSheetUiState(ctx)->szPrinterHost, url, 96)) OpenWithShell(dialog, url);
      }
      break;
    case WM_NOTIFY:
      // The view flag belongs to the sheet, not the page, so another page may have flipped it; the
      // caption is brought up to date on each activation.
      if (lParam && reinterpret_cast<const NMHDR *>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE) && state) {
        ResetPreviewScroll(pageId, dialog, 0, ctx);
        SetViewToggleCaption(pageId, dialog, state->bPrinterView);
      }
      break;
    case WM_INITDIALOG:
      if (!ctx) break;
      // Must precede the reset, which finds the control through the entry made here.
      SubclassPreviewScroll(pageId, dialog, ctx);
      ResetPreviewScroll(pageId, dialog, 0, ctx);
      // The toggle names the view a click shows from the start, not the template's text until the first
      // activation.
      if (state) SetViewToggleCaption(pageId, dialog, state->bPrinterView);
      if (GetDlgItem(dialog, kIdPrinterInfo)) SetCommonButtonText(dialog, kIdPrinterInfo, "PrinterInfoBT");
      // The host is fetched once per sheet, by the first page to initialise. The flag is set
      // whatever the fetch yields, so later pages do not repeat it.
      if (SheetUiState *ui = GetSheetUiState(ctx); ui && !ui->bPrinterHostFetched) {
        RefreshPrinterHost(0, ctx);
        ui->bPrinterHostFetched = 1;
      }
      if (const ModelInfo *m = preview::Model(); m && m->HeaderFooterNumber_HeaderFooter)
        CopyServerStampItems(dialog, ctx);
      break;
    default:
      break;
  }
  return 0;
}

/*
 * Keeps the process-wide tables for stop icons and hint lines, and passes drawing on to callbacks
 * set from outside. BuildStopIconTable has to run first: before it the icon table is null and the
 * hint rows carry no dialog ids. Row pointers lead straight into the tables, so rebuilding or
 * freeing the icons makes earlier ones stale. The text helpers change the caller's buffer in
 * place.
 */
#include "constraint_hints.h"

#include <cstring>
#include <vector>

#include "control_table.h"

namespace {

std::vector<StopIconRow> g_icons;
// The dialogs that show hint lines.
constexpr LONG kHintDialogs[kHintListRows] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 100, 101, 109, 112, 104,
                                              105, 161, 102, 107, 131, 2171, 163, 127, 158, 160, 159, 115, 168, 187};
HintListRow g_hints[kHintListRows];
StopIconPainter g_painter = nullptr;
SummaryPanelRefresher g_refresher = nullptr;

// A result equal to max means no terminator was found, which AppendHintLine treats as a full
// buffer.
size_t Length(const WCHAR *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace

void BuildStopIconTable() {
  FreeStopIconTable();
  for (const ControlTableRow &r : ControlTable()) {
    // Id 0 is skipped because it would end the table early, and controls that share an icon share
    // one row.
    if (!r.nIconControl || FindStopIconRow(r.nIconControl)) continue;
    g_icons.push_back({});
    g_icons.back().nIconControl = r.nIconControl;
  }
  for (LONG id : StopIconCheckIds()) {  // icons only the hand-written checks explain
    if (FindStopIconRow(id)) continue;
    g_icons.push_back({});
    g_icons.back().nIconControl = id;
  }
  g_icons.push_back({});  // the end row
  for (DWORD i = 0; i < kHintListRows; ++i) g_hints[i] = {kHintDialogs[i], 0, {}, 0};
}

void FreeStopIconTable() {
  // A window belongs to the thread that made it: one of another thread's pages is left to that thread.
  for (StopIconRow &r : g_icons)
    if (r.hTooltip && IsWindow(r.hTooltip) && GetWindowThreadProcessId(r.hTooltip, nullptr) == GetCurrentThreadId())
      DestroyWindow(r.hTooltip);
  g_icons.clear();
}

StopIconRow *StopIconTable() { return g_icons.empty() ? nullptr : g_icons.data(); }

StopIconRow *FindStopIconRow(LONG iconControl) {
  for (StopIconRow &r : g_icons)
    if (r.nIconControl && r.nIconControl == iconControl) return &r;
  return nullptr;
}

HintListRow *HintListTable() { return g_hints; }

HintListRow *FindHintList(LONG dialogId) {
  for (HintListRow &r : g_hints)
    if (r.nDialogId == dialogId) return &r;
  return nullptr;
}

void AppendHintLine(WCHAR *text, DWORD capacity, const WCHAR *line) {
  if (!text || !capacity || !line) return;
  size_t n = Length(text, capacity);
  if (n >= capacity) return;
  // With capacity 6, appending "xyz" to "ab" gives "ab", CR, LF and "x": one place is kept for the
  // terminator.
  if (n) {
    for (WCHAR c : {u'\r', u'\n'})
      if (n + 1 < capacity) text[n++] = c;
  }
  for (size_t i = 0; line[i] && n + 1 < capacity; ++i) text[n++] = line[i];
  text[n] = 0;
}

void ExpandNewlineEscapes(WCHAR *text) {
  if (!text) return;
  // Two characters replace two, so the text keeps its length and nothing has to move.
  for (size_t i = 0; text[i] && text[i + 1]; ++i)
    if (text[i] == u'\\' && text[i + 1] == u'n') text[i] = u' ', text[i + 1] = u'\n';
}

void SetStopIconPainter(StopIconPainter painter) { g_painter = painter; }

void DrawStopInfoIcon(HWND dialog, LONG iconControl, const void *drawData, StopIconRow *table) {
  (void)table;
  if (g_painter) {
    g_painter(dialog, iconControl, drawData);
    return;
  }
  if (HWND icon = GetDlgItem(dialog, iconControl)) InvalidateRect(icon, nullptr, TRUE);
}

void SetSummaryPanelRefresher(SummaryPanelRefresher refresher) { g_refresher = refresher; }

void RefreshSummaryPanel(HWND dialog, const void *sheetContext) {
  // The refresher runs before the invalidation so that the repaint shows the new values.
  if (g_refresher) g_refresher(dialog, sheetContext);
  if (dialog) InvalidateRect(dialog, nullptr, FALSE);
}

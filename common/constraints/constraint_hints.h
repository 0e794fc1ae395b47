// What the constraint pass fills for the pages: the stop-icon table (one row per stop-icon button of the
// control table), the hint lists per dialog, the fixed-settings list a sheet keeps, and the text helpers.
#pragma once

#include <windows.h>

#include <vector>

constexpr DWORD kStopIconTipChars = 4096;
constexpr DWORD kHintIdsMax = 100;
constexpr DWORD kHintListRows = 28;
constexpr DWORD kChangeTextChars = 1024;

struct StopIconRow {
  LONG nIconControl;  // 0 ends the table
  LONG bPending;      // draw the stop icon
  LONG nHeaderFlags;  // bit 0: the tooltip header line is in the text
  WCHAR szTip[kStopIconTipChars];
  HWND hTooltip;      // the page's tooltip window for the icon, when it made one
};

struct HintListRow {
  LONG nDialogId;
  LONG bActive;
  LONG anIds[kHintIdsMax];
  LONG nCount;
};

// The fixed settings of a sheet: features the administrator fixed to a value. Kept in the packed UI state.
#pragma pack(push, 1)
struct FixedSetting {
  char szFeature[32];
  char szValue[32];
};
constexpr DWORD kFixedSettingsMax = 16;
struct FixedSettingsList {
  LONG nCount;
  FixedSetting aItems[kFixedSettingsMax];
};
#pragma pack(pop)
static_assert(sizeof(FixedSettingsList) == 1028);

StopIconRow *StopIconTable();
StopIconRow *FindStopIconRow(LONG iconControl);
HintListRow *HintListTable();
HintListRow *FindHintList(LONG dialogId);
void BuildStopIconTable();  // from the control table's icon controls and those of the hand-written checks
// The icon ids the hand-written checks explain.
std::vector<LONG> StopIconCheckIds();
void FreeStopIconTable();   // destroys the rows' tooltip windows

// Appends CR LF (when the text is not empty) and the line, bounded by the capacity in characters.
void AppendHintLine(WCHAR *text, DWORD capacity, const WCHAR *line);
// "\n" escapes become a blank and a line feed, in place.
void ExpandNewlineEscapes(WCHAR *text);
// Places and draws (or shrinks) one icon after a pass through the painter the page frame set; without one the
// icon is only invalidated, so its own WM_DRAWITEM decides.
void DrawStopInfoIcon(HWND dialog, LONG iconControl, const void *drawData, StopIconRow *table);
using StopIconPainter = void (*)(HWND dialog, LONG iconControl, const void *drawData);
void SetStopIconPainter(StopIconPainter painter);
// After a pass on a plug-in host's sheet the host's own common items (paper, orientation, copies, duplex...)
// follow the working block: through the refresher the settings library sets (the pages that know those items
// sit above this library); then the dialog is redrawn.
void RefreshSummaryPanel(HWND dialog, const void *sheetContext);
using SummaryPanelRefresher = void (*)(HWND dialog, const void *sheetContext);
void SetSummaryPanelRefresher(SummaryPanelRefresher refresher);

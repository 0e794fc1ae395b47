// The texts of the document sheet's tabs and their tooltips: filled from the model at start-up, given to the
// sheet's tab control by the first page that initialises.
#pragma once

#include <windows.h>

#include "vmd_file.h"

struct PageTabTextRow {
  char szSection[32];
  char szKey[32];
  WCHAR szTabText[48];
  char szTooltipSection[32];
  WCHAR szTooltip[512];
};

constexpr int kPageTabRows = 9;
// The rows and an empty end row.
PageTabTextRow *PageTabTextTable();
// The tab texts (the key's text in the row's section) and the tooltips (every item of the tooltip section,
// "\n" as CR LF, joined by CR LF, at most 511 characters). A missing section leaves the row's text empty.
void LoadPageTabTexts(VmdFile *file);
void ClearPageTabTexts();
// Gives the sheet's tab control a tooltip window with one tool per tab whose text has a row; nothing when
// the tab control already has tooltips (another page of the sheet made them).
void InitSheetTabTooltips(HWND page);
void AddTabTooltips(HWND tabControl);

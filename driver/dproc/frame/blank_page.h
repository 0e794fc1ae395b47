// The question at the end of a print job when pages look blank: print them (IDYES) or not (IDNO).
#pragma once

#include <windows.h>

#include "oemdev.h"
#include "vmd_file.h"

// What the UI driver hands over; every pointer may be null.
struct BlankPageQuestion {
  OEMDEV *block;  // the job's private block, whose nChkBlankRatio the text names
  HANDLE *printer;
  const WCHAR *pages;  // the blank pages' numbers, separated by commas
};

// The dialog's texts (section Pop_ChkBlankRatio) and the Other page's label of the blank-page check, read at
// start-up; without them the template's texts stay. Without `questionTexts` (the 2012 build) the dialog keeps
// its built-in texts.
void LoadBlankPageTexts(VmdFile *file, bool questionTexts = true);
INT_PTR CALLBACK ChkBlankRatioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" QV_EXPORT INT_PTR WINAPI Popup_ChkBlankRatioDlg(BlankPageQuestion *question);

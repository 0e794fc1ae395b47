// Paper Setting (template 130: the media each input tray holds) and the auto-tray paper dialog (164: the media
// the automatic tray selection looks for). Both show the device's tray media status above their combos.
#pragma once

#include <windows.h>

#include <string>

#include "model_info.h"
#include "oemdev.h"

constexpr int kPaperSettingTemplate = 130;
constexpr int kAutoTrayPaperTemplate = 164;
constexpr int kTrayMediaList = 1848;

// The first tray of the tray list Paper Setting starts on: `source` itself when it is a tray without
// exclusion mark, else the first tray after it without the mark (the automatic tray is never chosen). Its index
// among the listed trays (the first ten but the automatic one), or -1 when none qualifies.
int InitialMediaTray(const ModelInfo *model, LONG source);

INT_PTR CALLBACK MediaTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MediaTypeAutoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

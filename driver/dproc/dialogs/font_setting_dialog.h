// Font Setting (template 121): how TrueType fonts reach the printer, whether printer fonts replace them, and
// the table of TrueType faces and the printer fonts that replace them (at most 27 pairs).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "oemdev.h"

constexpr int kFontSettingTemplate = 121;
constexpr int kFontPairsMax = 27;

// A pair of the table as the dialog holds it: the face, the printer font's name and number.
struct FontPair {
  std::u16string face, printerFont;
  BYTE number;
};

// The sum of the entry's 32 bytes (unsigned), the number a stored face name is matched by.
LONG FontNameNumber(const CHAR (&name)[32]);
// Writes the pairs in order, at most 27, into the block; a pair whose face or font name does not fit its
// entry in the ANSI code page with its terminator is left out. Entries past the count are cleared. The count.
WORD StoreFontPairs(OEMDEV &block, const std::vector<FontPair> &pairs);

INT_PTR CALLBACK FontSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Custom Paper Setting (template 115): the printer's list of up to ten named paper sizes, kept as printer data
// "CustomPaperData" and offered to applications as server forms of the same names. It edits no settings block.
#pragma once

#include <windows.h>

#include <string>

#include "custom_paper.h"

constexpr int kCustomPaperTemplate = 115;

// The limits of one dimension (tenths of a millimetre) and the model's figure.
struct CustomPaperAxis {
  LONG minimum;
  LONG maximum;
  bool fine;
};

// A list line: the name, a tab, then both sizes in the entry's unit ("A\t(210.0 x 297.0mm)").
std::u16string CustomPaperLine(const qv::stores::CustomPaperEntry &entry, const CustomPaperAxis &width,
                               const CustomPaperAxis &length);
// What a size edit shows of a stored size in the entry's unit.
std::u16string CustomPaperText(LONG um, bool inches, const CustomPaperAxis &a);
// The stored size a typed text stands for (an empty text is 0).
LONG CustomPaperSizeOfText(const std::u16string &text, bool inches, const CustomPaperAxis &a);
// The lowest paper code 512..522 that no entry of the first `count` uses; 0 when all are taken.
int16_t NextCustomPaperCode(const qv::stores::CustomPaperEntry *entries, int count);

INT_PTR CALLBACK CustomPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// User Defined Paper (template 151): the width and length of paper code 256, for the document's paper or, with
// the output bits of the dialog flag word, the output paper, typed in millimetres or inches.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "model_info.h"

constexpr int kUserPaperTemplate = 151;

// The model's limits and figure of one dimension (tenths of a millimetre).
struct UserPaperAxis {
  LONG minimum;
  LONG maximum;
  bool fine;
};
struct UserPaperSize {
  LONG mm;  // tenths of a millimetre
  LONG in;  // the model's inch unit
};

UserPaperAxis UserPaperWidthAxis(const ModelInfo *model);
UserPaperAxis UserPaperLengthAxis(const ModelInfo *model);

// What the edit shows of a stored size, and the spin's position for it.
std::u16string UserPaperText(const UserPaperAxis &a, bool inches, const UserPaperSize &size);
LONG UserPaperSpinPosition(const UserPaperAxis &a, bool inches, const UserPaperSize &size);
// The spin's range and the label "mm [98...432]" / "inch [3.88...17.00]".
void UserPaperSpinRange(const UserPaperAxis &a, bool inches, LONG *lo, LONG *hi);
std::u16string UserPaperRangeLabel(const UserPaperAxis &a, bool inches, int *textLimit);
// The two limit texts of the range warning ("98(98.4)", "432(431.8)").
std::u16string UserPaperLimitText(const UserPaperAxis &a, bool inches, bool upper);
// The size a text stands for; none when the text is empty or the size outside the limits.
std::optional<UserPaperSize> ParseUserPaperText(const UserPaperAxis &a, bool inches, const std::u16string &text);

INT_PTR CALLBACK UserPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

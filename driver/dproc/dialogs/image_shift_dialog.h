// Image Shift Setting (template 135): how far the printed image moves on the front and the back, horizontally
// and vertically, in tenths of a millimetre or hundredths of an inch (both copies of every value kept in step);
// and the tab-paper image shift (template 2322), one width in tenths of a millimetre.
#pragma once

#include <windows.h>

constexpr int kImageShiftTemplate = 135;
constexpr int kTabImageShiftTemplate = 2322;

// Tenths of a millimetre and hundredths of an inch, rounded the same way on both sides of zero.
constexpr LONG ShiftMmToInch(LONG v) { return v < 0 ? -((-v * 100 + 127) / 254) : (v * 100 + 127) / 254; }
constexpr LONG ShiftInchToMm(LONG v) { return v < 0 ? -((-v * 254 + 50) / 100) : (v * 254 + 50) / 100; }
// The inch copy the Default button gives (truncated toward zero, so -10 gives -3, where a typed -1.0 mm gives -4).
constexpr LONG ShiftDefaultInch(LONG v) { return (v * 100 + 127) / 254; }

// The inch limits of a millimetre range: one magnitude when the range is symmetric.
struct ShiftLimits {
  LONG minimum, maximum;
};
constexpr ShiftLimits ShiftInchLimits(ShiftLimits mm) {
  const LONG lo = mm.minimum < 0 ? -mm.minimum : mm.minimum, hi = mm.maximum < 0 ? -mm.maximum : mm.maximum;
  if (lo == hi) return {-(hi * 100 / 254), hi * 100 / 254};
  return {(mm.minimum * 100 + 253) / 254, mm.maximum * 100 / 254};
}

// The figure a typed text stores in the current unit, and the other unit's copy; false when nothing is stored
// (empty, or outside the limits without `clamp`). `limits` are tenths of a millimetre.
struct ShiftValue {
  LONG mm, inch;
};
bool ParseShiftText(const WCHAR *text, bool inches, ShiftLimits limits, bool clamp, ShiftValue *out);

INT_PTR CALLBACK ImageShiftDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TabImageShiftDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

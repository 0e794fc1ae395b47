// The arithmetic of the administrator's custom papers: sizes kept in thousandths of a millimetre (as a form's
// FORM_INFO_1) against the model's limits in tenths, shown in tenths or whole millimetres, or in the model's
// inch unit (thousandths on models with MFP figures, "fine", else hundredths).
#pragma once

#include <windows.h>

#include "user_paper_units.h"

// Tenths and whole millimetres of a stored size, rounded.
constexpr LONG CustomPaperTenths(LONG um) { return (um + 50) / 100; }
constexpr LONG CustomPaperWholeMm(LONG um) { return (um + 500) / 1000; }
// A stored size in the inch unit, rounded.
constexpr LONG CustomPaperInch(LONG um, bool fine) { return fine ? (um * 10 + 127) / 254 : (um + 127) / 254; }
// The inch figure of a list line: held within the converted limits.
constexpr LONG CustomPaperListInch(LONG um, bool fine, LONG minimum, LONG maximum) {
  return UserPaperHoldInch(CustomPaperInch(um, fine), minimum, maximum, fine);
}
// The inch figure the edit shows: a size at or below the minimum shows the minimum, one at or above the maximum
// the maximum.
constexpr LONG CustomPaperShownInch(LONG um, bool fine, LONG minimum, LONG maximum) {
  if (um <= minimum * 100) return UserPaperInchMinimum(minimum, fine);
  if (um < maximum * 100) return CustomPaperInch(um, fine);
  return UserPaperInchMaximum(maximum, fine);
}
// A typed inch value as a stored size.
constexpr LONG CustomPaperOfInch(LONG inch, bool fine) { return fine ? (inch * 254 + 5) / 10 : inch * 254; }
// A typed millimetre value as a stored size: hundredths cut to tenths on fine models; a whole number elsewhere,
// where typing a limit as its label shows it gives the exact limit.
constexpr LONG CustomPaperOfFineMm(LONG hundredths) { return (hundredths / 10) * 100; }
constexpr LONG CustomPaperOfWholeMm(LONG typed, LONG minimum, LONG maximum) {
  return UserPaperTypedWholeMm(typed, minimum, maximum) * 100;
}

// The arithmetic of typed paper sizes: tenths of a millimetre against the model's inch unit (thousandths on
// models with MFP figures, "fine", else hundredths) and the whole millimetres of the other models. Integer
// arithmetic truncating toward zero, as the stored sizes have always been made.
#pragma once

#include <windows.h>

constexpr LONG UserPaperInchScale(bool fine) { return fine ? 1000 : 100; }
// A stored size in the inch unit.
constexpr LONG UserPaperInchOf(LONG tenthMm, bool fine) { return (tenthMm * UserPaperInchScale(fine) + 127) / 254; }
// A lower limit in the inch unit, rounded up so it never admits less.
constexpr LONG UserPaperInchMinimum(LONG tenthMm, bool fine) {
  return (tenthMm * UserPaperInchScale(fine) + 253) / 254;
}
// An upper limit in the inch unit, rounded down.
constexpr LONG UserPaperInchMaximum(LONG tenthMm, bool fine) { return tenthMm * UserPaperInchScale(fine) / 254; }
// An inch value back in tenths of a millimetre.
constexpr LONG UserPaperMmOfInch(LONG inch, bool fine) {
  return fine ? (inch * 254 + 500) / 1000 : (inch * 254 + 50) / 100;
}
// Tenths of a millimetre shown as whole millimetres.
constexpr LONG UserPaperWholeMm(LONG tenthMm) { return (tenthMm + 5) / 10; }
// A typed whole number of millimetres in tenths: typing a limit as the label shows it rounded gives the exact
// limit when the rounded value lies outside the range (98 with a minimum of 98.4 is 98.4).
constexpr LONG UserPaperTypedWholeMm(LONG typed, LONG minimum, LONG maximum) {
  if (typed == UserPaperWholeMm(minimum) && typed * 10 < minimum) return minimum;
  if (typed == UserPaperWholeMm(maximum) && typed * 10 > maximum) return maximum;
  return typed * 10;
}
// An inch value held within the converted limits; a limit (or its conversion) of 0 or less holds nothing.
constexpr LONG UserPaperHoldInch(LONG inch, LONG minimum, LONG maximum, bool fine) {
  const LONG lo = UserPaperInchMinimum(minimum, fine), hi = UserPaperInchMaximum(maximum, fine);
  if (minimum > 0 && lo > 0 && inch < lo) inch = lo;
  if (maximum > 0 && hi > 0 && inch > hi) inch = hi;
  return inch;
}

// Fixed-point number texts and unit conversions of the numeric edit fields: the user types and reads values in
// whole millimetres, tenths of a millimetre, hundredths or thousandths of an inch; rules and settings keep them
// in their own unit.
#pragma once

#include <windows.h>

enum MeasureUnit : int {
  kUnitPlain = 0,
  kUnitMillimetre = 1,
  kUnitTenthMm = 2,
  kUnitHundredthInch = 3,
  kUnitThousandthInch = 4,
};

// How ConvertUnitValue rounds a division.
enum UnitBound : int {
  kBoundNearest = 0,
  kBoundLower = 1,  // towards plus infinity, so a minimum never admits a smaller value
  kBoundUpper = 2,  // towards minus infinity, so a maximum never admits a larger one
};

// Leading blanks, an optional sign, the integer part, then exactly two (three) decimal positions after a point;
// a non-digit in a decimal position counts 0. "12.345" gives 1234 (12345).
LONG ParseHundredths(const WCHAR *text);
LONG ParseThousandths(const WCHAR *text);

// "%d.%01d" ("%d.%02d", "%d.%03d") of the magnitude with a '-' for negative values, cut to length - 1.
void FormatTenths(LONG value, WCHAR *buffer, int length);
void FormatHundredths(LONG value, WCHAR *buffer, int length);
void FormatThousandths(LONG value, WCHAR *buffer, int length);

// A number text of a constraint rule, in the unit of the setting it is compared with: `decimals` decimal digits
// are kept (12.5 is 12 for a whole-number setting, 125 for a tenths setting); further digits are dropped.
// Digits that would overflow 32 bits clamp the magnitude to INT_MAX. The text is not changed.
LONG ParseSignedNumberText(const WCHAR *text, int decimals = 0);

// The magnitude converted from one unit to another, rounded as `bound` says, with the sign given back. Equal
// units, or a unit outside 1 to 4, leave the value as it is.
LONG ConvertUnitValue(int fromUnit, int toUnit, int bound, LONG value);
// A typed text read in the display unit.
LONG ParseValueInUnit(const WCHAR *text, int unit);
// A rule's limit written in the display unit; FALSE (and nothing written) when no text applies.
BOOL FormatLimitInUnit(LONG limit, int ruleUnit, int displayUnit, WCHAR *text, int length);

// Bytes of the text in UTF-8, and its width counting every character of code 256 or more twice.
int GetUtf8Length(const WCHAR *text);
int GetDoubleByteWidth(const WCHAR *text);
// Characters of the longer of the two values printed as "%d" (an edit's limit for a range).
int GetWiderNumberLength(int a, int b);
// A name of 1 to 8 bytes and an extension of 1 to 3 in the ANSI code page, without the characters a short
// file name cannot hold.
BOOL IsValid83FileName(const WCHAR *text);

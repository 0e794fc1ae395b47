/*
 * Reads typed numbers as fixed-point integers, prints them back, converts them between length
 * units and measures texts for edit fields. A value does not carry its unit or scale: 1250 may
 * mean 12.50 or 125.0, so the caller must keep the two together. Arithmetic runs in 64 bits and is
 * clamped where it returns to a LONG. The functions hold no state.
 */
#include "number_texts.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// The range is symmetric, -INT_MAX to INT_MAX, so a clamped result can be negated without
// overflow.
LONG ClampToLong(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -static_cast<int64_t>(INT_MAX)) return -INT_MAX;
  return static_cast<LONG>(v);
}

// "-7.5" with two places gives whole 7 and fraction 5 * 10 = 50, hence 7 * 100 + 50 = 750 and,
// with the sign, -750. Null or a text without digits gives 0.
LONG ParseFixed(const WCHAR *text, int places) {
  if (!text) return 0;
  const WCHAR *p = text;
  while (*p == u' ') ++p;
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
  } else if (*p == u'+') {
    ++p;
  }
  int64_t whole = 0;
  // Past INT_MAX the value stops growing but the digits are still consumed, so the pointer reaches
  // the decimal point and the product with the scale stays within 64 bits.
  for (; IsDigit(*p); ++p) whole = whole < INT_MAX ? whole * 10 + (*p - u'0') : whole;
  int64_t fraction = 0;
  int scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  if (*p == u'.') {
    ++p;
    // A non-digit uses up its place: "1.x5" with two places gives 105.
    for (int i = 0, weight = scale / 10; i < places && *p; ++i, ++p, weight /= 10)
      if (IsDigit(*p)) fraction += (*p - u'0') * weight;
  }
  int64_t value = whole * scale + fraction;
  return ClampToLong(negative ? -value : value);
}

void FormatFixed(LONG value, int scale, int places, WCHAR *buffer, int length) {
  if (!buffer || length <= 0) return;
  // Widening before the negation matters for the lowest LONG, whose magnitude does not fit in 32
  // bits.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  char text[48];
  // The sign is printed apart because the integer part alone can lose it: -5 hundredths has
  // integer part 0 and must read "-0.05".
  std::snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / scale),
                places, static_cast<long long>(magnitude % scale));
  int i = 0;
  for (; text[i] && i < length - 1; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[i] = 0;
}

// The length must be at least 1, since the terminator is written whatever the text;
// FormatLimitInUnit checks this before it calls.
void CopyAscii(const char *text, WCHAR *buffer, int length) {
  int i = 0;
  for (; text[i] && i < length - 1; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[i] = 0;
}

// Divides with the rounding the bound asks for (both operands non-negative).
int64_t DivideRounded(int64_t num, int64_t den, int bound) {
  // For 9 / 4 the lower bound gives 12 / 4 = 3, the upper bound 2, and the nearest value 11 / 4 =
  // 2.
  switch (bound) {
    case kBoundLower:
      return (num + den - 1) / den;
    case kBoundUpper:
      return num / den;
    default:
      return (num + den / 2) / den;
  }
}

}  // namespace

LONG ParseHundredths(const WCHAR *text) { return ParseFixed(text, 2); }
LONG ParseThousandths(const WCHAR *text) { return ParseFixed(text, 3); }

void FormatTenths(LONG value, WCHAR *buffer, int length) { FormatFixed(value, 10, 1, buffer, length); }
void FormatHundredths(LONG value, WCHAR *buffer, int length) { FormatFixed(value, 100, 2, buffer, length); }
void FormatThousandths(LONG value, WCHAR *buffer, int length) { FormatFixed(value, 1000, 3, buffer, length); }

LONG ParseSignedNumberText(const WCHAR *text, int decimals) {
  if (!text) return 0;
  bool negative = false;
  // A minus anywhere in the text makes the number negative, even when other characters stand
  // between it and the digits.
  for (const WCHAR *p = text; *p; ++p)
    if (*p == u'-') negative = true;
  const WCHAR *p = text;
  while (*p && !IsDigit(*p) && *p != u'.') ++p;
  int64_t value = 0;
  for (; IsDigit(*p); ++p) value = value < INT_MAX ? value * 10 + (*p - u'0') : value;
  if (*p == u'.') ++p;
  // Missing decimals count as 0, so the scale is right for short texts too: "3 mm" with one
  // decimal gives 30. The pointer never steps over the terminator.
  for (int i = 0; i < decimals; ++i) {
    int digit = IsDigit(*p) ? *p - u'0' : 0;
    if (*p) ++p;
    value = value < INT_MAX ? value * 10 + digit : value;
  }
  return ClampToLong(negative ? -value : value);
}

LONG ConvertUnitValue(int fromUnit, int toUnit, int bound, LONG value) {
  if (fromUnit == toUnit || fromUnit < 1 || fromUnit > 4 || toUnit < 1 || toUnit > 4) return value;
  // Factor num/den from each unit to each other unit, by [from-1][to-1].
  static constexpr int64_t kNum[4][4] = {
      {1, 10, 1000, 10000}, {1, 1, 100, 1000}, {254, 254, 1, 10}, {254, 254, 1, 1}};
  static constexpr int64_t kDen[4][4] = {{1, 1, 254, 254}, {10, 1, 254, 254}, {1000, 100, 1, 1}, {10000, 1000, 10, 1}};
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  // 850 hundredths of an inch to millimetres uses 254 / 1000, which is 215.9: 216 as nearest value
  // or lower bound, 215 as upper bound.
  const int64_t num = kNum[fromUnit - 1][toUnit - 1], den = kDen[fromUnit - 1][toUnit - 1];
  // Tenths to whole millimetres round to the nearest value whatever the bound.
  const int rounding = (fromUnit == kUnitTenthMm && toUnit == kUnitMillimetre) ? kBoundNearest : bound;
  // The sign is given back after rounding the magnitude, so a lower bound rounds a negative value's magnitude
  // the other way.
  int effective = rounding;
  // For -850 the exact value is -215.9, so a lower bound must give -215 and an upper bound -216.
  if (value < 0 && rounding == kBoundLower) effective = kBoundUpper;
  else if (value < 0 && rounding == kBoundUpper) effective = kBoundLower;
  int64_t result = DivideRounded(magnitude * num, den, effective);
  return ClampToLong(value < 0 ? -result : result);
}

// Surplus decimals are cut, not rounded: "12.96" gives 12 in millimetres and 129 in tenths.
LONG ParseValueInUnit(const WCHAR *text, int unit) {
  switch (unit) {
    case kUnitMillimetre:
      return ParseHundredths(text) / 100;
    case kUnitTenthMm:
      return ParseHundredths(text) / 10;
    case kUnitHundredthInch:
      return ParseHundredths(text);
    case kUnitThousandthInch:
      return ParseThousandths(text);
    default:
      return ParseSignedNumberText(text, 0);
  }
}

BOOL FormatLimitInUnit(LONG limit, int ruleUnit, int displayUnit, WCHAR *text, int length) {
  if (!text || length <= 0) return FALSE;
  const bool ruleMetric = ruleUnit >= 1 && ruleUnit <= 4;
  if (displayUnit < 1 || displayUnit > 4) {
    if (ruleMetric) return FALSE;
    CopyAscii(std::to_string(limit).c_str(), text, length);
    return TRUE;
  }
  // Tenths of a millimetre are the common step between the two units. A limit of 850 hundredths of
  // an inch becomes 2159 and shows as "215", "215.9" or "8.50".
  int64_t tenths = limit;
  switch (ruleUnit) {
    case kUnitMillimetre:
      tenths = static_cast<int64_t>(limit) * 10;
      break;
    case kUnitHundredthInch:
      // Division truncates towards zero, so the half takes the limit's sign: 5 and -5 become 13
      // and -13.
      tenths = (static_cast<int64_t>(limit) * 254 + (limit < 0 ? -50 : 50)) / 100;
      break;
    case kUnitThousandthInch:
      tenths = static_cast<int64_t>(limit) * 254 / 1000;
      break;
    default:
      break;
  }
  switch (displayUnit) {
    case kUnitMillimetre:
      CopyAscii(std::to_string(tenths / 10).c_str(), text, length);
      break;
    case kUnitTenthMm:
      FormatTenths(ClampToLong(tenths), text, length);
      break;
    case kUnitHundredthInch:
      // 127 is half the divisor, which brings 2159 tenths back to 850.
      FormatHundredths(ClampToLong((tenths * 100 + 127) / 254), text, length);
      break;
    default:
      FormatThousandths(ClampToLong(tenths * 1000 / 254), text, length);
      break;
  }
  return TRUE;
}

int GetUtf8Length(const WCHAR *text) {
  if (!text) return 0;
  int bytes = 0;
  for (const WCHAR *p = text; *p; ++p) {
    // A surrogate pair is one character of 4 bytes, and the second half is stepped over; an
    // unpaired half counts 3. Looking at p[1] stays within the text because p is not at the
    // terminator.
    char16_t c = *p;
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) bytes += 4, ++p;
    else bytes += 3;
  }
  return bytes;
}

int GetDoubleByteWidth(const WCHAR *text) {
  int width = 0;
  for (const WCHAR *p = text; p && *p; ++p) width += *p >= 256 ? 2 : 1;
  return width;
}

int GetWiderNumberLength(int a, int b) {
  // The minus sign counts, so -100 and 50 give 4.
  size_t la = std::to_string(a).size(), lb = std::to_string(b).size();
  return static_cast<int>(la > lb ? la : lb);
}

BOOL IsValid83FileName(const WCHAR *text) {
  if (!text || !*text) return FALSE;
  char ansi[260] = {};
  // The size passed keeps one zero byte in reserve. A text too long for the buffer makes the
  // conversion fail and is refused.
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr) <= 0) return FALSE;
  int name = 0, extension = 0;
  bool point = false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(ansi); *p; ++p) {
    if (std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(*p)) != std::string_view::npos) return FALSE;
    if (*p == '.') {
      if (point) return FALSE;
      point = true;
      continue;
    }
    int bytes = 1;
    // Skipping the trail byte matters: in some code pages it can equal a backslash, which the
    // character test would refuse.
    if (IsDBCSLeadByte(*p) && p[1]) bytes = 2, ++p;
    (point ? extension : name) += bytes;
  }
  // The extension is required, so "REPORT.PRN" passes and "REPORT" does not.
  return name >= 1 && name <= 8 && extension >= 1 && extension <= 3;
}

// Stored layouts of the device-font library's resources (little-endian, packed). The font generator writes
// them; the library and the render core read them.
//
//   type 258, ids 1..128   XLDeviceFontRecord, then the narrow name
//   type 259, ids 1..128   XLMetricsHeader, IfiMetrics32 + names, XLPrinterFont, width table
//   "GLYPHSET", id 1       XLGlyphSetHeader, XLGlyphRun[runs], DWORD handle[glyphs] (Shift-JIS codes)
#pragma once

#include <windows.h>

#include <cstddef>

constexpr WORD kXLDeviceFontType = 258;
constexpr WORD kXLMetricsType = 259;
constexpr WORD kXLFirstFontId = 1;
constexpr WORD kXLLastFontId = 128;
constexpr WORD kXLStylesPerFont = 4;  // regular, bold, italic, bold italic
inline constexpr char16_t kXLGlyphSetType[] = u"GLYPHSET";
constexpr WORD kXLGlyphSetId = 1;

constexpr BYTE kXLCharSetAnsi = 0;
constexpr BYTE kXLCharSetSymbol = 2;
constexpr BYTE kXLCharSetShiftJis = 128;
// Names of symbol-set fonts are stored in the private-use page U+F0xx.
constexpr WCHAR kXLSymbolNameBase = 0xF000;

#pragma pack(push, 1)

// Type 258: the PCL XL view of one face.
struct XLDeviceFontRecord {
  DWORD cbThis;             // record and name
  WORD wVersion;
  WORD wFontId;             // resource id of the face
  BYTE bStyle;              // 0 regular, 1 bold, 2 italic, 3 bold italic
  BYTE bPitch;              // 0 proportional, 1 fixed
  WORD wWeight;
  WORD wSymbolSet;          // PCL symbol-set value
  WORD wUnitsPerEm;
  BYTE bScalable;
  BYTE bOrientation;
  BYTE bSpacing;
  BYTE bCharSet;            // Windows character set
  char achPrinterName[16];  // PCL XL font name, blank padded
  BYTE reserved[3];
  DWORD dpName;             // offset of the narrow, NUL-terminated font name
};
static_assert(sizeof(XLDeviceFontRecord) == 43);
static_assert(offsetof(XLDeviceFontRecord, bCharSet) == 19);
static_assert(offsetof(XLDeviceFontRecord, achPrinterName) == 20);
static_assert(offsetof(XLDeviceFontRecord, dpName) == 39);

// Type 259: offsets of the parts of a face's metrics resource.
struct XLMetricsHeader {
  DWORD cbThis;
  DWORD dwVersion;
  DWORD dpIfiMetrics;
  DWORD dpPrinterFont;  // 0 = none
  DWORD dpKernPairs;    // 0 = none
  DWORD dpWidthTable;   // 0 = none (fixed pitch)
};
static_assert(sizeof(XLMetricsHeader) == 24);
static_assert(offsetof(XLMetricsHeader, dpIfiMetrics) == 8);
static_assert(offsetof(XLMetricsHeader, dpPrinterFont) == 12);
static_assert(offsetof(XLMetricsHeader, dpWidthTable) == 20);

struct XLPanose {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle, bLetterform,
      bMidline, bXHeight;
};
static_assert(sizeof(XLPanose) == 10);

// The font-metrics block in its 32-bit form: offsets are 32-bit and relative to the block; the names follow
// it and cjThis covers them.
struct IfiMetrics32 {
  DWORD cjThis;
  DWORD cjIfiExtra;
  LONG dpwszFamilyName;
  LONG dpwszStyleName;
  LONG dpwszFaceName;
  LONG dpwszUniqueName;
  LONG dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  LONG dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  WORD usWinWeight;
  DWORD flInfo;
  WORD fsSelection;
  WORD fsType;
  SHORT fwdUnitsPerEm;
  SHORT fwdLowestPPEm;
  SHORT fwdWinAscender;
  SHORT fwdWinDescender;
  SHORT fwdMacAscender;
  SHORT fwdMacDescender;
  SHORT fwdMacLineGap;
  SHORT fwdTypoAscender;
  SHORT fwdTypoDescender;
  SHORT fwdTypoLineGap;
  SHORT fwdAveCharWidth;
  SHORT fwdMaxCharInc;
  SHORT fwdCapHeight;
  SHORT fwdXHeight;
  SHORT fwdSubscriptXSize;
  SHORT fwdSubscriptYSize;
  SHORT fwdSubscriptXOffset;
  SHORT fwdSubscriptYOffset;
  SHORT fwdSuperscriptXSize;
  SHORT fwdSuperscriptYSize;
  SHORT fwdSuperscriptXOffset;
  SHORT fwdSuperscriptYOffset;
  SHORT fwdUnderscoreSize;
  SHORT fwdUnderscorePosition;
  SHORT fwdStrikeoutSize;
  SHORT fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  LONG ptlBaseline[2];
  LONG ptlResolution[2];  // the device resolution, x and y
  LONG ptlCaret[2];
  LONG rclFontBox[4];  // left, top, right, bottom
  BYTE achVendId[4];
  DWORD cKerningPairs;
  DWORD ulPanoseCulture;
  XLPanose panose;
  BYTE reserved[2];
};
static_assert(sizeof(IfiMetrics32) == 184);
static_assert(offsetof(IfiMetrics32, dpwszFamilyName) == 8);
static_assert(offsetof(IfiMetrics32, dpwszUniqueName) == 20);
static_assert(offsetof(IfiMetrics32, lCharBias) == 36);
static_assert(offsetof(IfiMetrics32, jWinCharSet) == 44);
static_assert(offsetof(IfiMetrics32, jWinPitchAndFamily) == 45);
static_assert(offsetof(IfiMetrics32, usWinWeight) == 46);
static_assert(offsetof(IfiMetrics32, flInfo) == 48);
static_assert(offsetof(IfiMetrics32, fwdUnitsPerEm) == 56);
static_assert(offsetof(IfiMetrics32, fwdAveCharWidth) == 76);
static_assert(offsetof(IfiMetrics32, fwdUnderscoreSize) == 100);
static_assert(offsetof(IfiMetrics32, fwdStrikeoutPosition) == 106);
static_assert(offsetof(IfiMetrics32, chFirstChar) == 108);
static_assert(offsetof(IfiMetrics32, rclFontBox) == 144);
static_assert(offsetof(IfiMetrics32, ulPanoseCulture) == 168);
static_assert(offsetof(IfiMetrics32, panose) == 172);

// The printer's own name of a face and whether the printer lacks its bold or italic.
struct XLPrinterFont {
  WORD cbThis;
  WORD wSymbolSet;
  WORD wFlags;
  char achName[16];  // blank padded, no terminator
  BYTE reserved;
  char chBold;       // 'B' when bold is simulated
  char chItalic;     // 'I' when italic is simulated
  BYTE reserved2;
};
static_assert(sizeof(XLPrinterFont) == 26);
static_assert(offsetof(XLPrinterFont, achName) == 6);
static_assert(offsetof(XLPrinterFont, chBold) == 23 && offsetof(XLPrinterFont, chItalic) == 24);

struct XLGlyphSetHeader {
  DWORD cbHeaderAndRuns;
  DWORD flAccel;
  DWORD cGlyphs;
  DWORD cRuns;
};
static_assert(sizeof(XLGlyphSetHeader) == 16);

struct XLGlyphRun {
  WORD wcLow;
  WORD cGlyphs;
  DWORD reserved;
};
static_assert(sizeof(XLGlyphRun) == 8);

#pragma pack(pop)
